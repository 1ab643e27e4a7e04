#pragma once

#include "audio/Encoding.h"
#include "audio/SoundFormats.h"
#include "delivery/Delivery.h"
#include "reports/FileReport.h"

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
    Encoding encoding;
    std::optional<DeliveryTarget> delivery;
    std::optional<float> denoise;              // the noise remover's amount, 0..1, before the processor
    std::map<juce::String, juce::String> tags; // --tag: added or replacing the input's
    bool analyzeOnly = false;
    juce::StringArray notes; // for every report: what the command line asked for that is ignored
    bool force = false;
    juce::String settingsName;   // for the picture: the preset, or "custom settings"
    bool analysisThread = false; // measure on a thread of its own (when cores are to spare)
    bool skipExisting = false;   // outputs that an earlier run made complete are left alone
    juce::String runKey;         // what makes an output: settings, options and version
};

// Whether a render passes over its processed audio a second time: to deliver it at a target, or
// to check a lossy output decoded (its encoder may add peaks that would clip).
inline bool passesTwice(bool toTarget, const SoundFormat* output)
{
    return toTarget || (output != nullptr && output->lossy);
}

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
