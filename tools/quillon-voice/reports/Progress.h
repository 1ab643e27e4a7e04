#pragma once

#include "reports/Console.h"
#include "reports/FileReport.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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
