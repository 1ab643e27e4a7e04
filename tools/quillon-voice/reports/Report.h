#pragma once

#include "reports/FileReport.h"

#include <vector>

// A few lines per file for people.
juce::String textReport(const FileReport& report);

// One file's report as a JSON object; numbers that do not exist (silence) are null.
juce::var jsonFileReport(const FileReport& report);

// The totals of a batch from its files' JSON reports: files, failures, skipped, missed targets,
// and the seconds and hours of audio of the files that were processed.
juce::var batchTotals(const juce::Array<juce::var>& files);

// Every file's report as one JSON document, with the batch's totals and, for a part of a batch,
// its partObject() as "shard" (void: none).
juce::String jsonReport(const std::vector<FileReport>& reports, const juce::String& version,
                        const juce::var& shard);
