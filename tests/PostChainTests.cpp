/*
 * Tests the stages after the processor's main engine (clarity equaliser, de-esser, compressor,
 * leveler and output trim) in two ways: by evaluating the biquad coefficients the processor
 * computes, and by running steady signals through a whole processor and reading its output or the
 * atomic readings it publishes. Coefficient checks go through responseDb, which evaluates each
 * section's transfer function on the unit circle. Signal checks set parameters with fixture.set
 * first and then run audio, often with runSine. Every test builds its own fixture, so no filter or
 * detector state carries from one test to the next.
 */
#include "ProcessorFixture.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
// Evaluates H = (b0 + b1·w + b2·w²) / (1 + a1·w + a2·w²) with w = e^(−jω) and ω =
// 2π·frequency/rate, so w is the one-sample delay. The magnitude is returned in dB, and a zero
// magnitude gives −infinity. Example: frequency = rate/4 gives w = −j.
double responseDb(const Biquad& s, double frequency, double rate)
{
    const auto z = std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * frequency / rate);
    const auto h = (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
    return 20.0 * std::log10(std::abs(h));
}

// Cascaded sections multiply their gains, so their dB values add. Only element [0] of each section
// is read. The rate comes from the processor, not a fixed 48 kHz.
double clarityResponseDb(const QuillonVoiceProcessor& p, double frequency)
{
    double total = 0.0;
    for (const auto& section : p.postChain.clarity.sections())
        total += responseDb(section[0], frequency, p.sampleRate.load());
    return total;
}

// Runs a steady sine (1500 Hz: one period per 32-sample sub-block at 48 kHz) at an RMS level.
void runSine(ProcessorFixture& f, float rmsDb, double seconds, double frequency = 1500.0)
{
    // A sine's RMS is its amplitude divided by √2, so −20 dB RMS needs an amplitude of 1.414 × 0.1
    // = 0.1414.
    const float amplitude = std::sqrt(2.0f) * std::pow(10.0f, rmsDb / 20.0f);
    // The rate is fixed at 48 kHz here, so the fixture must be prepared at 48 kHz for the
    // frequency to be right. One channel is fed in blocks of 480.
    f.run(1, (int)(48000 * seconds), 480,
          [=](int, int i) { return signals::sine(frequency, 48000.0, i, amplitude); });
}
} // namespace

TEST(ClarityEqualiser, ResponseAtFullAmount)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    // Sets the coefficients directly at full amount, so these checks need no audio to have run.
    p.updateClarityCoeffs(1.0f);
    EXPECT_NEAR(clarityResponseDb(p, 300.0), -6.0, 0.35);
    EXPECT_NEAR(clarityResponseDb(p, 3500.0), 4.5, 0.35);
    EXPECT_NEAR(responseDb(p.postChain.clarity.sections()[3][0], 20000.0, 48000.0), 3.5, 0.1);
    EXPECT_NEAR(responseDb(p.postChain.clarity.sections()[3][0], 11000.0, 48000.0), 1.75, 0.1);
    // 20·log10(0.71) is about −2.97 dB at 105 Hz. Together with the flat 1 kHz check, this pins
    // section 0's corner.
    EXPECT_NEAR(responseDb(p.postChain.clarity.sections()[0][0], 105.0, 48000.0), 20.0 * std::log10(0.71),
                0.001);
    EXPECT_NEAR(responseDb(p.postChain.clarity.sections()[0][0], 1000.0, 48000.0), 0.0, 0.01);

    // A sine through the whole processor shows the same response.
    fixture.set("clarity", 100.0f);
    // Only the second half second (samples 24000 to 47999) is measured, after the first half has
    // settled. The gain relative to the 0.01 input must match the summed coefficient response
    // within 0.02 dB, which ties a parameter value of 100 to amount 1.0.
    const auto out =
        fixture.run(2, 48000, 512, [](int, int i) { return signals::sine(300.0, 48000.0, i, 0.01f); });
    EXPECT_NEAR(20.0 * std::log10(out.getMagnitude(0, 24000, 24000) / 0.01), clarityResponseDb(p, 300.0),
                0.02);
}

