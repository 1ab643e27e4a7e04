#pragma once

#include "audio/Tags.h"

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <optional>

// A RIFF WAV whose header gives no sizes, as writers into pipes leave it. Read as a WAV, libsndfile
// would stop after 4 GiB of samples; so its header is read on its own, and its samples, from the
// data chunk on, as raw data to the stream's end.
struct StreamedWav
{
    SF_INFO info{}; // the WAV's format, channels and rate; its length unknown
    Tags tags;
    SF_INFO samples{}; // how to read the raw samples after the header
};

// The header ends where the samples start (`dataOffset`); `dataSizeField` is where the data
// chunk's size is written in it. None when the header cannot be read or its samples are coded in a
// way that raw reading does not know (ADPCM, GSM): those are read as a WAV.
std::optional<StreamedWav> readStreamedWavHeader(const juce::MemoryBlock& head, juce::int64 dataOffset,
                                                 size_t dataSizeField);
