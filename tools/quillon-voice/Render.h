#pragma once

#include "Loudness.h"
#include "RenderBlock.h"

#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <optional>

struct RenderJob
{
    juce::String inputName; // as the user gave it
    juce::File input;
    juce::File output;
    juce::File picture; // none when not asked for
};

struct RenderOptions
{
    std::optional<int> bits;
    bool force = false;
    juce::String settingsName;   // for the picture: the preset, or "custom settings"
    bool analysisThread = false; // measure on a thread of its own (when cores are to spare)
};

// How far a file has got, read by the progress display while a worker writes it.
struct FileProgress
{
    std::atomic<juce::int64> done{0};
    std::atomic<juce::int64> total{0};
    std::atomic<double> sampleRate{0.0};
    std::atomic<int> stage{0}; // 0 waiting, 1 running, 2 finished
};

struct FileReport
{
    juce::String input;
    juce::String output;
    juce::String picture;
    bool ok = false;
    juce::String error;
    double seconds = 0.0;
    double sampleRate = 0.0;
    int channels = 0;
    int bits = 0;
    juce::String format;
    Levels before{};
    Levels after{};
    juce::int64 outOfRangeSamples = 0; // input samples rendered as silence (not finite, or beyond +60 dBFS)
};

// The bit depths an output extension can hold; empty for lossy formats.
juce::Array<int> bitDepthsFor(const juce::String& extension);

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
    juce::AudioFormatManager formats;
};
