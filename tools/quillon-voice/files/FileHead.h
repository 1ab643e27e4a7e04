#pragma once

#include <juce_core/juce_core.h>

// The first bytes of a complete file, where formats keep their tags, rewritten in place: the rest
// of the file moves to follow the new head. Every read, write and the final sync are checked.

// Up to `maxBytes` from the start of `file` (fewer when it is shorter). Throws Failure.
juce::MemoryBlock readFileHead(const juce::File& file, size_t maxBytes);

// Replaces the first `oldLength` bytes of `file` with `head` and syncs it. Throws Failure.
void replaceFileHead(const juce::File& file, juce::int64 oldLength, const juce::MemoryBlock& head);
