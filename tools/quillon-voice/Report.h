#pragma once

#include "Render.h"

#include <vector>

// A few lines per file for people.
juce::String textReport(const FileReport& report);

// Every file's report as one JSON document; numbers that do not exist (silence) are null.
juce::String jsonReport(const std::vector<FileReport>& reports, const juce::String& version);
