#include "audio/AudioInput.h"
#include "audio/SampleCodec.h"
#include "audio/StreamFeeder.h"
#include "files/Descriptors.h"
#include "files/Failure.h"
#include "files/Temporaries.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t headSize = 1 << 16;

enum class Kind
{
    unknown,
    wav,
    rf64,
    au,
    ogg,
    mp3,
    flac,
    aiff,
    caf,
    w64,
    mp4
};

// Where a RIFF WAV's or an AIFF's sample data starts and how long its header says it is.
struct DataChunk
{
    juce::int64 offset = -1;
    std::uint32_t size = 0;
    size_t sizeField = 0; // where the size is written in the head
};

std::uint32_t little32(const unsigned char* p)
{
    return (std::uint32_t)p[0] | (std::uint32_t)p[1] << 8 | (std::uint32_t)p[2] << 16 |
           (std::uint32_t)p[3] << 24;
}

std::uint32_t big32(const unsigned char* p)
{
    return (std::uint32_t)p[3] | (std::uint32_t)p[2] << 8 | (std::uint32_t)p[1] << 16 |
           (std::uint32_t)p[0] << 24;
}

Kind sniff(const juce::MemoryBlock& head)
{
    const auto* b = static_cast<const unsigned char*>(head.getData());
    const size_t n = head.getSize();
    auto starts = [&](size_t at, const char* magic)
    { return n >= at + std::strlen(magic) && std::memcmp(b + at, magic, std::strlen(magic)) == 0; };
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
    if (starts(0, "ID3") || (n >= 2 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0))
        return Kind::mp3;
    return Kind::unknown;
}

// The sample data chunk of a little-endian RIFF WAV ("data") or an AIFF ("SSND"), if the head
// holds its header.
DataChunk findDataChunk(const juce::MemoryBlock& head, Kind kind)
{
    const auto* b = static_cast<const unsigned char*>(head.getData());
    const size_t n = head.getSize();
    const bool riff = kind == Kind::wav && n >= 12 && std::memcmp(b, "RIFF", 4) == 0;
    if (!riff && kind != Kind::aiff)
        return {};
    for (size_t at = 12; at + 8 <= n;)
    {
        const std::uint32_t size = riff ? little32(b + at + 4) : big32(b + at + 4);
        if (std::memcmp(b + at, riff ? "data" : "SSND", 4) == 0)
            return {(juce::int64)at + 8, size, at + 4};
        if (size > n)
            break;
        at += 8 + size + (size & 1u);
    }
    return {};
}

// Reads up to headSize bytes; fewer only at the end of the stream.
juce::MemoryBlock readHead(int fd, const juce::String& name)
{
    juce::MemoryBlock head(headSize);
    size_t got = 0;
    if (const int error = readFully(fd, head.getData(), headSize, got))
        throw Failure(name + ": cannot read: " + describeErrno(error));
    head.setSize(got);
    return head;
}

// Copies the head and the rest of `fd` into a scratch file; returns it, positioned at its start.
int spool(const juce::MemoryBlock& head, int fd, const juce::String& name)
{
    const juce::File folder = scratchFolder();
    const int scratch = openScratchFile(folder);
    auto fail = [&](int error)
    {
        ::close(scratch);
        return Failure(name + ": cannot keep standard input in " + folder.getFullPathName() + ": " +
                       describeErrno(error));
    };
    if (const int error = writeFully(scratch, head.getData(), head.getSize()))
        throw fail(error);
    if (const auto copied = copyRest(fd, scratch); copied.readError != 0 || copied.writeError != 0)
        throw fail(copied.readError != 0 ? copied.readError : copied.writeError);
    if (::lseek(scratch, 0, SEEK_SET) != 0)
        throw fail(errno);
    return scratch;
}

// What libsndfile reads whole from a pipe; the rest (and MP3, whose tags it reads only from a
// file) is kept in a scratch file first.
bool readsAsStream(Kind kind)
{
    return kind == Kind::wav || kind == Kind::au || kind == Kind::ogg;
}
} // namespace

