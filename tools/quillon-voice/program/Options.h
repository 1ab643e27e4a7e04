#pragma once

#include "batch/BatchPlan.h"
#include "delivery/Delivery.h"
#include "files/Failure.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

// What the command line asks for, checked for consistency but not against the file system.
struct Options : BatchRequest
{
    std::optional<DeliveryTarget> delivery;    // --target, --loudness, --true-peak, --max-limiting
    std::optional<float> denoise;              // --denoise[=AMOUNT]: the noise remover's amount, 0..1
    std::map<juce::String, juce::String> tags; // --tag
    juce::StringArray warnings;                // what was given but is ignored
    juce::String preset;                       // --preset: a factory preset's name, as given
    int presetIndex = -1;                      // its index in the factory table
    juce::String stateFile;                    // --state
    juce::String saveState;                    // --save-state
    // Parameter values from their own options, in the parameters' plain units.
    juce::Array<std::pair<juce::String, float>> parameters;
    int jobs = 0;                 // 0: one per core
    juce::StringArray inputLists; // --inputs: files of input paths, one a line; "-" for standard input
    bool skipExisting = false;    // --skip-existing
    bool mergeReports = false;    // --merge-reports: the inputs are JSON reports to merge
    bool json = false;
    bool quiet = false;
    bool force = false;
    bool help = false;
    bool version = false;
    bool listPresets = false;
};

// Parses argv (without the program name). Throws UsageError.
Options parseOptions(const juce::StringArray& args);

// The text of --help, from help.txt (which the man page is also made from).
extern const char* const helpText;
