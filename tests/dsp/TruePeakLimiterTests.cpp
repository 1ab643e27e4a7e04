// The true-peak limiter against an independent meter (libebur128's true peak): the ceiling holds on
// inter-sample peaks, bursts and DC at each rate, the gain reaches no further in time than the
// look-ahead and the release, and what the limiter leaves alone comes out bit-exact, only delayed.

#include "dsp/TruePeakLimiter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;

constexpr double pi = 3.14159265358979323846;
constexpr double ceilingDb = -1.0;
constexpr int maxBlockSize = 4096;

TruePeakLimiter makeLimiter(double rate, int numChannels)
{
    TruePeakLimiter limiter;
    limiter.prepare(rate, numChannels, maxBlockSize);
    limiter.setCeilingDb(ceilingDb);
    return limiter;
}

// Runs the signal and then the look-ahead's worth of silence through, in blocks of uneven sizes
// (some over the prepared maximum), and returns the output aligned with the input.
Channels limit(TruePeakLimiter& limiter, const Channels& input)
{
    const auto latency = (size_t)limiter.latencySamples();
    const size_t length = input[0].size() + latency;
    Channels output;
    for (const auto& channel : input)
    {
        output.push_back(channel);
        output.back().resize(length, 0.0f);
    }
    std::vector<float*> pointers;
    const size_t blockSizes[] = {maxBlockSize, 1, 700, 3 * maxBlockSize + 5, 64};
    for (size_t start = 0, b = 0; start < length; ++b)
    {
        const size_t count = std::min(blockSizes[b % std::size(blockSizes)], length - start);
        pointers.clear();
        for (auto& channel : output)
            pointers.push_back(channel.data() + start);
        limiter.process(pointers.data(), (int)count);
        start += count;
    }
    for (auto& channel : output)
        channel.erase(channel.begin(), channel.begin() + (std::ptrdiff_t)latency);
    return output;
}

double truePeakDb(const Channels& signal, double rate)
{
    const auto numChannels = (unsigned)signal.size();
    ebur128_state* meter = ebur128_init(numChannels, (unsigned long)rate, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames(signal[0].size() * numChannels);
    for (size_t i = 0; i < signal[0].size(); ++i)
        for (size_t c = 0; c < numChannels; ++c)
            frames[i * numChannels + c] = signal[c][i];
    ebur128_add_frames_float(meter, frames.data(), signal[0].size());
    double peak = 0.0;
    for (unsigned c = 0; c < numChannels; ++c)
    {
        double channelPeak = 0.0;
        ebur128_true_peak(meter, c, &channelPeak);
        peak = std::max(peak, channelPeak);
    }
    ebur128_destroy(&meter);
    return 20.0 * std::log10(peak);
}

std::vector<float> sine(double rate, double seconds, double frequency, double amplitude, double phase = 0.0)
{
    std::vector<float> samples((size_t)(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float)(amplitude * std::sin(2.0 * pi * frequency * (double)i / rate + phase));
    return samples;
}

std::vector<float> noise(double rate, double seconds, float amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> samples((size_t)(rate * seconds));
    for (auto& sample : samples)
        sample = uniform(random);
    return samples;
}

std::uint32_t bits(float value)
{
    std::uint32_t pattern = 0;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

// The first index in [begin, end) where the output is not the input, or end.
size_t firstChange(const Channels& input, const Channels& output, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i)
        for (size_t c = 0; c < input.size(); ++c)
            if (bits(input[c][i]) != bits(output[c][i]))
                return i;
    return end;
}
} // namespace

TEST(TruePeakLimiter, HoldsTheCeilingInTruePeakAtEveryRate)
{
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        // A 0 dBTP sine at a quarter of the rate, sampled 45° off its crests: its samples peak at
        // -3 dBFS. Above 192 kHz meters and limiter take the sample peak alone.
        const auto interSample = sine(rate, 1.0, rate / 4.0, 1.0, pi / 4.0);
        auto quieter = interSample;
        for (auto& sample : quieter)
            sample *= -0.5f;
        // Full-band noise whose true peaks reach about 4 dB over the ceiling.
        const Channels signals[] = {{interSample, quieter},
                                    {noise(rate, 1.0, 0.9f, 1), noise(rate, 1.0, 0.9f, 2)}};
        for (const auto& input : signals)
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << (&input == signals ? "sine" : "noise"));
            auto limiter = makeLimiter(rate, 2);
            limiter.setMaxReductionDb(20.0);
            const double inputPeak = truePeakDb(input, rate);
            const auto output = limit(limiter, input);
            const double outputPeak = truePeakDb(output, rate);
            EXPECT_LE(outputPeak, ceilingDb);
            EXPECT_GE(outputPeak, std::min(inputPeak, ceilingDb) - 0.3);
            if (&input == signals)
            {
                // One gain for both channels: the quieter one keeps its ratio to the louder.
                for (size_t i = 0; i < output[0].size(); ++i)
                    ASSERT_EQ(output[1][i], -0.5f * output[0][i]) << "at " << i;
            }
        }
    }
}

