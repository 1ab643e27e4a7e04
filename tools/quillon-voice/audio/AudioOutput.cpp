/*
 * Writes rendered float audio into a stream or to standard output, through libsndfile or, for
 * Vorbis at a set bitrate, through VorbisAtBitrate. The stream constructor uses libsndfile's
 * virtual I/O over any juce::OutputStream. The standard-output constructor writes straight to the
 * descriptor when it is not a pipe, or for MP3; otherwise it goes through PipeStream, which drops
 * the rewrites of bytes already sent. A WAV becomes plain WAV when its expected size fits RIFF,
 * and otherwise keeps its format's type with RF64 auto-downgrade. Into a pipe, a WAV is a
 * handwritten header followed by raw samples. write and close turn each failure into a Failure
 * naming the output.
 */
#include "audio/AudioOutput.h"
#include "audio/SampleCodec.h"
#include "audio/VorbisAtBitrate.h"
#include "files/Descriptors.h"
#include "files/Failure.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// libsndfile's compression level runs from 0 to 1; 5/8 is 0.625.
constexpr double flacCompression = 5.0 / 8.0;
constexpr double vorbisQuality = 0.6; // about 192 kbps for stereo

// Anything but a regular file counts: a pipe, a terminal, a socket.
bool isPipe(int fd)
{
    struct stat status
    {
    };
    return ::fstat(fd, &status) == 0 && !S_ISREG(status.st_mode);
}

// Least significant byte first: 0x12345678 over 4 bytes gives 78 56 34 12.
void putLittle(juce::MemoryOutputStream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte((char)((value >> (8 * i)) & 0xffu));
}

} // namespace

// Standard output when it is a pipe. A pipe cannot go back: what a writer writes after seeking
// back (to complete a header it wrote first) is dropped, and what it wrote before stands.
class PipeStream : public juce::OutputStream
{
public:
    void flush() override {}
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }
    bool write(const void* data, size_t size) override
    {
        // Only appending writes reach standard output. After a seek elsewhere, position no longer
        // equals sent, so the bytes are counted but dropped.
        if (position == sent)
        {
            if (const int failed = writeFully(STDOUT_FILENO, data, size))
            {
                error = failed;
                return false;
            }
            sent += (juce::int64)size;
        }
        position += (juce::int64)size;
        return true;
    }

    int error = 0; // errno of the write that failed

private:
    juce::int64 position = 0;
    juce::int64 sent = 0;
};

namespace
{

// A WAV header whose sizes say "unknown", for a stream into a pipe.
juce::MemoryBlock streamingWavHeader(const OutputPlan& plan)
{
    // Example: 24-bit stereo at 48000 Hz gives 3 bytes per sample, a block of 6 and 288000 bytes
    // per second.
    const auto bytesPerSample = (std::uint32_t)plan.depth.bits / 8;
    const auto blockAlign = bytesPerSample * (std::uint32_t)plan.channels;
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    putLittle(out, 0xffffffffu, 4);
    out.write("WAVEfmt ", 8);
    // The float fmt chunk is 18 bytes because it ends with a 2-byte extension size, written as 0
    // below.
    putLittle(out, plan.depth.isFloat ? 18 : 16, 4);
    putLittle(out, plan.depth.isFloat ? 3 : 1, 2); // IEEE float or PCM
    putLittle(out, (std::uint32_t)plan.channels, 2);
    putLittle(out, (std::uint32_t)plan.rate, 4);
    putLittle(out, (std::uint32_t)plan.rate * blockAlign, 4);
    putLittle(out, blockAlign, 2);
    putLittle(out, (std::uint32_t)plan.depth.bits, 2);
    if (plan.depth.isFloat)
        putLittle(out, 0, 2);
    out.write("data", 4);
    putLittle(out, 0xffffffffu, 4);
    return out.getMemoryBlock();
}
} // namespace

AudioOutput::AudioOutput(juce::OutputStream& stream, const OutputPlan& outputPlan, const Tags& tags,
                         const juce::String& outputName)
    : plan(outputPlan), name(outputName)
{
    openVirtual(stream, tags);
}

