#include "processor/TreeStreamCheck.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace
{
// Type markers of the framework's var stream format.
enum VarMarker : std::uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8
};

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF). The framework re-encodes
// what it decodes, so any other form would be written back with different lengths and corrupt the
// next saved state.
bool isStrictUtf8(const std::uint8_t* text, size_t length) noexcept
{
    for (size_t i = 0; i < length;)
    {
        const std::uint8_t lead = text[i];
        size_t extra = 0;
        std::uint8_t low = 0x80, high = 0xbf;
        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (extra > 0 && i + extra >= length)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const std::uint8_t c = text[i + k];
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xbf))
                return false;
        }
        i += 1 + extra;
    }
    return true;
}

class StreamChecker
{
public:
    StreamChecker(const std::uint8_t* bytes, size_t size, int maxDepth) noexcept
        : data(bytes), remaining(size), depthLimit(maxDepth)
    {
    }

    bool tree(int depth) noexcept
    {
        bool hasName = false;
        if (depth > depthLimit || !string(hasName) || !hasName)
            return false;

        int numProperties = 0;
        // A property takes at least three bytes: a one-character name, its terminator and a var size.
        if (!count(numProperties, 3))
            return false;
        for (int i = 0; i < numProperties; ++i)
            if (!string(hasName) || !hasName || !var(depth + 1))
                return false;

        int numChildren = 0;
        // A child takes at least four bytes: a one-character type, its terminator and two counts.
        if (!count(numChildren, 4))
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (!tree(depth + 1))
                return false;
        return true;
    }

private:
    bool string(bool& nonEmpty) noexcept
    {
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, remaining));
        if (end == nullptr)
            return false;
        const auto length = (size_t)(end - data);
        if (!isStrictUtf8(data, length))
            return false;
        nonEmpty = length > 0;
        skip(length + 1);
        return true;
    }

    bool compressedInt(int& value) noexcept
    {
        if (remaining < 1)
            return false;
        const std::uint8_t sizeByte = data[0];
        const size_t numBytes = sizeByte & 0x7fu;
        if (numBytes > 4 || remaining < 1 + numBytes)
            return false;
        std::uint32_t magnitude = 0;
        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= (std::uint32_t)data[1 + i] << (8 * i);
        skip(1 + numBytes);
        if (magnitude > (std::uint32_t)std::numeric_limits<int>::max())
            return false;
        value = (sizeByte & 0x80u) != 0 ? -(int)magnitude : (int)magnitude;
        return true;
    }

    // A non-negative element count, each element needing at least minBytesEach of what remains.
    bool count(int& value, size_t minBytesEach) noexcept
    {
        return compressedInt(value) && value >= 0 && (size_t)value <= remaining / minBytesEach;
    }

    bool var(int depth) noexcept
    {
        int numBytes = 0;
        if (depth > depthLimit || !compressedInt(numBytes) || numBytes < 0)
            return false;
        if (numBytes == 0)
            return true;
        if ((size_t)numBytes > remaining)
            return false;

        const auto marker = data[0];
        const auto payload = (size_t)numBytes - 1;
        skip(1);

        switch (marker)
        {
        case markerBoolTrue:
        case markerBoolFalse:
            return payload == 0;
        case markerInt:
            return payload == 4 && skip(payload);
        case markerInt64:
        case markerDouble:
            return payload == 8 && skip(payload);
        case markerString:
            // The payload carries its terminator, which the reader drops.
            return payload >= 1 && data[payload - 1] == 0 && isStrictUtf8(data, payload - 1) && skip(payload);
        case markerArray:
            return array(payload, depth);
        case markerBinary:
        default:
            return skip(payload);
        }
    }

    bool array(size_t payload, int depth) noexcept
    {
        // The elements must fill the payload exactly, as the reader takes them from the stream itself.
        const auto remainingAfter = remaining - payload;
        remaining = payload;
        int numElements = 0;
        bool ok = count(numElements, 1);
        for (int i = 0; ok && i < numElements; ++i)
            ok = var(depth + 1);
        ok = ok && remaining == 0;
        remaining = remainingAfter;
        return ok;
    }

    bool skip(size_t numBytes) noexcept
    {
        data += numBytes;
        remaining -= numBytes;
        return true;
    }

    const std::uint8_t* data;
    size_t remaining;
    int depthLimit;
};
} // namespace

bool isWellFormedTreeStream(const void* data, size_t size, int maxDepth) noexcept
{
    if (data == nullptr || size == 0)
        return false;
    StreamChecker checker(static_cast<const std::uint8_t*>(data), size, maxDepth);
    return checker.tree(0);
}