juce::String formatNameOf(const SF_INFO& info)
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    switch (major)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        return "WAV";
    case SF_FORMAT_RF64:
        return "RF64";
    case SF_FORMAT_W64:
        return "W64";
    case SF_FORMAT_AIFF:
        return "AIFF";
    case SF_FORMAT_CAF:
        return "CAF";
    case SF_FORMAT_AU:
        return "AU";
    case SF_FORMAT_FLAC:
        return "FLAC";
    case SF_FORMAT_OGG:
        return subtype == SF_FORMAT_OPUS ? "Ogg Opus" : "Ogg Vorbis";
    case SF_FORMAT_MPEG:
        return "MP3";
    default:
    {
        SF_FORMAT_INFO formatInfo{};
        formatInfo.format = major;
        sf_command(nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof(formatInfo));
        return formatInfo.name != nullptr ? formatInfo.name : "audio";
    }
    }
}

std::optional<FileProbe> probeFile(const juce::File& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (file == nullptr)
        return std::nullopt;
    sf_close(file);
    const bool lengthKnown = info.samplerate > 0 && info.frames > 0 && info.frames < ((sf_count_t)1 << 50);
    return FileProbe{formatNameOf(info), lengthKnown ? info.frames : -1, (double)info.samplerate,
                     info.channels};
}

AudioInput::AudioInput(const juce::String& inputName, const juce::File& path) : name(inputName)
{
    const bool fromStdin = path == juce::File();
    int fd = STDIN_FILENO;
    if (!fromStdin)
    {
        fd = ::open(path.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw Failure(name + ": cannot read: " + describeErrno(errno));
    }
    takeSource(fd, !fromStdin);
    openSoundFile();
}

void AudioInput::takeSource(int fd, bool isFile)
{
    bool owned = isFile; // a file's descriptor is closed here until it is handed on
    try
    {
        auto head = readHead(fd, name);
        const Kind kind = sniff(head);
        if (kind == Kind::mp4)
            throw Failure(name + ": AAC (m4a) is not supported; convert it to WAV or FLAC first");

        // A WAV written into a pipe gives its sizes as 0 or 0xFFFFFFFF: read it to its end.
        const auto data = findDataChunk(head, kind);
        const bool unknownSize =
            kind == Kind::wav && data.offset >= 0 && (data.size == 0 || data.size == 0xffffffffu);
        if (unknownSize)
            head = startStreamedWav(std::move(head), data.offset, data.sizeField);
        if (isFile && data.offset >= 0 && !unknownSize)
            checkWhole(fd, data.offset, data.size);

        if (isFile && !unknownSize)
        {
            if (::lseek(fd, 0, SEEK_SET) != 0)
                throw Failure(name + ": cannot read: " + describeErrno(errno));
            descriptor = fd;
            owned = false;
        }
        else if (readsAsStream(kind))
        {
            feeder = std::make_unique<StreamFeeder>(std::move(head), fd, isFile);
            owned = false; // the feeder's now
        }
        else
            descriptor = spool(head, fd, name);
        promisesLength = feeder != nullptr && !unknownSize && kind == Kind::wav;
    }
    catch (...)
    {
        if (owned)
            ::close(fd);
        throw;
    }
    if (owned)
        ::close(fd);
}

// The bytes to hand on for a WAV without sizes: from its samples on where they can be read raw,
// else the whole head, its sizes made as large as a WAV allows.
juce::MemoryBlock AudioInput::startStreamedWav(juce::MemoryBlock head, juce::int64 dataOffset,
                                               size_t dataSizeField)
{
    streamed = readStreamedWavHeader(head, dataOffset, dataSizeField);
    if (streamed)
        return {static_cast<const char*>(head.getData()) + dataOffset, head.getSize() - (size_t)dataOffset};
    auto* bytes = static_cast<unsigned char*>(head.getData());
    std::memset(bytes + 4, 0xff, 4);
    std::memset(bytes + dataSizeField, 0xff, 4);
    return head;
}

void AudioInput::checkWhole(int fd, juce::int64 dataOffset, std::uint32_t dataSize) const
{
    struct stat status
    {
    };
    if (::fstat(fd, &status) == 0 && dataOffset + (juce::int64)dataSize > (juce::int64)status.st_size)
        throw Failure(name + ": damaged or cut short (the header promises " + juce::String(dataSize) +
                      " bytes of audio, the file holds " + juce::String(status.st_size - dataOffset) + ")");
}

void AudioInput::openSoundFile()
{
    if (streamed)
        info = streamed->samples;
    file = sf_open_fd(feeder ? feeder->descriptor() : descriptor, SFM_READ, &info, SF_FALSE);
    if (file != nullptr && streamed)
        info.format = streamed->info.format;
    if (file == nullptr)
    {
        if (descriptor >= 0)
            ::close(descriptor);
        throw Failure(name +
                      ": not an audio file that can be read (WAV, RF64, W64, AIFF, CAF, FLAC, Ogg Vorbis, "
                      "Opus, MP3, AU), or damaged");
    }
    try
    {
        describe();
    }
    catch (...)
    {
        sf_close(file);
        if (descriptor >= 0)
            ::close(descriptor);
        throw;
    }
}

AudioInput::~AudioInput()
{
    if (file != nullptr)
        sf_close(file);
    feeder.reset();
    if (descriptor >= 0)
        ::close(descriptor);
}

void AudioInput::describe()
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (info.channels == 6)
        throw Failure(name + ": is a 5.1 file; only mono and stereo are supported");
    if (info.channels != 1 && info.channels != 2)
        throw Failure(name + ": has " + juce::String(info.channels) +
                      " channels; only mono and stereo are supported");
    if (info.samplerate < 8000 || info.samplerate > 384000)
        throw Failure(name + ": damaged header (sample rate " + juce::String(info.samplerate) + " Hz)");

    // Pipes and streams without a length report a huge number of frames.
    if (info.seekable && info.frames >= 0 && info.frames < ((sf_count_t)1 << 50))
        knownLength = info.frames;
    if (knownLength == 0)
        throw Failure(name + ": holds no audio (0 samples)");

    format = formatNameOf(info);

    switch (subtype)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        sampleDepth = {8, false};
        break;
    case SF_FORMAT_PCM_16:
        sampleDepth = {16, false};
        break;
    case SF_FORMAT_PCM_24:
        sampleDepth = {24, false};
        break;
    case SF_FORMAT_PCM_32:
        sampleDepth = {32, false};
        break;
    case SF_FORMAT_FLOAT:
        sampleDepth = {32, true};
        break;
    case SF_FORMAT_DOUBLE:
        sampleDepth = {64, true};
        break;
    default:
        sampleDepth = {};
    }
    readsFixed = sampleDepth.bits > 0 && !sampleDepth.isFloat;
    lossy = major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
    fileTags = streamed ? streamed->tags : readTags(file);
}

