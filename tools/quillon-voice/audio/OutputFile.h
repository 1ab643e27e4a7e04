#pragma once

#include "audio/AudioOutput.h"
#include "files/AtomicOutput.h"

#include <memory>

// Where a render writes its audio: a file that replaces its target only when complete, or
// standard output, as the audio comes or (staged) from a scratch file once complete.
class OutputFile
{
public:
    enum class Stdout
    {
        streamed,
        staged // written whole to a scratch file that can be read back, then copied out at commit()
    };

    // `target` none: standard output. Throws Failure.
    OutputFile(const juce::File& target, const OutputPlan& plan, const Tags& tags,
               Stdout stdoutMode = Stdout::streamed);
    ~OutputFile();

    void write(const juce::AudioBuffer<float>& buffer, int start, int numFrames);
    // Completes the audio; a file can then be read back at writtenFile().
    void close();
    // The complete file before it replaces the target (or goes out); none for streamed output.
    juce::File writtenFile() const;
    void commit(bool replace);

    // What the output could not keep; complete once closed.
    const juce::StringArray& warnings() const { return notes; }

private:
    std::unique_ptr<AtomicOutput> file;
    int stage = -1; // the scratch file of staged standard output
    std::shared_ptr<WriteStatus> stageStatus;
    std::unique_ptr<juce::OutputStream> stream;
    std::unique_ptr<AudioOutput> audio;
    const SoundFormat* format;
    Tags tags;
    juce::StringArray notes;
};
