#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>

// An Ogg Vorbis stream at an average bitrate, written through libvorbisenc: libsndfile encodes
// Vorbis at a quality only. It never seeks, so it can write into a pipe.
class VorbisAtBitrate
{
public:
    // Writes the headers, with `comments` (Vorbis comment names and values). Throws Failure when
    // the encoder cannot take the bitrate at this rate and channel count, or a write fails.
    VorbisAtBitrate(juce::OutputStream& out, int rate, int channels, int kbps,
                    const std::map<juce::String, juce::String>& comments);
    ~VorbisAtBitrate();

    VorbisAtBitrate(const VorbisAtBitrate&) = delete;
    VorbisAtBitrate& operator=(const VorbisAtBitrate&) = delete;

    // Both return false when a write failed.
    bool write(const juce::AudioBuffer<float>& buffer, int start, int numFrames);
    bool close();

private:
    struct State;
    bool encodeWritten();
    bool writePages(bool flush);

    juce::OutputStream& stream;
    std::unique_ptr<State> state;
};
