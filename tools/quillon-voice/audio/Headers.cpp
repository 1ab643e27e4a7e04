/*
 * Recognises an audio file's container from its first bytes. For RIFF WAV, AIFF, RF64, W64 and CAF
 * it finds where the audio data starts and how long it is, working only on the head read so far.
 * Every read goes through Head's bounds checks, so a short or damaged head gives an empty
 * DataChunk, whose negative offset callers test, instead of reading past the end. countsItsFrames
 * looks inside an MP3's first frame for a Xing or Info header.
 */
#include "audio/Headers.h"

#include <cstring>

namespace
{
// The bytes 10 00 00 00 read as 16 little-endian and as 0x10000000 big-endian.
std::uint64_t little(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

std::uint64_t big(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

// A view of the head with bounds-checked reads.
struct Head
{
    const unsigned char* bytes;
    size_t size;

    // Compares `length` with what is left after `at` instead of adding the two, so huge values
    // cannot wrap around.
    bool has(size_t at, size_t length) const { return at <= size && length <= size - at; }
    bool startsWith(size_t at, const void* magic, size_t length) const
    {
        return has(at, length) && std::memcmp(bytes + at, magic, length) == 0;
    }
};

// RIFF WAV ("data", little-endian sizes) and AIFF ("SSND", big-endian): 8-byte chunk headers,
// chunks padded to even sizes, from byte 12.
DataChunk riffOrAiffData(const Head& h, bool riff)
{
    // Chunks start at byte 12, past the RIFF or FORM header with its size and form type. Example:
    // a "fmt " chunk of size 16 at 12 moves the walk to 36, while a size of 17 adds a pad byte and
    // moves it to 38. A size larger than the whole head ends the walk.
    for (size_t at = 12; h.has(at, 8);)
    {
        const auto size = riff ? little(h.bytes + at + 4, 4) : big(h.bytes + at + 4, 4);
        if (h.startsWith(at, riff ? "data" : "SSND", 4))
            return {(juce::int64)at + 8, (juce::int64)size, at + 4};
        if (size > h.size)
            break;
        at += 8 + size + (size & 1u);
    }
    return {};
}

// RF64 and BW64: the sizes are in the "ds64" chunk that opens the file; the data chunk's own size
// field is 0xFFFFFFFF.
DataChunk rf64Data(const Head& h)
{
    if (!h.startsWith(12, "ds64", 4) || !h.has(20, 16))
        return {};
    // The ds64 body begins at 20 with the 8-byte RIFF size, and the data size follows at 28.
    const auto dataSize = (juce::int64)little(h.bytes + 28, 8);
    auto data = riffOrAiffData(h, true);
    // The 64-bit size is used only when the data chunk's own field holds the 0xFFFFFFFF marker;
    // otherwise the 32-bit size stands.
    if (data.offset >= 0 && little(h.bytes + data.sizeField, 4) == 0xffffffffu)
        data.size = dataSize;
    return data;
}

// W64: 16-byte GUIDs, 8-byte sizes that count the chunk's 24-byte header, chunks aligned to 8.
DataChunk w64Data(const Head& h)
{
    static const unsigned char dataGuid[16] = {'d',  'a',  't',  'a',  0xf3, 0xac, 0xd3, 0x11,
                                               0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a};
    // Chunks start after the 40-byte file header, and each has a 16-byte identifier followed by an
    // 8-byte size.
    for (size_t at = 40; h.has(at, 24);)
    {
        const auto size = little(h.bytes + at + 16, 8);
        if (h.startsWith(at, dataGuid, 16))
            return size >= 24 ? DataChunk{(juce::int64)at + 24, (juce::int64)size - 24} : DataChunk{};
        if (size < 24 || size > h.size)
            break;
        // Example: a chunk of size 82 advances the walk by 88, the next multiple of 8. A size
        // under 24 cannot hold its own header, so it stops the walk.
        at += (size + 7) & ~(std::uint64_t)7;
    }
    return {};
}

// CAF: 8-byte big-endian sizes; the data chunk's size (which counts its 4-byte edit count) is -1
// when the writer did not know it.
DataChunk cafData(const Head& h)
{
    // Chunks start after the 8-byte file header, and each has a 4-byte type followed by an 8-byte
    // size.
    for (size_t at = 8; h.has(at, 12);)
    {
        const auto size = (juce::int64)big(h.bytes + at + 4, 8);
        if (h.startsWith(at, "data", 4))
            return size >= 0 ? DataChunk{(juce::int64)at + 12, size} : DataChunk{};
        if (size < 0 || (std::uint64_t)size > h.size)
            break;
        at += 12 + (size_t)size;
    }
    return {};
}

// Past an ID3v2 tag, if there is one.
size_t firstFrame(const Head& h)
{
    if (!h.startsWith(0, "ID3", 3) || !h.has(0, 10))
        return 0;
    // The tag size is synchsafe, seven bits per byte: 00 00 02 01 gives 257, so the first frame is
    // at 267, or at 277 when flag 0x10 of byte 5 announces a footer.
    const size_t size = (size_t)(h.bytes[6] & 0x7f) << 21 | (size_t)(h.bytes[7] & 0x7f) << 14 |
                        (size_t)(h.bytes[8] & 0x7f) << 7 | (size_t)(h.bytes[9] & 0x7f);
    return 10 + size + ((h.bytes[5] & 0x10) != 0 ? 10 : 0);
}
} // namespace

Kind sniff(const juce::MemoryBlock& head)
{
    const Head h{static_cast<const unsigned char*>(head.getData()), head.getSize()};
    auto starts = [&](size_t at, const char* magic) { return h.startsWith(at, magic, std::strlen(magic)); };
    // Order matters for the last test: the MP3 check accepts any 0xFF byte followed by three set
    // bits, so every more specific marker is tried first.
    if (starts(0, "RIFF") || starts(0, "RIFX"))
        return Kind::wav;
    if (starts(0, "RF64") || starts(0, "BW64"))
        return Kind::rf64;
    if (starts(0, "riff"))
        return Kind::w64;
    if (starts(0, ".snd"))
        return Kind::au;
    if (starts(0, "OggS"))
        return Kind::ogg;
    if (starts(0, "fLaC"))
        return Kind::flac;
    if (starts(0, "FORM"))
        return Kind::aiff;
    if (starts(0, "caff"))
        return Kind::caf;
    if (starts(4, "ftyp"))
        return Kind::mp4;
    if (starts(0, "ID3") || (h.size >= 2 && h.bytes[0] == 0xff && (h.bytes[1] & 0xe0) == 0xe0))
        return Kind::mp3;
    return Kind::unknown;
}

DataChunk findDataChunk(const juce::MemoryBlock& head, Kind kind)
{
    const Head h{static_cast<const unsigned char*>(head.getData()), head.getSize()};
    switch (kind)
    {
    case Kind::wav:
        // Only little-endian RIFF is walked; a RIFX file gives no data chunk.
        return h.startsWith(0, "RIFF", 4) ? riffOrAiffData(h, true) : DataChunk{};
    case Kind::aiff:
        return riffOrAiffData(h, false);
    case Kind::rf64:
        return rf64Data(h);
    case Kind::w64:
        return w64Data(h);
    case Kind::caf:
        return cafData(h);
    case Kind::unknown:
    case Kind::au:
    case Kind::ogg:
    case Kind::mp3:
    case Kind::flac:
    case Kind::mp4:
        return {};
    }
    return {};
}

bool countsItsFrames(const juce::MemoryBlock& head)
{
    const Head h{static_cast<const unsigned char*>(head.getData()), head.getSize()};
    const size_t frame = firstFrame(h);
    if (!h.has(frame, 4) || h.bytes[frame] != 0xff || (h.bytes[frame + 1] & 0xe0) != 0xe0)
        return false;
    // In the first frame header, version bits of 3 mean MPEG-1 and channel-mode bits of 3 mean
    // mono; together they fix the size of the side information that the Xing or Info tag follows.
    // Example: MPEG-1 stereo with no ID3 tag puts the tag at byte 36.
    const bool mpeg1 = ((h.bytes[frame + 1] >> 3) & 3) == 3;
    const bool mono = ((h.bytes[frame + 3] >> 6) & 3) == 3;
    const size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const size_t tag = frame + 4 + sideInfo;
    // True only when the tag's flags (bytes 4 to 7) have bit 0 set, which marks a stored frame
    // count.
    return (h.startsWith(tag, "Xing", 4) || h.startsWith(tag, "Info", 4)) && h.has(tag, 8) &&
           (h.bytes[tag + 7] & 1) != 0;
}
