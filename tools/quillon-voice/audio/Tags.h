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

// How a format stores its text: UTF-8, or (MP3's ID3 tags as libsndfile has LAME write them)
// ISO-8859-1 with a year of four digits.
enum class TagText
{
    utf8,
    id3Latin1
};

// Writes what the output format keeps; `keptKeys` names those keys. Call before any audio. What
// the format cannot hold as given is told in `notes`.
void writeTags(SNDFILE* file, const Tags& tags, const juce::StringArray& keptKeys, bool keepsBroadcast,
               TagText text, juce::StringArray& notes);

// A broadcast chunk's time reference (samples since midnight) moved to another sample rate.
void rescaleTimeReference(SF_BROADCAST_INFO& info, double fromRate, double toRate);
