#pragma once

#include "files/CheckedOutputStream.h"

#include <juce_core/juce_core.h>

#include <memory>

// A file written under a temporary name in its target's folder and renamed onto the target only
// when complete and on disk, so neither a failure nor an interruption leaves a partial file or
// harms an existing one. Throws Failure when the folder cannot take the file.
class AtomicOutput
{
public:
    // Removes what earlier runs that died left of the target's temporaries, then claims a new one.
    explicit AtomicOutput(const juce::File& target);
    ~AtomicOutput();

    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const juce::File& target() const noexcept { return destination; }
    const juce::File& temporary() const noexcept { return temp; }

    // The stream onto the temporary file, handed out once. Whoever takes it (an audio writer, which
    // writes its last data as it closes) must have deleted it before commit().
    std::unique_ptr<juce::OutputStream> takeStream();

    // Throws Failure, naming the target and the cause, when a write has failed so far.
    void check() const;

    // Closes the stream if it was not taken, checks every write, flushes the file to disk, renames
    // it onto the target and flushes the folder. Without `replace`, a target that exists by then is
    // left alone and Failure is thrown.
    void commit(bool replace);

    // Refuses a target that exists unless `replace`; checked before any work is done.
    static void checkFree(const juce::File& target, bool replace);

private:
    void rename(bool replace) const;
    void syncFolder() const;

    juce::File destination;
    juce::File temp;
    std::shared_ptr<WriteStatus> status = std::make_shared<WriteStatus>();
    std::unique_ptr<CheckedOutputStream> stream;
    bool committed = false;
};