TEST(ClarityEqualiser, SmallestAmountSwitchesInTheLowCutAndMovesInStepsOfTwoThousandths)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    p.updateClarityCoeffs(0.002f);
    // A high-pass gives Q = 1.42 / 2 at its corner.
    EXPECT_NEAR(responseDb(p.postChain.clarity.sections()[0][0], 60.09, 48000.0), 20.0 * std::log10(0.71),
                0.001);
    // Sections 1 to 3 stay within 0.0121 dB of flat at every probe, so at this amount only section
    // 0 shapes the sound.
    for (double f : {100.0, 300.0, 1000.0, 3500.0, 11000.0, 18000.0})
        for (size_t s = 1; s < 4; ++s)
            EXPECT_LT(std::abs(responseDb(p.postChain.clarity.sections()[s][0], f, 48000.0)), 0.0121);

    // The 0.0035 call differs from 0.002 by 0.0015, less than one step, and leaves b0 unchanged.
    // The 0.0045 call differs by 0.0025 and recomputes. amount() then holds 0.0045 as given, not a
    // rounded value.
    const double b0 = p.postChain.clarity.sections()[1][0].b0;
    p.updateClarityCoeffs(0.0035f);
    EXPECT_EQ(p.postChain.clarity.sections()[1][0].b0, b0);
    p.updateClarityCoeffs(0.0045f);
    EXPECT_NE(p.postChain.clarity.sections()[1][0].b0, b0);
    EXPECT_EQ(p.postChain.clarity.amount(), 0.0045f);
}

TEST(ClarityEqualiser, HighSectionsSwitchOutAtLowRates)
{
    // At 16 kHz the Nyquist frequency is 8 kHz. Section 3 becomes the identity (b0 = 1, a1 = 0)
    // while section 2 still filters.
    ProcessorFixture fixture(16000.0);
    auto& p = *fixture.processor;
    p.updateClarityCoeffs(1.0f);
    EXPECT_EQ(p.postChain.clarity.sections()[3][0].b0, 1.0);
    EXPECT_EQ(p.postChain.clarity.sections()[3][0].a1, 0.0);
    EXPECT_NE(p.postChain.clarity.sections()[2][0].b0, 1.0);
}

TEST(DeEsser, CapsAndSteadyCut)
{
    struct Case
    {
        float amount;
        float cap;
    };
    // The caps grow linearly with amount: 14 dB at 100 and 7 dB at 50.
    for (const auto& c : {Case{100.0f, 14.0f}, Case{50.0f, 7.0f}})
    {
        SCOPED_TRACE(c.amount);
        ProcessorFixture fixture(48000.0, 1);
        fixture.set("deess", c.amount);
        float largest = 0.0f;
        // A sudden sibilant onset pushes the cut to its cap and never past it.
        fixture.run(1, 48000, 32,
                    [&](int, int i)
                    {
                        // The signal callback runs for each sample before its block is processed.
                        // Each read therefore sees the reduction left by the previous 32-sample
                        // block, so largest records the reading after every block. The input is
                        // silent for the first 4800 samples, then a 0.3-amplitude 6500 Hz tone
                        // starts abruptly.
                        largest = std::max(largest, fixture.processor->deEssReduction.load());
                        return i < 4800 ? 0.0f : signals::sine(6500.0, 48000.0, i, 0.3f);
                    });
        EXPECT_LE(largest, c.cap);
        // Being within 0.5 dB below the cap proves the cap is actually reached, not just never
        // exceeded.
        EXPECT_GT(largest, c.cap - 0.5f);
        // With the band carrying the whole level, the cut settles at 3.2 dB per unit of amount.
        EXPECT_NEAR(fixture.processor->deEssReduction.load(), 3.2f * c.amount / 100.0f, 0.15f);
    }
}

