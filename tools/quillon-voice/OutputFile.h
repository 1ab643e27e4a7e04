#pragma once

#include "AtomicOutput.h"
#include "AudioOutput.h"

#include <memory>

// Where a render writes its audio: a file that replaces its target only when complete, or
// standard output.
class OutputFile
{
public:
    // `target` none: standard output. Throws Failure.
    OutputFile(const juce::File& target, const OutputSpec& spec, const Tags& tags);

    void write(const juce::AudioBuffer<float>& buffer, int start, int numFrames);
    // Completes the audio; a file can then be read back at writtenFile().
    void close();
    // The complete file before it replaces the target; none for standard output.
    juce::File writtenFile() const;
    void commit(bool replace);

    const juce::StringArray& warnings() const { return audio->warnings(); }

private:
    std::unique_ptr<AtomicOutput> file;
    std::unique_ptr<juce::OutputStream> stream;
    std::unique_ptr<AudioOutput> audio;
};
