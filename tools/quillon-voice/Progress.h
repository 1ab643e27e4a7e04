#pragma once

#include "Render.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Writes reports to standard output and errors to standard error, clearing the progress line first
// so that the two never mix on a terminal.
class Console
{
public:
    void out(const juce::String& text);
    void error(const juce::String& text);
    void status(const juce::String& line);
    void clearStatus();

private:
    void clearLocked();
    std::mutex mutex;
    bool statusShown = false;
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