AudioOutput::AudioOutput(const OutputPlan& outputPlan, const Tags& tags)
    : plan(outputPlan), name("standard output")
{
    // MP3 knows pipes itself: it leaves out its gapless header.
    if ((!isPipe(STDOUT_FILENO) || plan.format->majorFormat == SF_FORMAT_MPEG) && !encodesVorbisAtBitrate())
    {
        open(STDOUT_FILENO, tags);
        return;
    }
    pipe = std::make_unique<PipeStream>();
    // A WAV goes out as the header below followed by raw samples, so nothing ever needs to seek
    // back.
    if (growsIntoRf64())
    {
        // libsndfile writes no WAV into a pipe: the header here, the samples as raw data.
        if (!tags.text.empty() || tags.broadcast)
            notes.add("a WAV written into a pipe carries no tags or broadcast chunk (its header goes out "
                      "before the audio); write FLAC to keep them");
        const auto header = streamingWavHeader(plan);
        if (!pipe->write(header.getData(), header.getSize()))
            fail(describeErrno(errno));
    }
    // From here on libsndfile writes through the pipe stream, after the header.
    openVirtual(*pipe, tags);
}

void AudioOutput::openVirtual(juce::OutputStream& stream, const Tags& tags)
{
    if (encodesVorbisAtBitrate())
    {
        // Tag keys are upper-cased for the Vorbis comments: "title" becomes "TITLE".
        std::map<juce::String, juce::String> comments;
        for (const auto& [key, value] : tags.text)
            comments[key.toUpperCase()] = value;
        try
        {
            vorbis = std::make_unique<VorbisAtBitrate>(stream, plan.rate, plan.channels,
                                                       *plan.encoding.bitrateKbps, comments);
        }
        catch (const Failure& failure)
        {
            // The encoder's failure is rethrown under this output's name.
            fail(failure.what());
        }
        return;
    }
    target.stream = &stream;
    // Starting from the current position counts bytes already written, such as the pipe's WAV
    // header, in the length.
    target.length = stream.getPosition();
    io.get_filelen = [](void* user) { return static_cast<Stream*>(user)->length; };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t
    {
        auto& s = *static_cast<Stream*>(user);
        // SEEK_END is measured from the furthest byte written; a refused setPosition gives
        // libsndfile -1.
        const auto position = whence == SEEK_SET   ? offset
                              : whence == SEEK_CUR ? s.stream->getPosition() + offset
                                                   : s.length + offset;
        return s.stream->setPosition(position) ? position : -1;
    };
    // Write-only: libsndfile reading back gets nothing.
    io.read = [](void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.write = [](const void* data, sf_count_t count, void* user) -> sf_count_t
    {
        auto& s = *static_cast<Stream*>(user);
        if (!s.stream->write(data, (size_t)count))
            return 0;
        // Tracks the furthest byte written, so get_filelen sees the file grow even after seeks
        // back.
        s.length = std::max<sf_count_t>(s.length, s.stream->getPosition());
        return count;
    };
    io.tell = [](void* user) -> sf_count_t { return static_cast<Stream*>(user)->stream->getPosition(); };
    // -1 tells open to use the virtual I/O set up above.
    open(-1, tags);
}

AudioOutput::~AudioOutput()
{
    if (file != nullptr)
        sf_close(file);
}

void AudioOutput::open(int fd, const Tags& tags)
{
    const bool intoPipe = pipe != nullptr || (fd >= 0 && isPipe(fd));
    const bool rawWav = pipe != nullptr && growsIntoRf64();
    SF_INFO info{};
    info.samplerate = plan.rate;
    info.channels = plan.channels;
    info.format = plan.format->sndfileFormat(plan.depth);
    // Plain WAV when the expected size fits RIFF. Otherwise the format's own type stays, with the
    // downgrade set in configure.
    if (growsIntoRf64() && !needsRf64())
        info.format = SF_FORMAT_WAV | (info.format & SF_FORMAT_SUBMASK);
    // Only the samples, little-endian, since the header has already gone out.
    if (rawWav)
        info.format = SF_FORMAT_RAW | (info.format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE;
    file = fd >= 0 ? sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE)
                   : sf_open_virtual(&io, SFM_WRITE, &info, &target);
    if (file == nullptr)
        fail(juce::String("cannot write ") + plan.format->name + " (" + juce::String(plan.rate) + " Hz, " +
             juce::String(plan.channels) + " channel(s)): " + sf_strerror(nullptr));
    writesFixed = plan.depth.bits > 0 && !plan.depth.isFloat;
    // A raw WAV gets no tags, as nothing can follow the header written first.
    configure(rawWav ? Tags{} : tags, intoPipe);
}

void AudioOutput::configure(const Tags& tags, bool intoPipe)
{
    // The PEAK chunk is left out of WAV and AIFF headers.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (growsIntoRf64() && needsRf64())
        sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    if (plan.format->majorFormat == SF_FORMAT_FLAC)
    {
        double level = flacCompression;
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level));
    }
    if (plan.format->sndfileFormat(plan.depth) == (SF_FORMAT_OGG | SF_FORMAT_VORBIS))
    {
        double quality = vorbisQuality;
        sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    }
    if (plan.format->majorFormat == SF_FORMAT_MPEG && intoPipe)
    {
        // Without its gapless header (written last, by seeking back) a constant rate keeps the
        // length that readers estimate close to the truth.
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof(mode));
        notes.add("an MP3 written into a pipe has no gapless header: players may add a few "
                  "milliseconds of silence at each end");
    }
    if (!applyEncoding(file, *plan.format, plan.encoding, plan.rate, plan.channels))
        fail("the encoder refused the bitrate or quality");
    // MP3's tags are written once its audio is complete (as ID3v2, in UTF-8).
    const bool tagsAfterAudio = plan.format->majorFormat == SF_FORMAT_MPEG;
    // For MP3, an empty list of tag names is passed while configuring.
    writeTags(file, tags, tagsAfterAudio ? juce::StringArray() : plan.format->tags(),
              plan.format->keepsBroadcast);
}

