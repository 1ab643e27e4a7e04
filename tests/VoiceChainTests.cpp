/*
 * Checks the processor's full voice chain by rendering it through ProcessorFixture and comparing
 * the result with a plain reference rendering, known impulses and constants. apply copies a
 * reference::Settings into the matching parameters, so both sides run the same settings. Further
 * tests pin the latency, the tanh output stage, the replacement of non-finite input by silence,
 * and sane output at sample rates from 8 kHz to 384 kHz.
 */
#include "ProcessorFixture.h"
#include "TestSignals.h"
#include "reference/ReferenceChain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "compat/FrameworkCompat.h"

namespace
{
float dB(double gain)
{
    // A gain of 0 gives minus infinity.
    return (float)(20.0 * std::log10(gain));
}

void apply(ProcessorFixture& fixture, const reference::Settings& s)
{
    fixture.set("echo", s.echo);
    fixture.set("noise", s.noise);
    fixture.set("clarity", s.clarity);
    fixture.set("deess", s.deess);
    fixture.set("punch", s.punch);
    fixture.set("out", s.outDb);
    // The leveler switch maps true to 1 and false to 0.
    fixture.set("leveler", s.leveler ? 1.0f : 0.0f);
}
} // namespace

// The whole chain matches a plain rendering of its formulas for any host block size (the post
// chain's 32-sample grid restarts with every host block, in both).
TEST(VoiceChain, MatchesTheReferenceFormulas)
{
    const reference::Settings settings{50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 2.0f, true};
    const int total = 48000;
    for (int channels : {1, 2})
        for (int blockSize : {1, 100, 256, 4096})
        {
            SCOPED_TRACE(testing::Message() << channels << " channel(s), blocks of " << blockSize);
            reference::Chain chain(48000.0, channels);
            std::vector<std::vector<float>> expected((size_t)channels, std::vector<float>((size_t)total));
            // The last block may be shorter: blocks of 4096 give 11 full blocks and a final one of
            // 2944 samples, and blocks of 256 give 187 full blocks and one of 128.
            for (int start = 0; start < total; start += blockSize)
            {
                const int len = std::min(blockSize, total - start);
                std::vector<std::vector<float>> block((size_t)channels, std::vector<float>((size_t)len));
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < len; ++i)
                        block[(size_t)c][(size_t)i] = signals::voiceLike(c, start + i);
                chain.processBlock(block, settings);
                for (int c = 0; c < channels; ++c)
                    std::copy(block[(size_t)c].begin(), block[(size_t)c].end(),
                              expected[(size_t)c].begin() + start);
            }

            ProcessorFixture fixture(48000.0, channels);
            apply(fixture, settings);
            // Prepares again with the case's block size, then renders the same input in the same
            // block sizes as the reference.
            fixture.processor->prepareToPlay(48000.0, blockSize);
            const auto output = fixture.run(channels, total, blockSize,
                                            [](int c, int i) { return signals::voiceLike(c, i); });

            float worst = 0.0f;
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < total; ++i)
                    worst =
                        std::max(worst, std::abs(output.getSample(c, i) - expected[(size_t)c][(size_t)i]));
            EXPECT_LT(worst, 2.0e-4f);
            // The meters after the last block must match the reference's final de-esser,
            // compressor and leveler values.
            EXPECT_NEAR(fixture.processor->deEssReduction.load(), chain.deEss, 1e-3);
            EXPECT_NEAR(fixture.processor->compReduction.load(), chain.comp, 1e-3);
            EXPECT_NEAR(fixture.processor->levelerGain.load(), chain.lev, 1e-3);
        }
}

TEST(VoiceChain, ImpulseComesOutAfterTheReportedLatencyThroughTheLimiter)
{
    ProcessorFixture fixture;
    const auto output = fixture.run(2, 4096, 512, [](int, int i) { return i == 100 ? 0.01f : 0.0f; });
    // The 0.01 impulse at sample 100 must show up only at 1124, 1024 samples later, as tanh(0.01);
    // every other sample stays within 1e-6 of zero.
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR(output.getSample(0, i), i == 1124 ? std::tanh(0.01f) : 0.0f, 1.0e-6f) << i;
}

TEST(VoiceChain, WithEverythingOffTheOutputIsTanhOfTheInput)
{
    for (float level : {0.5f, 1.0f})
    {
        ProcessorFixture fixture;
        const auto output = fixture.run(2, 8192, 512, [level](int, int) { return level; });
        // Sample 8000 lies well past the latency, so the output has reached its steady value.
        EXPECT_NEAR(output.getSample(0, 8000), std::tanh(level), 1.0e-5f);
        // Channel 1 is checked against tanh(0.5) and tanh(1), written out to four places.
        EXPECT_NEAR(output.getSample(1, 8000), compat::exactlyEqual(level, 0.5f) ? 0.4621f : 0.7616f,
                    1.0e-4f);
    }
}

TEST(VoiceChain, NonFiniteInputIsReplacedBySilence)
{
    ProcessorFixture poisoned, clean;
    for (auto* f : {&poisoned, &clean})
    {
        f->set("echo", 50.0f);
        f->set("noise", 50.0f);
        f->set("clarity", 50.0f);
        f->set("deess", 50.0f);
        f->set("punch", 50.0f);
        f->set("leveler", 1.0f);
    }
    const auto bad = [](int c, int i) -> float
    {
        // Samples 9600 to 10111, 512 in all, straddle two host blocks of 512, since 9600 is 18 x
        // 512 + 384.
        if (i >= 9600 && i < 10112)
            return (i + c) % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                    : ((i % 2) ? std::numeric_limits<float>::infinity()
                                               : -std::numeric_limits<float>::infinity());
        return signals::voiceLike(c, i);
    };
    const auto zeroed = [](int c, int i) { return i >= 9600 && i < 10112 ? 0.0f : signals::voiceLike(c, i); };
    const auto a = poisoned.run(2, 48000, 512, bad);
    const auto b = clean.run(2, 48000, 512, zeroed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
        {
            ASSERT_TRUE(std::isfinite(a.getSample(c, i)));
            // Bit-exact equality with the zeroed run shows that the bad samples are replaced by
            // zero before any filter or meter state sees them.
            ASSERT_EQ(a.getSample(c, i), b.getSample(c, i));
        }
}

TEST(VoiceChain, StaysFiniteAndSensibleAtEveryRate)
{
    for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    {
        SCOPED_TRACE(rate);
        ProcessorFixture fixture(rate);
        apply(fixture, {50.0f, 50.0f, 100.0f, 100.0f, 50.0f, 0.0f, true});
        // Two seconds of input at each rate; the level is measured over the second half.
        const int n = (int)rate * 2;
        const auto output =
            fixture.run(2, n, 480, [rate](int c, int i) { return signals::voiceLike(c, i, rate); });
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(std::isfinite(output.getSample(0, i)) && std::abs(output.getSample(0, i)) < 1.0f);
        const float level = dB(output.getRMSLevel(0, n / 2, n / 2));
        EXPECT_GT(level, -40.0f);
        EXPECT_LT(level, -3.0f);
    }
}
