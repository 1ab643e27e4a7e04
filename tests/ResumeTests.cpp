// Power back on, or leaving the host's bypass, starts from the delayed dry input and fades into
// the processed signal; nothing comes from before the switch-off.

#include "ProcessorFixture.h"
#include "TestSignals.h"
#include "editor/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int latency = 1024;
constexpr int block = 256;
constexpr double toneA = 440.0, toneB = 1000.0;
// The largest step of a full-scale tone B from one sample to the next.
const float stepOfToneB = (float)(2.0 * juce::MathConstants<double>::pi * toneB / rate);

// Tone A while the chain runs, then tone B from the switch-off on, without a jump in between.
struct Switching
{
    int switchOff;
    int resume;
    int end;

    float input(int channel, int index) const
    {
        const double cycles =
            (toneA * std::min(index, switchOff) + toneB * std::max(0, index - switchOff)) / rate;
        return (channel == 0 ? 0.25f : 0.2f) *
               (float)std::sin(2.0 * juce::MathConstants<double>::pi * cycles);
    }
};

// Runs the whole timeline in blocks, skipping the chain between the switch-off and the resume.
juce::AudioBuffer<float> runSwitching(ProcessorFixture& fixture, const Switching& s, bool hostBypass)
{
    auto& p = *fixture.processor;
    juce::AudioBuffer<float> output(2, s.end);
    juce::MidiBuffer midi;
    for (int start = 0; start < s.end; start += block)
    {
        const bool skipped = start >= s.switchOff && start < s.resume;
        if (!hostBypass)
            fixture.set("power", skipped ? 0.0f : 1.0f);
        juce::AudioBuffer<float> buffer(2, block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample(c, i, s.input(c, start + i));
        if (hostBypass && skipped)
            p.processBlockBypassed(buffer, midi);
        else
            p.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom(c, start, buffer, c, 0, block);
    }
    return output;
}

// Amplitude of a tone over a span, through a Hann window so that the other tone, and the slow
// level changes of the chain's gains, do not leak into it.
double amplitudeOf(const juce::AudioBuffer<float>& output, double frequency, int start, int length)
{
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double weight = 0.5 - 0.5 * std::cos(twoPi * i / length);
        const double phase = twoPi * frequency * (start + i) / rate;
        re += weight * output.getSample(0, start + i) * std::cos(phase);
        im += weight * output.getSample(0, start + i) * std::sin(phase);
    }
    return 4.0 * std::sqrt(re * re + im * im) / length;
}

float largestStep(const juce::AudioBuffer<float>& output, int start, int end)
{
    float step = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = start + 1; i < end; ++i)
            step = std::max(step, std::abs(output.getSample(c, i) - output.getSample(c, i - 1)));
    return step;
}
} // namespace

TEST(Resume, StartsFromTheDelayedInputWithoutThePast)
{
    const int switchOff = 188 * block;
    for (bool hostBypass : {false, true})
        for (int pause : {block, 96000})
            for (int preset : {0, 1})
            {
                SCOPED_TRACE(juce::String(hostBypass ? "host bypass" : "power") + ", pause " +
                             juce::String(pause) + ", preset " + factoryPresets()[(size_t)preset].name);
                ProcessorFixture fixture(rate);
                applyFactoryPreset(*fixture.processor, preset);
                const Switching s{switchOff, switchOff + pause, switchOff + pause + 4 * 4800};
                const auto output = runSwitching(fixture, s, hostBypass);

                auto levelOfAToB = [&](int from, int length)
                {
                    return 20.0 * std::log10(amplitudeOf(output, toneA, from, length) /
                                             amplitudeOf(output, toneB, from, length));
                };

                // From the latency on tone A is gone; after a long pause nothing of it is left at all.
                const int settled = s.resume + latency;
                EXPECT_LT(levelOfAToB(settled, 4800), -60.0);
                if (pause > latency)
                {
                    EXPECT_LT(levelOfAToB(s.resume, latency), -60.0);
                }

                // No step beyond what the input, or the processed tone B, makes of its own.
                const float ownStep = std::max(largestStep(output, s.end - 4800, s.end), 0.25f * stepOfToneB);
                EXPECT_LE(largestStep(output, s.resume - block, settled + latency), ownStep * 1.05f);

                // With nothing but the limiter on, every output sample lies between the input from one
                // latency earlier and that input limited, reaching the limited input after the fade:
                // the resume replays nothing of its own.
                if (preset == 0)
                {
                    for (int i = s.resume; i < settled + latency; ++i)
                    {
                        const float dry = s.input(0, i - latency), limited = std::tanh(dry);
                        const float y = output.getSample(0, i);
                        if (i >= settled)
                            ASSERT_NEAR(y, limited, 1.0e-5f) << i;
                        else
                            ASSERT_LE(std::abs(y - limited) + std::abs(y - dry),
                                      std::abs(dry - limited) + 1.0e-5f)
                                << i;
                    }
                }
            }
}

// Samples no recording holds, in the middle of speech, are taken as silence: the output is that
// of the same speech with silence in their place.
TEST(Resume, HugeAndNonFiniteInputIsTakenAsSilence)
{
    const float burst[] = {1.0e30f,
                           -1.0e35f,
                           3.4e38f,
                           std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    const int burstStart = 24000, burstLength = 3000;
    auto speech = [](int c, int i) { return signals::voiceLike(c, i); };
    auto withBurst = [&](int c, int i)
    {
        return i >= burstStart && i < burstStart + burstLength ? burst[(size_t)(i / 7) % std::size(burst)]
                                                               : speech(c, i);
    };
    auto withSilence = [&](int c, int i)
    { return i >= burstStart && i < burstStart + burstLength ? 0.0f : speech(c, i); };

    ProcessorFixture damaged, clean;
    applyFactoryPreset(*damaged.processor, 1);
    applyFactoryPreset(*clean.processor, 1);
    const auto out = damaged.run(2, 72000, 480, withBurst);
    const auto expected = clean.run(2, 72000, 480, withSilence);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ(out.getSample(c, i), expected.getSample(c, i)) << c << ' ' << i;
    EXPECT_GT(out.getRMSLevel(0, 48000, 24000), 0.01f);
}
