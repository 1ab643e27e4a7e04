#pragma once

#include <juce_core/juce_core.h>

// FNV-1a, 64 bits: a stable hash of bytes, the same on every machine.
inline juce::uint64 fnv1a64(const void* data, size_t size, juce::uint64 hash = 0xcbf29ce484222325ULL)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    return hash;
}

// The hash of a text's UTF-8 bytes.
inline juce::uint64 fnv1a64(const juce::String& text)
{
    return fnv1a64(text.toRawUTF8(), text.getNumBytesAsUTF8());
}
