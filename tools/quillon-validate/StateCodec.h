#pragma once

#include "Host.h"

#include <map>
#include <optional>

// The plug-in's own state bytes inside what each format's host saves: for VST3 the component
// blob of the framework's XML (less the wrapper's private trailer), for LV2 the base64 string
// property in the saved Turtle text.
std::optional<juce::MemoryBlock> pluginStateFromHostState(Format format, const juce::MemoryBlock& hostState);

// A host state like the template, with the plug-in's bytes replaced.
std::optional<juce::MemoryBlock> hostStateWithPluginState(Format format,
                                                          const juce::MemoryBlock& templateState,
                                                          const juce::MemoryBlock& pluginState);

// The plug-in's saved tree: "ECRoot" with "isB", the live slot and, when there is one, the other.
juce::ValueTree readPluginTree(const juce::MemoryBlock& pluginState);
juce::MemoryBlock writePluginTree(const juce::ValueTree& tree);

// A slot tree's parameter values by ID, and a copy of it with some of them replaced.
std::map<juce::String, float> slotValues(const juce::ValueTree& slot);
juce::ValueTree withValues(const juce::ValueTree& slot, const std::map<juce::String, float>& values);