bool AudioOutput::encodesVorbisAtBitrate() const
{
    return isVorbis(*plan.format) && plan.encoding.bitrateKbps.has_value();
}

bool AudioOutput::growsIntoRf64() const
{
    return juce::String(plan.format->extension) == "wav";
}

bool AudioOutput::needsRf64() const
{
    // The limit is 4293918719 bytes. At 48 kHz, stereo, 24-bit (288000 bytes/s) that is about
    // 14909 s. An unknown length (-1) always needs RF64.
    constexpr juce::int64 riffLimit = 0xffffffffLL - (1 << 20); // room for the header and tags
    return plan.expectedFrames < 0 || plan.expectedFrames * plan.channels * (plan.depth.bits / 8) > riffLimit;
}

// Always throws; callers rely on it not returning.
void AudioOutput::fail(const juce::String& what) const
{
    throw Failure("cannot write " + name + ": " + what);
}

void AudioOutput::write(const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    if (vorbis)
    {
        if (!vorbis->write(buffer, start, numFrames))
            fail(describeErrno(pipe != nullptr && pipe->error != 0 ? pipe->error : EIO));
        return;
    }
    sf_count_t written = 0;
    if (writesFixed)
    {
        sampleCodec::floatToFixed(buffer, start, numFrames, fixedFrames);
        written = sf_writef_int(file, fixedFrames.data(), numFrames);
    }
    else
    {
        sampleCodec::interleave(buffer, start, numFrames, floatFrames);
        written = sf_writef_float(file, floatFrames.data(), numFrames);
    }
    // A short count fails. The pipe's errno is preferred over libsndfile's message, which would
    // not name the system error.
    if (written != numFrames)
        fail(pipe != nullptr && pipe->error != 0 ? describeErrno(pipe->error)
                                                 : juce::String(sf_strerror(file)));
}

void AudioOutput::close()
{
    if (vorbis)
    {
        if (!vorbis->close())
            fail(describeErrno(pipe != nullptr && pipe->error != 0 ? pipe->error : EIO));
        return;
    }
    // Cleared before closing, so the destructor never closes the handle a second time, even when
    // this close throws.
    auto* closing = file;
    file = nullptr;
    if (sf_close(closing) != 0)
        fail(sf_strerror(nullptr));
}
