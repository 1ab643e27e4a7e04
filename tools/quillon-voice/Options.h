#pragma once

#include "Delivery.h"
#include "Shard.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <stdexcept>

// What the command line asks for, checked for consistency but not against the file system.
struct Options
{
    juce::StringArray inputs;
    juce::String output;     // -o: the one output file; "-" for standard output
    juce::String outDir;     // --out-dir: a folder for many outputs
    juce::String format;     // --format: output extension for --out-dir and -o -, without the dot
    std::optional<int> bits; // --bits: 16, 24 or 32 (float)
    std::optional<int> rate; // --rate
    std::optional<DeliveryTarget> delivery;    // --target, --loudness, --true-peak, --max-limiting
    std::map<juce::String, juce::String> tags; // --tag
    juce::StringArray warnings;                // what was given but is ignored
    bool analyze = false;
    juce::String preset;    // --preset: a factory preset's name, as given
    int presetIndex = -1;   // its index in the factory table
    juce::String stateFile; // --state
    juce::String saveState; // --save-state
    juce::String picture;   // --picture
    // Parameter values from their own options, in the parameters' plain units.
    juce::Array<std::pair<juce::String, float>> parameters;
    int jobs = 0;                 // 0: one per core
    juce::StringArray inputLists; // --inputs: files of input paths, one a line; "-" for standard input
    std::optional<Shard> shard;   // --shard K/N
    bool keepFolders = false;     // --keep-folders: the inputs' folders mirrored under --out-dir
    juce::String base;            // --base: what they are mirrored relative to (default: here)
    bool skipExisting = false;    // --skip-existing
    bool mergeReports = false;    // --merge-reports: the inputs are JSON reports to merge
    bool json = false;
    bool quiet = false;
    bool force = false;
    bool help = false;
    bool version = false;
    bool listPresets = false;
};

// A command line that cannot be carried out; the message is for the user.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Parses argv (without the program name). Throws UsageError.
Options parseOptions(const juce::StringArray& args);

// The text of --help, from help.txt (which the man page is also made from).
extern const char* const helpText;
