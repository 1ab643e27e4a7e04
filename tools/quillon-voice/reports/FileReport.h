#pragma once

#include "audio/SoundFormats.h"
#include "delivery/Delivery.h"
#include "delivery/Loudness.h"

#include <atomic>
#include <optional>

// How far a file has got, read by the progress display while a worker writes it: `done` of
// `total` frames of work (0 while unknown), at `sampleRate`. A delivery's second pass, much the
// quicker, counts a quarter of a frame per frame.
constexpr int secondPassShare = 4;

// The work of a file of `frames` frames: its pass through the chain, and a share for each quicker
// pass, the one that learns its noise first and the one that delivers it after.
inline juce::int64 workOf(juce::int64 frames, bool learning, bool delivering)
{
    return frames + (learning ? frames / secondPassShare : 0) + (delivering ? frames / secondPassShare : 0);
}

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
    std::optional<float> denoise; // the noise remover's amount, when it ran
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