TEST(DeEsser, VowelsAndZeroAmountGetNoCut)
{
    ProcessorFixture vowels(48000.0, 1);
    vowels.set("deess", 100.0f);
    // A 300 Hz tone at −20 dB RMS stays outside the detector band even at full amount.
    runSine(vowels, -20.0f, 2.0, 300.0);
    EXPECT_EQ(vowels.processor->deEssReduction.load(), 0.0f);

    ProcessorFixture off(48000.0, 1);
    // The de-esser amount is left at its default here.
    runSine(off, -20.0f, 1.0, 6500.0);
    EXPECT_EQ(off.processor->deEssReduction.load(), 0.0f);

    // 0.1 % counts as off, as for every amount.
    ProcessorFixture smallest(48000.0, 1);
    // The loudest input of this test (−6 dB RMS at 6500 Hz) still gives no cut at 0.1.
    smallest.set("deess", 0.1f);
    runSine(smallest, -6.0f, 1.0, 6500.0);
    EXPECT_EQ(smallest.processor->deEssReduction.load(), 0.0f);
}

TEST(DeEsser, DetectorIsSilentWhenItsBandIsAboveNyquist)
{
    // At 11025 Hz the Nyquist frequency is 5512.5 Hz. Two seconds of noise at half scale are fed
    // in blocks of 441.
    ProcessorFixture fixture(11025.0, 1);
    fixture.set("deess", 100.0f);
    fixture.run(1, 22050, 441, [](int, int i) { return signals::hashNoise((std::uint32_t)i) * 0.5f; });
    EXPECT_EQ(fixture.processor->deEssReduction.load(), 0.0f);
    // Switched out: the identity, not merely a flat shelf.
    EXPECT_EQ(fixture.processor->postChain.deEsser.shelf()[0].a1, 0.0);
    EXPECT_EQ(fixture.processor->postChain.deEsser.shelf()[0].b1, 0.0);
}

TEST(Compressor, SettlesOnItsStaticCurve)
{
    struct Case
    {
        float punch, rmsDb, reduction;
    };
    // At full amount, −10 dB RMS settles at 12 dB of reduction; at half amount, −16 dB RMS settles
    // at 6 dB. A level of −26.5 dB, and amounts of 0 and 0.1, give none.
    const Case cases[] = {{100.0f, -10.0f, 12.0f},
                          {50.0f, -16.0f, 6.0f},
                          {100.0f, -26.5f, 0.0f},
                          {0.0f, -10.0f, 0.0f},
                          {0.1f, -10.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.punch << " % at " << c.rmsDb << " dB");
        ProcessorFixture fixture(48000.0, 1);
        fixture.set("punch", c.punch);
        runSine(fixture, c.rmsDb, 2.0);
        EXPECT_NEAR(fixture.processor->compReduction.load(), c.reduction, 0.05f);
    }

    // Make-up below the threshold: +5 dB at full amount, +2.5 dB at half.
    for (const auto& [punch, makeup] : {std::pair{100.0f, 5.0f}, std::pair{50.0f, 2.5f}})
    {
        ProcessorFixture fixture(48000.0, 1);
        fixture.set("punch", punch);
        // At amplitude 0.001 the tone lies below the threshold, so the measured gain is the
        // make-up alone. It is taken over samples 12000 to 23999 and divided by the input
        // amplitude.
        const float amplitude = 0.001f;
        const auto out = fixture.run(
            1, 24000, 480, [=](int, int i) { return signals::sine(1500.0, 48000.0, i, amplitude); });
        EXPECT_NEAR(20.0f * std::log10(out.getMagnitude(0, 12000, 12000) / amplitude), makeup, 0.02f);
    }
}

