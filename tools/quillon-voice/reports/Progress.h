#pragma once

#include "reports/Console.h"
#include "reports/FileReport.h"
#include "reports/ProgressLine.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The progress line (ProgressLine) on the terminal, redrawn a few times a second.
class ProgressDisplay
{
public:
    ProgressDisplay(Console& console, const std::deque<FileProgress>& files, const juce::StringArray& names);
    ~ProgressDisplay();

    // True when standard error is a terminal.
    static bool available();

private:
    void run();
    static int terminalWidth();

    Console& console;
    const std::deque<FileProgress>& files;
    ProgressLine text; // only the drawing thread uses it
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    double startMs;
    std::thread thread;
};