int AudioInput::read(juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    const auto frames = (size_t)(numFrames * info.channels);
    sf_count_t got = 0;
    if (readsFixed)
    {
        fixedFrames.resize(frames);
        got = sf_readf_int(file, fixedFrames.data(), numFrames);
        sampleCodec::fixedToFloat(fixedFrames.data(), buffer, start, (int)got);
    }
    else
    {
        floatFrames.resize(frames);
        got = sf_readf_float(file, floatFrames.data(), numFrames);
        sampleCodec::deinterleave(floatFrames.data(), buffer, start, (int)got);
    }
    framesRead += got;
    if (got < numFrames)
    {
        if (sf_error(file) != SF_ERR_NO_ERROR)
            throw Failure(name + ": read error: " + sf_strerror(file));
        if (feeder && feeder->readError() != 0)
            throw Failure(name + ": read error: " + describeErrno(feeder->readError()));
        if (promisesLength && framesRead < info.frames)
            throw Failure(name + ": damaged or cut short (the header promises " + juce::String(info.frames) +
                          " frames, the stream held " + juce::String(framesRead) + ")");
        if (framesRead == 0)
            throw Failure(name + ": holds no audio (0 samples)");
    }
    return (int)got;
}

int readFully(AudioInput& input, juce::AudioBuffer<float>& buffer, int numFrames)
{
    int got = 0;
    while (got < numFrames)
    {
        const int n = input.read(buffer, got, numFrames - got);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}
