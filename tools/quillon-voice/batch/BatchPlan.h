#pragma once

#include "batch/Shard.h"
#include "render/Render.h"

#include <optional>
#include <vector>

// What the command line says about the jobs: the inputs, where their outputs go, and the part of
// the batch this run makes.
struct BatchRequest
{
    juce::StringArray inputs;
    juce::String output;        // -o: the one output file; "-" for standard output
    juce::String outDir;        // --out-dir: a folder for many outputs
    juce::String format;        // --format: output extension for --out-dir and -o -, without the dot
    std::optional<int> bits;    // --bits: 16, 24 or 32 (float)
    std::optional<int> rate;    // --rate
    Encoding encoding;          // --bitrate, --quality
    bool analyze = false;       // --analyze: the inputs are measured, nothing is written
    juce::String picture;       // --picture
    std::optional<Shard> shard; // --shard K/N
    bool keepFolders = false;   // --keep-folders: the inputs' folders mirrored under --out-dir
    juce::String base;          // --base: what they are mirrored relative to (default: here)
};

// The jobs of a batch: each input with its output. Every input of the whole list is checked for
// outputs that two inputs would both write, then only those of --shard are kept. Throws UsageError
// for a batch that cannot be written as asked, and Failure for an output folder that cannot be made.
std::vector<RenderJob> planJobs(const BatchRequest& options);
