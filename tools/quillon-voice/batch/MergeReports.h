#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Batch reports (--json), from several runs or the parts of one batch, merged into one report of the
// same form with new totals. A text may hold several reports one after another, as `cat` joins them.
// An input reported more than once keeps its last report.
struct MergedReport
{
    juce::String json;
    juce::var totals;           // as in the report
    juce::StringArray problems; // missing parts of a batch, inputs reported twice
};

struct ReportText
{
    juce::String name; // where it came from, for messages
    juce::String text;
};

// Throws Failure, naming the text, for one that is not a batch report.
MergedReport mergeReports(const std::vector<ReportText>& texts, const juce::String& version);
