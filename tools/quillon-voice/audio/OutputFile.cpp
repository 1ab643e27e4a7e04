/*
 * Sends a render's audio to one of three places, chosen in the constructor. It can go straight to
 * standard output through a streamed AudioOutput, into an unnamed scratch file that commit()
 * copies to standard output, or into an AtomicOutput whose temporary replaces the target at
 * commit(). write() and close() pass through to the AudioOutput, and for a file each failure first
 * lets the AtomicOutput report its own cause. Calls go constructor, write(), close(), then
 * commit(); writtenFile() names the finished audio between close() and commit().
 */
#include "audio/OutputFile.h"
#include "audio/FileTags.h"
#include "files/Descriptors.h"
#include "files/Failure.h"
#include "files/Temporaries.h"

#include <cerrno>
#include <unistd.h>

OutputFile::OutputFile(const juce::File& target, const OutputPlan& plan, const Tags& fileTags,
                       Stdout stdoutMode)
    : format(plan.format), tags(fileTags)
{
    if (target == juce::File() && stdoutMode == Stdout::streamed)
    {
        audio = std::make_unique<AudioOutput>(plan, tags);
        return;
    }
    if (target == juce::File())
    {
        stage = openScratchFile(scratchFolder());
        stageStatus = std::make_shared<WriteStatus>();
        // The stream gets a duplicate descriptor, so closing the stream leaves `stage` open to be
        // read back in commit().
        const int writer = ::dup(stage);
        if (writer < 0)
            throw Failure(juce::String("cannot write standard output: ") + describeErrno(errno));
        stream = std::make_unique<CheckedOutputStream>(writer, stageStatus);
        audio = std::make_unique<AudioOutput>(*stream, plan, tags, "standard output");
        return;
    }
    file = std::make_unique<AtomicOutput>(target);
    stream = file->takeStream();
    try
    {
        audio = std::make_unique<AudioOutput>(*stream, plan, tags, target.getFullPathName());
    }
    catch (const Failure&)
    {
        file->check(); // the system's cause first
        throw;
    }
}

OutputFile::~OutputFile()
{
    // The encoder goes before the stream it writes into, and `stage` is closed last, after the
    // stream's duplicate.
    audio.reset();
    stream.reset();
    if (stage >= 0)
        ::close(stage);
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
    stream.reset(); // writes the rest, syncs and closes
    if (file)
        file->check();
    // A staged stream's write errors are read from the status it shares with the stream, once the
    // stream has been closed.
    if (stageStatus && stageStatus->error != 0)
        throw Failure("cannot keep the audio for standard output: " + describeErrno(stageStatus->error));
    notes = audio->warnings();
    if (const auto written = writtenFile(); written != juce::File())
        finishFileTags(written, *format, tags, notes);
    else
        noteUnfinishedTags(*format, tags, notes);
}

juce::File OutputFile::writtenFile() const
{
    // The scratch file has no name, so it is reached through the process's own descriptor link
    // under /proc.
    if (stage >= 0)
        return juce::File("/proc/self/fd/" + juce::String(stage));
    return file ? file->temporary() : juce::File();
}

void OutputFile::commit(bool replace)
{
    if (file)
        file->commit(replace);
    if (stage < 0)
        return;
    if (stageStatus->error != 0)
        throw Failure("cannot keep the audio for standard output: " + describeErrno(stageStatus->error));
    // Writing left the offset at the end of the scratch file, so it is moved back to the start
    // before copying.
    if (::lseek(stage, 0, SEEK_SET) != 0)
        throw Failure(juce::String("cannot read the audio back: ") + describeErrno(errno));
    const auto copied = copyRest(stage, STDOUT_FILENO);
    if (copied.readError != 0)
        throw Failure(juce::String("cannot read the audio back: ") + describeErrno(copied.readError));
    if (copied.writeError != 0)
        throw Failure(juce::String("cannot write standard output: ") + describeErrno(copied.writeError));
}
