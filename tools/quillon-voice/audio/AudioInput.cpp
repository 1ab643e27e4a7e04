/*
 * Opens an audio input, from a path or from standard input, and reads it as float frames through
 * libsndfile. The constructor reads the first 64 KiB, sniffs the kind, and gives libsndfile one of
 * three sources: the file's own descriptor rewound, a StreamFeeder that replays the head and then
 * the rest, or a scratch file holding the whole of standard input. It then opens the sound file,
 * checks channels, rate and length, and gathers tags through libsndfile and TagLib. read converts
 * each block to floats; a short read sends it to checkEnd, which decides whether the end is clean,
 * worth a warning or a failure.
 */
#include "audio/AudioInput.h"
#include "audio/FileTags.h"
#include "audio/Headers.h"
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
// The head is 65536 bytes; sniffing and finding the data chunk look only at these bytes.
constexpr size_t headSize = 1 << 16;

// Reads up to headSize bytes; fewer only at the end of the stream.
juce::MemoryBlock readHead(int fd, const juce::String& name)
{
    juce::MemoryBlock head(headSize);
    size_t got = 0;
    if (const int error = readFully(fd, head.getData(), headSize, got))
        throw Failure(name + ": cannot read: " + describeErrno(error));
    // Trimmed to what arrived, so a 1000-byte input gives a 1000-byte head.
    head.setSize(got);
    return head;
}

// Copies the head and the rest of `fd` into a scratch file; returns it, positioned at its start.
int spool(const juce::MemoryBlock& head, int fd, const juce::String& name)
{
    const juce::File folder = scratchFolder();
    const int scratch = openScratchFile(folder);
    // Each failure closes the scratch descriptor before it is thrown, so no path leaves it open.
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
    // Rewound so that libsndfile reads the spooled input from its first byte.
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

// WAVE_FORMAT_EXTENSIBLE files are named plain "WAV", and Ogg is named by its subtype. Any other
// major type takes libsndfile's own name for it, or "audio" when it has none.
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
        // With a null handle, SFC_GET_FORMAT_INFO fills in the name of the major format set in
        // `format`.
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
    // The length is trusted only when the rate is positive and the frame count lies between 1 and
    // 2^50; streams report huge counts. Anything else gives -1.
    const bool lengthKnown = info.samplerate > 0 && info.frames > 0 && info.frames < ((sf_count_t)1 << 50);
    return FileProbe{formatNameOf(info), lengthKnown ? info.frames : -1, (double)info.samplerate,
                     info.channels};
}

