#pragma once

#include "Delivery.h"
#include "Loudness.h"
#include "RenderBlock.h"
#include "SoundFormats.h"

#include "processor/PluginProcessor.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>

struct RenderJob
{
    juce::String inputName; // as the user gave it; "-" is standard input
    juce::File input;
    juce::File output; // none for standard output or --analyze
    bool toStandardOutput = false;
    juce::File picture;      // none when not asked for
    bool makeFolder = false; // the output's folder may not exist yet
};

struct RenderOptions
{
    std::optional<int> bits;
    const SoundFormat* format = nullptr; // for standard output; files are named by their extension
    std::optional<int> rate;
    std::optional<DeliveryTarget> delivery;
    std::map<juce::String, juce::String> tags; // --tag: added or replacing the input's
    bool analyzeOnly = false;
    juce::StringArray notes; // for every report: what the command line asked for that is ignored
    bool force = false;
    juce::String settingsName;   // for the picture: the preset, or "custom settings"
    bool analysisThread = false; // measure on a thread of its own (when cores are to spare)
    bool skipExisting = false;   // outputs that an earlier run made complete are left alone
    juce::String runKey;         // what makes an output: settings, options and version
};

// How far a file has got, read by the progress display while a worker writes it: `done` of
// `total` frames of work (0 while unknown), at `sampleRate`. A delivery's second pass, much the
// quicker, counts a quarter of a frame per frame.
constexpr int secondPassShare = 4;

struct FileProgress
{
    std::atomic<juce::int64> done{0};
    std::atomic<juce::int64> total{0};
    std::atomic<double> sampleRate{0.0};
    std::atomic<int> stage{0}; // 0 waiting, 1 running, 2 finished
};

// Whether a file's JSON report tells of a delivery target that was missed.
inline bool reportsMissedTarget(const juce::var& fileReport)
{
    return fileReport["delivery"].isObject() && !(bool)fileReport["delivery"]["met"];
}

struct FileReport
{
    juce::String input;
    juce::String output;
    juce::String picture;
    bool ok = false;
    juce::String error;
    bool analyzed = false; // --analyze: the input only
    double seconds = 0.0;
    double sampleRate = 0.0;
    double outputRate = 0.0;
    int channels = 0;
    juce::String inputFormat;
    juce::String format;
    SampleDepth depth;
    Levels before{};
    Levels after{};
    std::optional<DeliveryResult> delivery;
    juce::StringArray notes;           // what the user should know: dropped tags, a lost header
    juce::int64 outOfRangeSamples = 0; // input samples rendered as silence (not finite, or beyond +60 dBFS)
    bool skipped = false;              // the output was complete already
    juce::var earlier;                 // then: the JSON report of the run that made it

    bool missedTarget() const
    {
        if (skipped)
            return reportsMissedTarget(earlier);
        return ok && delivery && !delivery->met();
    }
};

// Renders files one after another with its own processor, loaded with the settings once.
class Renderer
{
public:
    explicit Renderer(const juce::MemoryBlock& settings);

    // Never throws: a failure is reported in the result, and leaves no output behind.
    FileReport render(const RenderJob& job, const RenderOptions& options, FileProgress& progress,
                      const std::atomic<bool>& cancel);

private:
    void renderOrThrow(const RenderJob& job, const RenderOptions& options, FileProgress& progress,
                       const std::atomic<bool>& cancel, FileReport& report);

    std::unique_ptr<QuillonVoiceProcessor> processor = std::make_unique<QuillonVoiceProcessor>();
};
