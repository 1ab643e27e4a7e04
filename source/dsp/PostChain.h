#pragma once

#include "dsp/ClarityEqualiser.h"
#include "dsp/Compressor.h"
#include "dsp/DeEsser.h"
#include "dsp/Leveler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include "compat/FrameworkCompat.h"

// The settings of one block, read once by the caller. Amounts are fractions (0..1).
struct PostChainSettings
{
    float clarity = 0.0f;
    float deess = 0.0f;
    float punch = 0.0f;
    bool leveler = false;
    float outDb = 0.0f;
};

// What the stages did in the last sub-block: positive dB of reduction, and the leveler's signed gain.
struct PostChainReadings
{
    float deEssReduction = 0.0f;
    float compReduction = 0.0f;
    float levelerGain = 0.0f;
};

// After the spectral cleanup: the clarity equaliser, the de-esser, the compressor with its make-up
// gain, the leveler, the output trim and the safety limiter. Measures and updates its gains every 32
// samples; filters, envelopes and gain computers in double precision.
class PostChain
{
public:
    static constexpr int subBlockSize = 32;

    // Sets the rate and starts every stage afresh, the output trim at outDb without a ramp.
    void prepare(double sampleRate, float outDb) noexcept;
    // Clears the filters' states only; envelopes and gains carry on.
    void clearFilters() noexcept;

    // Processes the first min(numChannels, 2) channels in place.
    void process(juce::AudioBuffer<float>& buffer, int numChannels,
                 const PostChainSettings& settings) noexcept;

    const PostChainReadings& readings() const noexcept { return lastReadings; }
    using TrimRamp = compat::SmoothedValue<juce::ValueSmoothingTypes::Linear>;
    const TrimRamp& outputTrim() const noexcept { return outGain; }

    ClarityEqualiser clarity;
    DeEsser deEsser;
    Compressor compressor;
    Leveler leveler;

private:
    TrimRamp outGain;
    double sampleRate = 44100.0;
    PostChainReadings lastReadings;
};
