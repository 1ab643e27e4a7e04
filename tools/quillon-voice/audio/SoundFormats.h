#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// How samples are stored: a whole number of bits, or 32-bit floating point.
struct SampleDepth
{
    int bits = 0; // 0 for lossy formats
    bool isFloat = false;

    bool operator==(const SampleDepth& other) const { return bits == other.bits && isFloat == other.isFloat; }
    juce::String describe() const; // "24-bit", "32-bit float"
};

// An output format the renderer writes, named by its file extension.
struct SoundFormat
{
    const char* extension;
    const char* name;       // as reports show it
    int majorFormat;        // libsndfile's SF_FORMAT_*
    bool lossy;             // encoded with a perceptual codec: no depth, checked after decoding
    bool pipeable;          // can be written to standard output
    juce::Array<int> rates; // the sample rates it holds; empty: any
    const char* keptTags;   // the tag keys it holds, space-separated
    bool keepsBroadcast;    // holds a broadcast extension chunk

    // The depths --bits can choose; empty for lossy formats.
    juce::Array<SampleDepth> depths() const;
    // libsndfile's format word for this depth.
    int sndfileFormat(SampleDepth depth) const;
    juce::StringArray tags() const;
    // The rate to write for an input at `inputRate` (the next rate up that the format holds).
    int rateFor(int inputRate) const;
};

const SoundFormat* findFormat(const juce::String& extension);

// The extensions the renderer writes, in the order the help lists them.
juce::StringArray writableExtensions();
juce::String pipeableExtensions(); // "wav, flac, ogg, opus or mp3"

// The depth --bits N asks for: 32 is floating point.
SampleDepth depthForBits(int bits);
