#pragma once

#include "audio/Headers.h"
#include "audio/SoundFormats.h"
#include "audio/Tags.h"

// What libsndfile cannot read or write in tags, through TagLib: pictures, the fields it misses
// (FLAC's DESCRIPTION, MP3's comment, a WAV's IPRT track number), MP3's ID3v2 tags in UTF-8, and
// the software field as given (libsndfile adds its own name to it).

// Adds to `tags` the pictures of the file at `path` and the text fields that libsndfile left out.
void addFileTags(const juce::File& path, Kind kind, Tags& tags);

// Completes the tags of a written file of `format` (its audio and libsndfile's tags complete).
// What the format cannot hold is told in `notes`. Throws Failure when the file cannot be written.
void finishFileTags(const juce::File& written, const SoundFormat& format, const Tags& tags,
                    juce::StringArray& notes);

// For output that cannot be finished (streamed into a pipe): what its tags lack, in `notes`.
void noteUnfinishedTags(const SoundFormat& format, const Tags& tags, juce::StringArray& notes);