TEST(TruePeakLimiter, PassesASignalUnderTheCeilingAsAnExactDelayedCopy)
{
    const double rate = 48000.0;
    auto limiter = makeLimiter(rate, 2);

    // What a loud passage leaves in the look-ahead, the gain and the statistics goes with reset().
    limit(limiter, {sine(rate, 0.3, 1000.0, 2.0), sine(rate, 0.3, 1000.0, 2.0)});
    EXPECT_GT(limiter.maxReductionDb(), 5.0);
    limiter.reset();

    const Channels input = {noise(rate, 2.0, 0.3f, 3), sine(rate, 2.0, 15000.0, 0.4)};
    const auto output = limit(limiter, input);
    EXPECT_EQ(firstChange(input, output, 0, input[0].size()), input[0].size());
    EXPECT_EQ(limiter.maxReductionDb(), 0.0);
    EXPECT_EQ(limiter.maxReductionNeededDb(), 0.0);
}

TEST(TruePeakLimiter, BurstIsMetWithinTheLookAheadAndReleasedWithinATenthOfASecond)
{
    for (const double rate : {48000.0, 192000.0})
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        // A quiet tone throughout shows the gain; a burst 6 dB over full scale rides on it.
        Channels input = {sine(rate, 1.5, 440.0, 0.1), sine(rate, 1.5, 440.0, 0.1, 1.0)};
        const auto burstStart = (size_t)(0.5 * rate), burstEnd = (size_t)(0.7 * rate);
        const auto burst = sine(rate, 0.2, 3000.0, 2.0);
        for (auto& channel : input)
            for (size_t i = burstStart; i < burstEnd; ++i)
                channel[i] += burst[i - burstStart];

        auto limiter = makeLimiter(rate, 2);
        limiter.setMaxReductionDb(12.0);
        const auto output = limit(limiter, input);
        const auto latency = (size_t)limiter.latencySamples();
        const auto released = burstEnd + latency + (size_t)(0.1 * rate);

        EXPECT_LE(truePeakDb(output, rate), ceilingDb);
        const size_t reductionStart = firstChange(input, output, 0, burstStart);
        EXPECT_GE(reductionStart, burstStart - latency);
        EXPECT_LT(reductionStart, burstStart);
        // Still on its way back a little after the burst, back at unity by the end of the release.
        EXPECT_LT(firstChange(input, output, burstEnd + latency + (size_t)(0.02 * rate), released), released);
        EXPECT_EQ(firstChange(input, output, released, input[0].size()), input[0].size());
    }
}

TEST(TruePeakLimiter, DcIsHeldByAConstantGain)
{
    const double rate = 48000.0;
    const Channels input = {std::vector<float>(48000, 0.99f), std::vector<float>(48000, -0.99f)};
    auto limiter = makeLimiter(rate, 2);
    const auto output = limit(limiter, input);

    EXPECT_LE(truePeakDb(output, rate), ceilingDb);
    // Past the onset's ringing and the release, clear of the end's.
    const float held = output[0][14400];
    EXPECT_GE(20.0 * std::log10(held), ceilingDb - 0.3);
    for (size_t i = 14400; i < 43200; ++i)
    {
        ASSERT_EQ(output[0][i], held) << "at " << i;
        ASSERT_EQ(output[1][i], -held) << "at " << i;
    }
}

TEST(TruePeakLimiter, ReductionStopsAtTheCapAndReportsWhatWasNeeded)
{
    const double rate = 48000.0;
    // 11 dBTP: 12 dB over the ceiling against the default cap of 6.
    const double amplitude = std::pow(10.0, 11.0 / 20.0);
    const Channels input = {sine(rate, 0.5, 997.0, amplitude), sine(rate, 0.5, 997.0, -amplitude)};
    auto limiter = makeLimiter(rate, 2);
    const auto output = limit(limiter, input);

    EXPECT_NEAR(limiter.maxReductionDb(), 6.0, 1e-3);
    EXPECT_NEAR(limiter.maxReductionNeededDb(), 12.0, 0.2);
    EXPECT_NEAR(truePeakDb(output, rate), truePeakDb(input, rate) - 6.0, 0.05);
}
