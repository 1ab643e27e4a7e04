#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// What the first bytes of an input tell before libsndfile opens it: its kind, and where its
// samples start and how many bytes of them its header promises.
enum class Kind
{
    unknown,
    wav,
    rf64,
    au,
    ogg,
    mp3,
    flac,
    aiff,
    caf,
    w64,
    mp4
};

Kind sniff(const juce::MemoryBlock& head);

struct DataChunk
{
    juce::int64 offset = -1; // -1: the head does not hold the header, or the kind records no size
    juce::int64 size = 0;    // as the header gives it (a RIFF WAV's 0 or 0xFFFFFFFF: not known)
    size_t sizeField = 0;    // a RIFF WAV's: where its size is written in the head
};

// The sample data of a RIFF WAV, an RF64, a W64, an AIFF or a CAF, if the head holds its header.
DataChunk findDataChunk(const juce::MemoryBlock& head, Kind kind);

// An MP3 whose first frame is a Xing or Info header, which counts the stream's frames.
bool countsItsFrames(const juce::MemoryBlock& head);