AudioInput::AudioInput(const juce::String& inputName, const juce::File& path) : name(inputName)
{
    // A default-constructed juce::File stands for standard input.
    const bool fromStdin = path == juce::File();
    int fd = STDIN_FILENO;
    if (!fromStdin)
    {
        fd = ::open(path.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw Failure(name + ": cannot read: " + describeErrno(errno));
    }
    takeSource(fd, !fromStdin);
    if (!fromStdin)
        tagSource = path;
    else if (descriptor >= 0)
        tagSource = juce::File("/proc/self/fd/" + juce::String(descriptor)); // the spooled input
    openSoundFile();
}

void AudioInput::takeSource(int fd, bool isFile)
{
    // The caller's descriptor is closed on failure only when it belongs to a file. Standard
    // input's is left open.
    bool owned = isFile; // a file's descriptor is closed here until it is handed on
    try
    {
        auto head = readHead(fd, name);
        if (head.getSize() == 0)
            throw Failure(name + (isFile ? ": is empty (0 bytes)" : ": standard input is empty"));
        const Kind kind = sniff(head);
        inputKind = kind;
        if (kind == Kind::mp4)
            throw Failure(name + ": AAC (m4a) is not supported; convert it to WAV or FLAC first");

        // A WAV written into a pipe gives its sizes as 0 or 0xFFFFFFFF: read it to its end.
        const auto data = findDataChunk(head, kind);
        // A WAV whose data size field reads 0 or 0xFFFFFFFF is read to its real end rather than to
        // its header's claim.
        const bool unknownSize =
            kind == Kind::wav && data.offset >= 0 && (data.size == 0 || data.size == 0xffffffff);
        const bool countedMp3 = kind == Kind::mp3 && countsItsFrames(head);
        if (unknownSize)
            head = startStreamedWav(std::move(head), data.offset, data.sizeField);

        // A regular file with real sizes is rewound and read directly; the head was only a
        // look-ahead. A file WAV without sizes is handed to the feeder in the next branch.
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

        // Compares the data chunk's claimed end with the size of the file or spool, before any
        // audio is decoded.
        if (descriptor >= 0 && data.offset >= 0 && !unknownSize)
            checkWhole(descriptor, data.offset, data.size);
        // Sets up the frame-count check in checkEnd. The count is promised by a fed WAV with real
        // sizes, by any FLAC, and by an MP3 that counts its frames. For an MP3, falling short of
        // that count only raises a warning.
        promisesLength =
            (feeder != nullptr && !unknownSize && kind == Kind::wav) || kind == Kind::flac || countedMp3;
        lengthIsLoose = countedMp3;
    }
    catch (...)
    {
        // Closes whatever is still held and clears `descriptor`, because the destructor does not
        // run when the constructor throws.
        if (owned)
            ::close(fd);
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
        throw;
    }
    // Closes the caller's descriptor when nothing took it over.
    if (owned)
        ::close(fd);
}

// The bytes to hand on for a WAV without sizes: from its samples on where they can be read raw,
// else the whole head, its sizes made as large as a WAV allows.
juce::MemoryBlock AudioInput::startStreamedWav(juce::MemoryBlock head, juce::int64 dataOffset,
                                               size_t dataSizeField)
{
    // When the header parses, the samples from dataOffset on are handed on as raw data: an offset
    // of 44 in a 65536-byte head gives 65492 bytes. Otherwise the RIFF size at byte 4 and the data
    // size are both set to 0xFFFFFFFF, so libsndfile reads on to the end.
    streamed = readStreamedWavHeader(head, dataOffset, dataSizeField);
    if (streamed)
        return {static_cast<const char*>(head.getData()) + dataOffset, head.getSize() - (size_t)dataOffset};
    auto* bytes = static_cast<unsigned char*>(head.getData());
    std::memset(bytes + 4, 0xff, 4);
    std::memset(bytes + dataSizeField, 0xff, 4);
    return head;
}

void AudioInput::checkWhole(int fd, juce::int64 dataOffset, juce::int64 dataSize) const
{
    struct stat status
    {
    };
    // Example: an offset of 44, a claim of 1000000 bytes and a file of 500044 bytes fails,
    // reporting 500000 held. When fstat fails, the check is skipped.
    if (::fstat(fd, &status) == 0 && dataOffset + dataSize > (juce::int64)status.st_size)
        throw Failure(name + ": damaged or cut short (the header promises " + juce::String(dataSize) +
                      " bytes of audio, the input holds " + juce::String(status.st_size - dataOffset) + ")");
}

void AudioInput::openSoundFile()
{
    // libsndfile needs a raw stream's rate, channels and sample format before it opens it.
    // Afterwards the WAV's own format replaces RAW, so the name and depth describe the WAV.
    if (streamed)
        info = streamed->samples;
    // SF_FALSE keeps the descriptor out of libsndfile's hands; this class or the feeder closes it.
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
        // The constructor is failing, so the destructor will not run; both handles are released
        // here.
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
    // libsndfile is closed first, because it reads from the feeder's or the spool's descriptor.
    feeder.reset();
    if (descriptor >= 0)
        ::close(descriptor);
}

void AudioInput::describe()
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    // Six channels get a message that names 5.1; other counts get the generic one.
    if (info.channels == 6)
        throw Failure(name + ": is a 5.1 file; only mono and stereo are supported");
    if (info.channels != 1 && info.channels != 2)
        throw Failure(name + ": has " + juce::String(info.channels) +
                      " channels; only mono and stereo are supported");
    if (info.samplerate <= 0)
        throw Failure(name + ": damaged header (sample rate " + juce::String(info.samplerate) + " Hz)");
    if (info.samplerate < 8000 || info.samplerate > 384000)
        throw Failure(name + ": its sample rate, " + juce::String(info.samplerate) +
                      " Hz, is not supported (8000 to 384000 Hz)");

    // Pipes and streams without a length report a huge number of frames.
    if (info.seekable && info.frames >= 0 && info.frames < ((sf_count_t)1 << 50))
        knownLength = info.frames;
    // Only a known length can be checked here; an unknown one holding no audio is caught in
    // checkEnd.
    if (knownLength == 0)
        throw Failure(name + ": holds no audio (0 samples)");

    format = formatNameOf(info);

    // Signed and unsigned 8-bit both give 8. Compressed subtypes (Vorbis, Opus, MP3 and the like)
    // give bits 0.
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
    // Integer PCM is read through sf_readf_int and converted by sampleCodec. Float, double and
    // compressed audio are read as floats.
    readsFixed = sampleDepth.bits > 0 && !sampleDepth.isFloat;
    lossy = major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
    // The streamed WAV's tags come from its own header parse, since libsndfile saw raw samples.
    // TagLib then adds to them wherever a path exists.
    fileTags = streamed ? streamed->tags : readTags(file);
    if (tagSource != juce::File())
        addFileTags(tagSource, inputKind, fileTags);
}

int AudioInput::read(juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    // Interleaved values, not frames: 4096 stereo frames need 8192 values.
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
    // A short read may simply be the end; checkEnd throws if that end is wrong.
    if (got < numFrames)
        checkEnd();
    return (int)got;
}

// At the end: a read error, or fewer frames than the header promised, fails; an MP3 whose count of
// frames was not met is only warned about (its decoders play such a file).
void AudioInput::checkEnd()
{
    // Example: a header promising 48000 frames after 47000 were read is cut short. That fails for
    // a WAV or FLAC but only warns for an MP3 with a frame count.
    const bool cutShort = promisesLength && info.frames > 0 && framesRead < info.frames;
    const juce::String shortfall = "the header promises " + juce::String(info.frames) +
                                   " frames, the input held " + juce::String(framesRead);
    if (cutShort && !lengthIsLoose)
        throw Failure(name + ": damaged or cut short (" + shortfall + ")");
    if (sf_error(file) == SF_ERR_SYSTEM)
        throw Failure(name + ": read error: " + sf_strerror(file));
    // Time decoded so far: 47000 frames at 48000 Hz reads "1.0 s".
    if (sf_error(file) != SF_ERR_NO_ERROR)
        throw Failure(name + ": damaged: its " + format + " audio cannot be decoded past " +
                      juce::String((double)framesRead / info.samplerate, 1) + " s (" + sf_strerror(file) +
                      ")");
    if (feeder && feeder->readError() != 0)
        throw Failure(name + ": read error: " + describeErrno(feeder->readError()));
    // Covers inputs of unknown length whose stream held nothing.
    if (framesRead == 0)
        throw Failure(name + ": holds no audio (0 samples)");
    if (cutShort)
        inputWarnings.addIfNotAlreadyThere(name + ": cut short or damaged (" + shortfall + ")");
}

// Loops because read may return fewer frames than asked before the end; a return of 0 marks the
// end.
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
