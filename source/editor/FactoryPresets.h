#pragma once

#include "processor/PluginProcessor.h"

#include <utility>
#include <vector>

// One built-in preset: the parameters it sets, in plain values of each parameter's own range.
struct PresetDef
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};

// The eight factory presets, built once on first use; the window and the command-line renderer
// share this one table.
const std::vector<PresetDef>& factoryPresets();

// Applies preset `index` to the processor's parameters, through the host-notifying path: every
// parameter back to its default first, then the preset's values. Records the choice as the state
// properties "presetIdx" and "presetName". Returns false, changing nothing, for an index outside the table.
bool applyFactoryPreset(QuillonVoiceProcessor& processor, int index);
