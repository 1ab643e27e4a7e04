#pragma once

#include "reports/FileReport.h"

#include <deque>

// The text of the progress line: files done, a bar, the speed as a multiple of real time, the time
// left and each running file's percentage, or for an input of unknown length (a pipe) the audio
// time read. The bar and the time left only move forward, though a batch's work grows as files
// reveal their length.
class ProgressLine
{
public:
    explicit ProgressLine(juce::StringArray fileNames) : names(std::move(fileNames)) {}

    // The line after `elapsed` seconds, cut to `width` characters.
    juce::String next(const std::deque<FileProgress>& files, double elapsed, int width);

private:
    juce::StringArray names;
    double shownFraction = 0.0;
};
