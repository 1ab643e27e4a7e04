#pragma once

#include "Render.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Writes reports to standard output and errors to standard error, clearing the progress line first
// so that the two never mix on a terminal. A reader of standard output that went away interrupts
// the run as SIGPIPE; any other failure to write it is kept for the end of the run.
class Console
{
public:
    void out(const juce::String& text);
    int outputError() const; // errno of the first failed write to standard output, or 0
    void error(const juce::String& text);
    void status(const juce::String& line);
    void clearStatus();

private:
    void clearLocked();
    mutable std::mutex mutex;
    bool statusShown = false;
    int stdoutError = 0;
};

// A line on the terminal, redrawn a few times a second: files done, the running files'
// percentages and the speed as a multiple of real time.
class ProgressDisplay
{
public:
    ProgressDisplay(Console& console, const std::deque<FileProgress>& files, const juce::StringArray& names);
    ~ProgressDisplay();

    // True when standard error is a terminal.
    static bool available();

private:
    void run();
    juce::String line(double elapsedSeconds) const;

    Console& console;
    const std::deque<FileProgress>& files;
    juce::StringArray names;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    double startMs;
    std::thread thread;
};
