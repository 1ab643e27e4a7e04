#pragma once

#include "program/Options.h"
#include "render/Render.h"

#include <juce_core/juce_core.h>

// The processor's settings from --state, --preset and the parameter options, in that order, as a
// state block in the plug-in's own format: what --save-state writes and what every worker loads.
// Throws Failure for a state file that is missing or damaged.
juce::MemoryBlock buildSettings(const Options& options);

// Reads a state file saved by the plug-in or by --save-state. Throws Failure.
juce::MemoryBlock readStateFile(const juce::File& file);

// One line per factory preset: its name and what it sets.
juce::String describePresets();

// What every file's render reads, from the command line and the settings block.
RenderOptions renderOptionsFor(const Options& options, const juce::MemoryBlock& settings,
                               const juce::String& version);
