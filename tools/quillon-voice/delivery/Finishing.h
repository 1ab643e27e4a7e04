#pragma once

#include "audio/OutputFile.h"
#include "delivery/Loudness.h"
#include "delivery/Resampler.h"

#include "dsp/PauseExpander.h"
#include "dsp/TruePeakLimiter.h"

#include <memory>
#include <optional>

// What follows the chain when a file is delivered at a loudness or another rate: a gain, the change
// of rate, a true-peak limiter (its delay compensated), then the writer and a meter of what is
// written. Every frame in gives one frame out at the output rate.
class Finishing
{
public:
    struct Settings
    {
        double gainDb = 0.0;
        std::optional<double> ceilingDbtp; // no limiter without it
        double maxLimitingDb = 6.0;
        std::optional<PauseExpander::Settings> expansion; // after the gain: quieter pauses
    };

    Finishing(int channels, double inputRate, double outputRate, const Settings& settings, OutputFile& output,
              LoudnessMeter* meter);

    void push(juce::AudioBuffer<float>& buffer, int numFrames); // the buffer's contents are changed
    void finish();

    double limitingDb() const { return limiter ? limiter->maxReductionDb() : 0.0; }
    double expansionDb() const { return expander ? expander->deepestCutDb() : 0.0; }

private:
    void limitAndWrite(juce::AudioBuffer<float>& buffer, int numFrames);
    void write(const juce::AudioBuffer<float>& buffer, int start, int numFrames);

    int channels;
    float gain;
    std::unique_ptr<Resampler> resampler;
    std::unique_ptr<PauseExpander> expander;
    std::unique_ptr<TruePeakLimiter> limiter;
    OutputFile& output;
    LoudnessMeter* meter; // none when the written file is measured instead
    juce::AudioBuffer<float> resampled;
    juce::int64 limiterDelayLeft = 0; // limiter output still to drop
    juce::int64 framesIn = 0;         // frames given to the limiter
    juce::int64 framesOut = 0;
};
