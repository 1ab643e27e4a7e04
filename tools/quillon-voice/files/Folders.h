#pragma once

#include <juce_core/juce_core.h>

// Makes a folder and the folders above it; one that appears meanwhile (made by another process
// writing into the same tree) is fine. Throws Failure.
void makeFolders(const juce::File& folder);
