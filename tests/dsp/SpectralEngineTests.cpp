/*
 * Checks VoiceEngine, which processes a juce::AudioBuffer in place given echo and noise amounts,
 * together with the gain formulas in SpectralGainRules. The runEngine helper generates each block
 * from signals::voiceLike by absolute sample index, processes it and copies it into one output
 * buffer, so every block size sees the same input. The cases cover delayed reconstruction at zero
 * amounts, bit-identical output and bandReduction readouts across block sizes, the gain rules as a
 * table, the noise floor climbing to a steady tone, and bandReduction surviving a new prepare.
 */
#include "TestSignals.h"
#include "dsp/SpectralGainRules.h"
#include "dsp/VoiceEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
juce::AudioBuffer<float> runEngine(VoiceEngine& engine, int numSamples, int blockSize, float echo,
                                   float noise)
{
    // The output always has two channels, so the engine passed in must be prepared for two.
    juce::AudioBuffer<float> output(2, numSamples);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int len = std::min(blockSize, numSamples - start);
        juce::AudioBuffer<float> block(2, len);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < len; ++i)
                block.setSample(c, i, signals::voiceLike(c, start + i));
        engine.process(block, echo, noise);
        for (int c = 0; c < 2; ++c)
            output.copyFrom(c, start, block, c, 0, len);
    }
    return output;
}
} // namespace

TEST(SpectralEngine, AtZeroAmountsReconstructsTheInputDelayed)
{
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(48000.0, 2);
    const auto output = runEngine(*engine, 20000, 512, 0.0f, 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = VoiceEngine::latency; i < 20000; ++i)
            ASSERT_NEAR(output.getSample(c, i), signals::voiceLike(c, i - VoiceEngine::latency), 2.0e-6f)
                << i;
    for (int i = 0; i < VoiceEngine::latency; ++i)
        ASSERT_NEAR(output.getSample(0, i), 0.0f, 1.0e-6f);
}

TEST(SpectralEngine, OutputDoesNotDependOnTheHostBlockSize)
{
    auto first = std::make_unique<VoiceEngine>();
    first->prepare(48000.0, 2);
    const auto expected = runEngine(*first, 30000, 4096, 0.7f, 0.6f);
    for (int blockSize : {1, 64, 256, 1000})
    {
        auto engine = std::make_unique<VoiceEngine>();
        engine->prepare(48000.0, 2);
        const auto output = runEngine(*engine, 30000, blockSize, 0.7f, 0.6f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 30000; ++i)
                ASSERT_EQ(output.getSample(c, i), expected.getSample(c, i)) << blockSize << ' ' << i;
        // bandReduction is also read as part of the result: its atomics must hold the same values
        // after any block size.
        for (int band = 0; band < VoiceEngine::numBands; ++band)
            EXPECT_EQ(engine->bandReduction[(size_t)band].load(), first->bandReduction[(size_t)band].load());
    }
}

TEST(SpectralEngine, GainRules)
{
    struct Case
    {
        const char* what;
        float echo, noise, tail, magnitude, reference, expected;
        bool isNoise;
    };
    // The floor gain 0.0631 is about -24 dB and echo's lowest gain 0.031623 is -30 dB; an echo
    // ratio of 0.5 shaped to 0.125 is 0.5 cubed, and 0.50119 is -6 dB.
    const Case cases[] = {
        {"noise: at the floor gets the floor gain", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0631f, true},
        {"noise: under the floor gets the floor gain", 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0631f, true},
        {"noise: four times the floor", 0.0f, 1.0f, 0.0f, 4.0f, 1.0f, 0.25f, true},
        {"noise: at or below 0.001 is off", 0.0f, 0.001f, 0.0f, 1.0f, 1.0f, 1.0f, true},
        {"echo: at the peak passes", 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, false},
        {"echo: half the peak, cubed", 1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.125f, false},
        {"echo: a third of the tail adds -6 dB", 1.0f, 0.0f, 1.0f / 3.0f, 1.0f, 1.0f, 0.50119f, false},
        {"echo: never below -30 dB", 1.0f, 0.0f, 1.0f, 0.01f, 1.0f, 0.031623f, false},
        {"echo: at or below 0.001 is off", 0.001f, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const SpectralGainRules rules(c.echo, c.noise, c.tail);
        // The echo ratio is raised to the rules' echoExponent before echoGain; noise cases go
        // straight to noiseGain with the raw magnitude and reference.
        const float shaped =
            std::pow(SpectralGainRules::echoRatio(c.magnitude, c.reference), rules.echoExponent);
        const float gain = c.isNoise ? rules.noiseGain(c.magnitude, c.reference) : rules.echoGain(shaped);
        EXPECT_NEAR(gain, c.expected, 1e-4f);
    }
    // tail of 0.4 against 1 gives a third, which the table above turns into -6 dB, while 0.7 gives
    // no tail at all.
    EXPECT_NEAR(SpectralGainRules::tail(0.4f, 1.0f), 1.0f / 3.0f, 1e-5f);
    EXPECT_EQ(SpectralGainRules::tail(0.7f, 1.0f), 0.0f);
}

// A steady tone is taken for noise once the floor estimate has climbed to it at 4.5 dB/s.
TEST(SpectralEngine, SteadyToneIsTreatedAsNoiseOnceTheFloorReachesIt)
{
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(48000.0, 1);
    const int seconds = 20;
    juce::AudioBuffer<float> buffer(1, 48000);
    float firstSecond = 0.0f, lastSecond = 0.0f;
    for (int s = 0; s < seconds; ++s)
    {
        // The sine is generated from the absolute sample index, so its phase continues across the
        // refilled one-second buffers.
        for (int i = 0; i < 48000; ++i)
            buffer.setSample(0, i, signals::sine(1500.0, 48000.0, s * 48000 + i, 0.5f));
        engine->process(buffer, 0.0f, 1.0f);
        // The RMS is taken over the second half of each second, and 20 s at 4.5 dB/s leaves room
        // for 90 dB of climb; the last second must be at least 20 dB below the first.
        const float level = buffer.getRMSLevel(0, 24000, 24000);
        if (s == 0)
            firstSecond = level;
        lastSecond = level;
    }
    // The frequency smoothing shares the tone's side bins with their silent neighbours: under 1 dB.
    EXPECT_GT(firstSecond, 0.89f * 0.5f / std::sqrt(2.0f));
    EXPECT_LT(lastSecond, firstSecond * 0.1f);
}

TEST(SpectralEngine, BandReductionKeepsItsValuesThroughPrepare)
{
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(48000.0, 2);
    runEngine(*engine, 20000, 512, 1.0f, 1.0f);
    const float before = engine->bandReduction[5].load();
    // Full echo and noise on the voice-like signal must leave band 5 with a reduction above zero,
    // so that the equality after the second prepare says something.
    EXPECT_GT(before, 0.0f);
    engine->prepare(44100.0, 2);
    EXPECT_EQ(engine->bandReduction[5].load(), before);
}
