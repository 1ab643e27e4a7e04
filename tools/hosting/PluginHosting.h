#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What the plug-in itself answers to a VST3 host's latency query, beneath the framework's cached
// value; -1 for a plug-in of another format.
int vst3PluginLatency(juce::AudioPluginInstance& plugin);

// Runs the whole buffer through the plug-in in blocks of at most blockSize samples, in place.
void processInBlocks(juce::AudioProcessor& plugin, juce::AudioBuffer<float>& audio, int blockSize);