TEST(Leveler, RidesTowardsMinusTwentyAndHoldsInPauses)
{
    struct Case
    {
        float rmsDb, gain;
    };
    // With a −20 target, −30 dB RMS is raised by 10 dB and −14 dB is lowered by 6 dB. At −50 dB
    // the input counts as a pause and the gain stays at 0.
    for (const auto& c : {Case{-30.0f, 10.0f}, Case{-14.0f, -6.0f}, Case{-50.0f, 0.0f}})
    {
        SCOPED_TRACE(c.rmsDb);
        ProcessorFixture fixture(48000.0, 1);
        fixture.set("leveler", 1.0f);
        runSine(fixture, c.rmsDb, 20.0);
        EXPECT_NEAR(fixture.processor->levelerGain.load(), c.gain, 0.05f);
    }

    // Settled at +10 dB, a pause below -45 dBFS holds the gain.
    ProcessorFixture fixture(48000.0, 1);
    fixture.set("leveler", 1.0f);
    runSine(fixture, -30.0f, 20.0);
    // The processor persists across run calls, so the −60 dB pause starts from the settled +10 dB
    // gain.
    runSine(fixture, -60.0f, 10.0);
    EXPECT_NEAR(fixture.processor->levelerGain.load(), 10.0f, 0.05f);
}

TEST(Leveler, GlidesBackToZeroWhenSwitchedOff)
{
    ProcessorFixture fixture(48000.0, 1);
    fixture.set("leveler", 1.0f);
    runSine(fixture, -30.0f, 20.0);
    ASSERT_NEAR(fixture.processor->levelerGain.load(), 10.0f, 0.05f);

    // After switching off, the gain falls from 10 dB to 3.7 dB after 0.3 s, and to 0.5 dB after
    // 0.9 s in all, while the input level stays the same.
    fixture.set("leveler", 0.0f);
    runSine(fixture, -30.0f, 0.3);
    EXPECT_NEAR(fixture.processor->levelerGain.load(), 3.7f, 0.1f);
    runSine(fixture, -30.0f, 0.6);
    EXPECT_NEAR(fixture.processor->levelerGain.load(), 0.5f, 0.05f);
}

TEST(OutputTrim, RampsLinearlyOverThirtyMilliseconds)
{
    // A 30 ms ramp is 0.03 × 44100 = 1323 steps at 44.1 kHz and 0.03 × 48000 = 1440 steps at 48
    // kHz.
    for (const auto& [rate, steps] : {std::pair{44100.0, 1323}, std::pair{48000.0, 1440}})
    {
        SCOPED_TRACE(rate);
        ProcessorFixture fixture(rate, 1);
        fixture.set("out", -6.0f);
        const auto silence = [](int, int) { return 0.0f; };
        // After one step fewer than the ramp length the trim is still smoothing. The single extra
        // sample then ends the ramp exactly on the target gain, 10^(−0.3) ≈ 0.501.
        fixture.run(1, steps - 1, steps - 1, silence);
        EXPECT_TRUE(fixture.processor->postChain.outputTrim().isSmoothing());
        fixture.run(1, 1, 1, silence);
        EXPECT_FALSE(fixture.processor->postChain.outputTrim().isSmoothing());
        EXPECT_EQ(fixture.processor->postChain.outputTrim().getCurrentValue(),
                  std::pow(10.0f, 0.05f * -6.0f));
    }

    // A new target mid-ramp starts a fresh ramp from the current value; the same target does not.
    ProcessorFixture fixture(48000.0, 1);
    fixture.set("out", -6.0f);
    // 720 samples is half of the 1440-step ramp.
    fixture.run(1, 720, 720, [](int, int) { return 0.0f; });
    const float halfway = fixture.processor->postChain.outputTrim().getCurrentValue();
    fixture.set("out", 6.0f);
    fixture.run(1, 1, 1, [](int, int) { return 0.0f; });
    const float step = fixture.processor->postChain.outputTrim().getCurrentValue() - halfway;
    // A new full-length ramp runs from the current value to 10^0.3 ≈ 1.995. Each step is therefore
    // (1.995 − halfway) / 1440, one ramp length no matter how far the old ramp had got.
    EXPECT_NEAR(step, (std::pow(10.0f, 0.3f) - halfway) / 1440.0f, 1e-6f);
    fixture.run(1, 100, 100, [](int, int) { return 0.0f; });
    EXPECT_NEAR(fixture.processor->postChain.outputTrim().getCurrentValue(), halfway + 101 * step, 1e-4f);
}
