#pragma once

#include <juce_core/juce_core.h>

// The paths in an input list, one a line ("-": standard input), as given: empty lines are skipped and
// a line's final carriage return is dropped. Throws Failure when the list cannot be read, and
// UsageError for a line "-" (standard input cannot be one of many inputs).
juce::StringArray readInputList(const juce::String& listName);
