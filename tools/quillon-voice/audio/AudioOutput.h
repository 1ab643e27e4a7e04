#pragma once

#include "audio/Encoding.h"
#include "audio/SoundFormats.h"
#include "audio/Tags.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <vector>

class PipeStream;
class VorbisAtBitrate;

struct OutputPlan
{
    const SoundFormat* format = nullptr;
    SampleDepth depth;
    int rate = 0;
    int channels = 0;
    juce::int64 expectedFrames = -1; // when known: a .wav that will stay under 4 GiB is a plain WAV
    Encoding encoding;
};

// Audio written through libsndfile, onto a file being written or onto standard output. Whole-number
// samples are converted as the plug-in framework converts them; no peak chunk and nothing that
// changes from run to run is added.
class AudioOutput
{
public:
    // Onto `stream`, which must be able to seek (a file being written). `name` names it in errors.
    AudioOutput(juce::OutputStream& stream, const OutputPlan& plan, const Tags& tags,
                const juce::String& name);
    // Onto standard output. A WAV into a pipe gets a header without sizes, as pipes' writers do.
    AudioOutput(const OutputPlan& plan, const Tags& tags);
    ~AudioOutput();

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Throw Failure when the audio cannot be written.
    void write(const juce::AudioBuffer<float>& buffer, int start, int numFrames);
    void close();

    // What the output could not keep.
    const juce::StringArray& warnings() const { return notes; }

private:
    struct Stream
    {
        juce::OutputStream* stream = nullptr;
        sf_count_t length = 0;
    };

    void openVirtual(juce::OutputStream& stream, const Tags& tags);
    void open(int fd, const Tags& tags);
    void configure(const Tags& tags, bool intoPipe);
    bool encodesVorbisAtBitrate() const;
    bool growsIntoRf64() const;
    bool needsRf64() const;
    [[noreturn]] void fail(const juce::String& what) const;

    OutputPlan plan;
    juce::String name;
    std::unique_ptr<PipeStream> pipe;
    Stream target;
    SF_VIRTUAL_IO io{};
    SNDFILE* file = nullptr;
    std::unique_ptr<VorbisAtBitrate> vorbis; // instead of libsndfile: Ogg Vorbis at --bitrate
    bool writesFixed = false;
    juce::StringArray notes;
    std::vector<std::int32_t> fixedFrames;
    std::vector<float> floatFrames;
};
