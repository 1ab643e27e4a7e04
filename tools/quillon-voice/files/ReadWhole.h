#pragma once

#include <juce_core/juce_core.h>

// The whole content of a file named on the command line, or of standard input for "-". Throws
// Failure: "cannot read <what>: <cause>".
juce::MemoryBlock readWhole(const juce::String& name, const juce::String& what);
