#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// Writes reports to standard output and errors to standard error, clearing the progress line first
// so that the two never mix on a terminal. A reader of standard output that went away interrupts
// the run as SIGPIPE; any other failure to write it is kept for the end of the run.
class Console
{
public:
    void out(const juce::String& text);
    // Reports go to standard error from now on (standard output carries audio).
    void reportToStandardError();
    int outputError() const; // errno of the first failed write to standard output, or 0
    void error(const juce::String& text);
    void status(const juce::String& line);
    void clearStatus();

private:
    void clearLocked();
    mutable std::mutex mutex;
    bool statusShown = false;
    int stdoutError = 0;
    int reportDescriptor = 1;
};
