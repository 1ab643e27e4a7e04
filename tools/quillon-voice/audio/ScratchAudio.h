#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Float audio kept on disk between two passes, in a file without a name (gone when closed), so
// that memory does not grow with the length.
class ScratchAudio
{
public:
    // Throws Failure when `folder` cannot take the file.
    ScratchAudio(const juce::File& folder, int channels);
    ~ScratchAudio();

    ScratchAudio(const ScratchAudio&) = delete;
    ScratchAudio& operator=(const ScratchAudio&) = delete;

    // Throws Failure naming the folder and the cause (a full disk).
    void append(const juce::AudioBuffer<float>& buffer, int start, int numFrames);
    juce::int64 length() const { return frames; }

    // Reading from the start again; read() returns how many frames it gave, 0 at the end.
    void rewind();
    int read(juce::AudioBuffer<float>& buffer, int numFrames);

private:
    juce::File folder;
    int channels;
    int fd = -1;
    juce::int64 frames = 0;
    std::vector<float> interleaved;
};
