#include "delivery/Loudness.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>

namespace
{
double referenceTruePeakDb(const juce::AudioBuffer<float>& signal, double rate)
{
    const int channels = signal.getNumChannels();
    auto* state = ebur128_init((unsigned)channels, (unsigned long)rate, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames((size_t)(signal.getNumSamples() * channels));
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            frames[(size_t)(i * channels + c)] = signal.getSample(c, i);
    ebur128_add_frames_float(state, frames.data(), (size_t)signal.getNumSamples());
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double p = 0.0;
        ebur128_true_peak(state, (unsigned)c, &p);
        peak = std::max(peak, p);
    }
    ebur128_destroy(&state);
    return 20.0 * std::log10(peak);
}
} // namespace

// The report's true peak agrees with libebur128's, also where quiet stretches after a loud one
// are taken in without interpolating and a later peak lies between samples.
TEST(LoudnessMeter, TruePeakAgreesWithLibebur128)
{
    constexpr double pi = 3.14159265358979323846;
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        const int length = (int)rate * 3;
        juce::AudioBuffer<float> signal(2, length);
        juce::Random random(7);
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            // Loud noise, then quiet noise, then a sine at a quarter of the rate with a 45° phase
            // whose samples sit 3 dB under its peaks, louder than all before it.
            float value = t < 1.0 ? 0.5f * (random.nextFloat() * 2.0f - 1.0f)
                                  : 0.05f * (random.nextFloat() * 2.0f - 1.0f);
            if (t > 2.0 && t < 2.1)
                value = 0.6f * (float)std::sin(pi / 2.0 * i + pi / 4.0);
            signal.setSample(0, i, value);
            signal.setSample(1, i, -0.5f * value);
        }
        SCOPED_TRACE(rate);
        LoudnessMeter meter(2, rate);
        for (int start = 0; start < length; start += 1000)
            meter.add(signal, start, std::min(1000, length - start));
        EXPECT_NEAR(meter.result().truePeakDb, referenceTruePeakDb(signal, rate), 0.1);
        EXPECT_GT(meter.result().truePeakDb, meter.result().peakDb + 2.5)
            << "the peak between samples is found";
    }
}

// At every rate the true peak is found within 0.2 dB of the signal's own: a short tone burst at
// 3.2 kHz (0.4 of the rate at 8 kHz), its crest an eighth of a sample after a sample, midway between
// the points that 4x oversampling looks at. At 4x, 8 kHz speech was read up to 0.7 dB low.
TEST(LoudnessMeter, TruePeakIsFoundAtEveryRate)
{
    constexpr double pi = 3.14159265358979323846;
    for (const double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0})
    {
        const int length = (int)(rate * 0.25);
        const double frequency = 3200.0;
        const int middle = length / 2;
        const double crest = (middle + 0.125) / rate;
        const double width = 3.0 / frequency; // a Gaussian envelope 3 cycles wide
        juce::AudioBuffer<float> signal(1, length);
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate - crest;
            signal.setSample(
                0, i,
                (float)(0.8 * std::exp(-0.5 * t * t / (width * width)) * std::cos(2.0 * pi * frequency * t)));
        }
        SCOPED_TRACE(rate);
        LoudnessMeter meter(1, rate);
        meter.add(signal, 0, length);
        EXPECT_NEAR(meter.result().truePeakDb, 20.0 * std::log10(0.8), 0.2);
        if (rate == 8000.0)
        {
            EXPECT_LT(meter.result().peakDb, meter.result().truePeakDb - 0.25)
                << "the crest lies between samples";
        }
    }
}

// The noise floor is the RMS of the quietest 500 ms that hold no digital silence: a pause's room
// tone, not the quietest instants of a busy recording nor the muted stretches around it.
TEST(LoudnessMeter, NoiseFloorIsTheQuietestHalfSecondOfRoomTone)
{
    constexpr double rate = 48000.0;
    const auto second = (int)rate;
    // The level of each stretch of the signal in dBFS RMS (white noise), or digital silence.
    const struct
    {
        const char* what;
        std::vector<std::pair<double, double>> stretches; // seconds, dB (or none: silence)
        double floorDb;
    } cases[] = {
        {"voice, then room tone, then silence", {{2.0, -20.0}, {1.0, -60.0}, {1.0, -300.0}}, -60.0},
        {"room tone shorter than 500 ms takes the voice around it in",
         {{2.0, -20.0}, {0.25, -60.0}, {2.0, -20.0}},
         -23.0},
        {"shorter than 500 ms in all", {{0.3, -40.0}}, -40.0},
        {"silence throughout", {{2.0, -300.0}}, -HUGE_VAL},
    };
    for (const auto& c : cases)
    {
        juce::Array<float> samples;
        juce::uint32 seed = 1;
        for (const auto& [seconds, db] : c.stretches)
            for (int i = 0; i < (int)(seconds * second); ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const float uniform = (float)seed / 2147483648.0f - 1.0f; // RMS 1/sqrt(3)
                samples.add(db < -200.0 ? 0.0f
                                        : uniform * (float)(std::sqrt(3.0) * std::pow(10.0, db / 20.0)));
            }
        float* channel = samples.getRawDataPointer();
        const juce::AudioBuffer<float> signal(&channel, 1, samples.size());
        LoudnessMeter meter(1, rate);
        meter.add(signal, 0, signal.getNumSamples());
        const double floor = meter.result().noiseFloorDb;
        if (std::isfinite(c.floorDb))
            EXPECT_NEAR(floor, c.floorDb, 0.5) << c.what;
        else
            EXPECT_FALSE(std::isfinite(floor)) << c.what;
    }
}
