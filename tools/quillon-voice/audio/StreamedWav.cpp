/*
 * Reads the header of a streamed RIFF WAV through libsndfile without consuming the stream. The
 * header bytes are copied, patched into a WAV with an empty data chunk, and opened through virtual
 * I/O over memory. The result gives the format and tags, plus an SF_INFO for reading the samples
 * that follow as headerless little-endian raw data.
 */
#include "audio/StreamedWav.h"

#include <algorithm>
#include <cstring>

namespace
{
// libsndfile's view of a header held in memory.
struct MemoryView
{
    const char* data;
    sf_count_t size;
    sf_count_t position = 0;
};

SF_VIRTUAL_IO memoryIo()
{
    SF_VIRTUAL_IO io{};
    // The view is read-only: seeks clamp into the buffer, reads stop at its end and writes report
    // 0 bytes.
    io.get_filelen = [](void* user) { return static_cast<MemoryView*>(user)->size; };
    io.seek = [](sf_count_t offset, int whence, void* user)
    {
        auto& view = *static_cast<MemoryView*>(user);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? view.position : view.size;
        view.position = std::clamp(base + offset, (sf_count_t)0, view.size);
        return view.position;
    };
    io.read = [](void* out, sf_count_t count, void* user)
    {
        auto& view = *static_cast<MemoryView*>(user);
        const sf_count_t n = std::min(count, view.size - view.position);
        std::memcpy(out, view.data + view.position, (size_t)n);
        view.position += n;
        return n;
    };
    io.write = [](const void*, sf_count_t, void*) { return (sf_count_t)0; };
    io.tell = [](void* user) { return static_cast<MemoryView*>(user)->position; };
    return io;
}

void putLittle32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(value >> (8 * i));
}

bool readsRaw(int subtype)
{
    switch (subtype)
    {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return true;
    default:
        return false;
    }
}
} // namespace

std::optional<StreamedWav> readStreamedWavHeader(const juce::MemoryBlock& head, juce::int64 dataOffset,
                                                 size_t dataSizeField)
{
    // Below 12 bytes there is no RIFF header to patch, and an offset past the head means the
    // header was not all read.
    if (dataOffset < 12 || (size_t)dataOffset > head.getSize())
        return std::nullopt;
    // The header alone, as a WAV that holds no samples.
    juce::MemoryBlock header(head.getData(), (size_t)dataOffset);
    auto* bytes = static_cast<unsigned char*>(header.getData());
    // The RIFF size becomes the header length less its first 8 bytes, and the data size becomes 0,
    // so libsndfile sees a complete file without samples: a 44-byte header gets a RIFF size of 36.
    putLittle32(bytes + 4, (std::uint32_t)dataOffset - 8);
    putLittle32(bytes + dataSizeField, 0);

    MemoryView view{static_cast<const char*>(header.getData()), (sf_count_t)header.getSize()};
    auto io = memoryIo();
    StreamedWav wav;
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &wav.info, &view);
    if (file == nullptr)
        return std::nullopt;
    wav.tags = readTags(file);
    sf_close(file);

    // Only codings that libsndfile reads as headerless raw data are accepted; for any other coding
    // no result is returned.
    const int subtype = wav.info.format & SF_FORMAT_SUBMASK;
    if (!readsRaw(subtype))
        return std::nullopt;
    wav.samples.format = SF_FORMAT_RAW | subtype | SF_ENDIAN_LITTLE;
    wav.samples.channels = wav.info.channels;
    wav.samples.samplerate = wav.info.samplerate;
    // Opening the empty header reported its frame count; -1 and an unseekable flag replace it,
    // because the stream's length is not known.
    wav.info.frames = -1;
    wav.info.seekable = SF_FALSE;
    return wav;
}
