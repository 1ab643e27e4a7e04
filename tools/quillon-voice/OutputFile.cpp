/*
 * Sends a render's audio either straight to standard output or through an AtomicOutput, whose
 * stream feeds the AudioOutput. The target is replaced only by commit. Calls go in the order
 * construct, write, close, then writtenFile or commit. When a write fails, the file's own check
 * runs before the error is rethrown, so a system cause is reported ahead of the encoder's message.
 */
#include "OutputFile.h"
#include "Failure.h"

OutputFile::OutputFile(const juce::File& target, const OutputSpec& spec, const Tags& tags)
{
    // A default juce::File means standard output, so there is no file or stream to manage.
    if (target == juce::File())
    {
        audio = std::make_unique<AudioOutput>(spec, tags);
        return;
    }
    file = std::make_unique<AtomicOutput>(target);
    stream = file->takeStream();
    try
    {
        audio = std::make_unique<AudioOutput>(*stream, spec, tags, target.getFullPathName());
    }
    catch (const Failure&)
    {
        file->check(); // the system's cause first
        throw;
    }
}

void OutputFile::write(const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    try
    {
        audio->write(buffer, start, numFrames);
    }
    catch (const Failure&)
    {
        if (file)
            file->check();
        throw;
    }
    // The check also runs after a successful write, so a failure the stream recorded surfaces at
    // this block.
    if (file)
        file->check();
}

void OutputFile::close()
{
    try
    {
        audio->close();
    }
    catch (const Failure&)
    {
        if (file)
            file->check();
        throw;
    }
    // The stream is released only after the audio has been closed, so the encoder's final bytes
    // reach it before the sync.
    stream.reset(); // writes the rest, syncs and closes
    if (file)
        file->check();
}

juce::File OutputFile::writtenFile() const
{
    return file ? file->temporary() : juce::File();
}

void OutputFile::commit(bool replace)
{
    // Standard output has nothing to commit.
    if (file)
        file->commit(replace);
}
