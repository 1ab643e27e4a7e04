#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <map>
#include <optional>
#include <vector>

// An attached picture, such as cover art.
struct TagPicture
{
    int type = 3; // as ID3 and FLAC number them: 3 is the front cover
    juce::String mimeType;
    juce::String description;
    juce::MemoryBlock data;
};

// A file's descriptive fields: the text tags that audio formats share, its pictures, and a WAV's
// broadcast extension chunk.
struct Tags
{
    std::map<juce::String, juce::String> text; // by key: "title", "artist", ...
    std::vector<TagPicture> pictures;
    std::optional<SF_BROADCAST_INFO> broadcast;
};

// The keys, in the order they are listed.
const juce::StringArray& tagKeys();

Tags readTags(SNDFILE* file);

// Writes the text keys named in `keys` and, if `withBroadcast`, the broadcast chunk. Call before
// any audio.
void writeTags(SNDFILE* file, const Tags& tags, const juce::StringArray& keys, bool withBroadcast);

// A broadcast chunk's time reference (samples since midnight) moved to another sample rate.
void rescaleTimeReference(SF_BROADCAST_INFO& info, double fromRate, double toRate);
