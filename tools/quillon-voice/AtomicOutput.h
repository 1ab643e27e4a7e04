#pragma once

#include <juce_core/juce_core.h>

// A file written under a temporary name in its target's folder and renamed onto the target only
// when complete, so neither a failure nor an interruption leaves a partial file or harms an
// existing one. Throws Failure when the folder cannot take the file.
class AtomicOutput
{
public:
    explicit AtomicOutput(const juce::File& target);
    ~AtomicOutput();

    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const juce::File& temporary() const noexcept { return temp; }
    const juce::File& target() const noexcept { return destination; }

    // Flushes the temporary file to disk and renames it onto the target. Without `replace`, a target
    // that exists by then is left alone and Failure is thrown.
    void commit(bool replace);

    // Refuses a target that exists unless `replace`; checked before any work is done.
    static void checkFree(const juce::File& target, bool replace);

private:
    juce::File destination;
    juce::File temp;
    bool committed = false;
};
