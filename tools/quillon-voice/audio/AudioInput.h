#pragma once

#include "audio/Headers.h"
#include "audio/SoundFormats.h"
#include "audio/StreamedWav.h"
#include "audio/Tags.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class StreamFeeder;

// The name reports give a format ("WAV", "Ogg Opus", ...), as SoundFormat::name does.
juce::String formatNameOf(const SF_INFO& info);
// What a file's header tells, without reading its audio; none when it cannot be read.
struct FileProbe
{
    juce::String formatName;
    juce::int64 frames; // -1 when the header does not give the length
    double sampleRate;
    int channels;
};
std::optional<FileProbe> probeFile(const juce::File& path);

// An audio file, or standard input ("-"), read through libsndfile. Formats that can only be read
// with seeking are spooled from standard input to a scratch file first; a WAV whose header gives
// no sizes (as a writer into a pipe leaves it) is read to its real end.
class AudioInput
{
public:
    // `path` none: standard input. Throws Failure naming the input (`inputName`) and what is wrong.
    AudioInput(const juce::String& inputName, const juce::File& path);
    ~AudioInput();

    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    int channels() const { return info.channels; }
    double sampleRate() const { return info.samplerate; }
    juce::int64 length() const { return knownLength; } // -1 until the end is read, when not given
    const juce::String& formatName() const { return format; }
    SampleDepth depth() const { return sampleDepth; } // bits 0 where the format has no plain depth
    bool isLossy() const { return lossy; }
    const Tags& tags() const { return fileTags; }
    // What the report should say about the input once it is read: an MP3 shorter than it says.
    const juce::StringArray& warnings() const { return inputWarnings; }

    // Reads up to `numFrames` into the buffer from `start`; returns how many, 0 at the end.
    // Throws Failure on a read error, a stream that ends before its header says, or no audio.
    int read(juce::AudioBuffer<float>& buffer, int start, int numFrames);

private:
    void takeSource(int fd, bool isFile);
    juce::MemoryBlock startStreamedWav(juce::MemoryBlock head, juce::int64 dataOffset, size_t dataSizeField);
    void checkWhole(int fd, juce::int64 dataOffset, juce::int64 dataSize) const;
    void checkEnd();
    void openSoundFile();
    void describe();

    juce::String name;
    SNDFILE* file = nullptr;
    SF_INFO info{};
    int descriptor = -1;
    std::unique_ptr<StreamFeeder> feeder;
    juce::int64 knownLength = -1;
    juce::String format;
    SampleDepth sampleDepth;
    bool lossy = false;
    bool readsFixed = false;
    bool promisesLength = false; // a header that gives the length: a stream's WAV, FLAC, MP3 with a count
    bool lengthIsLoose = false;  // an MP3's count: falling short of it is warned about
    juce::StringArray inputWarnings;
    juce::int64 framesRead = 0;
    Tags fileTags;
    Kind inputKind = Kind::unknown;
    juce::File tagSource; // where TagLib can read the tags: the file, or standard input spooled
    std::optional<StreamedWav> streamed; // a WAV without sizes, read as raw samples
    std::vector<std::int32_t> fixedFrames;
    std::vector<float> floatFrames;
};

// Fills the buffer from the input up to `numFrames`; fewer only at its end.
int readFully(AudioInput& input, juce::AudioBuffer<float>& buffer, int numFrames);
