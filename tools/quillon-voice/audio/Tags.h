#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <map>
#include <optional>

// A file's descriptive fields: the text tags that audio formats share, and a WAV's broadcast
// extension chunk.
struct Tags
{
    std::map<juce::String, juce::String> text; // by key: "title", "artist", ...
    std::optional<SF_BROADCAST_INFO> broadcast;
};

// The keys, in the order they are listed.
const juce::StringArray& tagKeys();

Tags readTags(SNDFILE* file);

// Writes what the output format keeps; `keptKeys` names those keys. Call before any audio.
void writeTags(SNDFILE* file, const Tags& tags, const juce::StringArray& keptKeys, bool keepsBroadcast);

// A broadcast chunk's time reference (samples since midnight) moved to another sample rate.
void rescaleTimeReference(SF_BROADCAST_INFO& info, double fromRate, double toRate);
