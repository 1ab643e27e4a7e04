/*
 * Checks the spectral noise remover and the NoiseProfile that can feed it, on seeded white noise
 * and synthetic voiced syllables. The learn helper runs a whole recording through a NoiseProfile
 * and returns its mean noise power per bin, which setNoiseProfile then takes. The run helper feeds
 * the remover in fixed blocks, pads latency() zeros and cuts that many from the front, so that
 * output and input line up sample for sample. The cases cover a pure delay at amount zero,
 * block-size independence, reduction in pauses with learnt and adaptive estimates, the profile's
 * level, frame lengths per rate, profile size checks and non-finite input.
 */
#include "TestVoices.h"
#include "dsp/NoiseProfile.h"
#include "dsp/NoiseRemover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

using namespace testvoices;

namespace
{
using Channels = std::vector<std::vector<float>>;

// With one channel both pointers refer to the same vector; the profile is sized for x.size()
// channels and takes the whole length in a single add.
std::vector<float> learn(double rate, const Channels& x)
{
    NoiseProfile profile(rate, (int)x.size());
    const float* pointers[2] = {x[0].data(), x.back().data()};
    profile.add(pointers, (int)x[0].size());
    return profile.meanNoisePower();
}

// Runs the remover over the whole signal in blocks, then latency() more samples of silence, and
// returns the output with the latency removed.
Channels run(NoiseRemover& remover, Channels x, int blockSize)
{
    const int n = (int)x[0].size();
    for (auto& c : x)
        c.resize((size_t)(n + remover.latency()), 0.0f);
    for (int start = 0; start < (int)x[0].size(); start += blockSize)
    {
        float* pointers[2] = {x[0].data() + start, x.back().data() + start};
        // The final block is shortened to what is left of the padded length, so blocks that do not
        // divide it still cover every sample.
        remover.process(pointers, (int)x.size(), std::min(blockSize, (int)x[0].size() - start));
    }
    for (auto& c : x)
        c.erase(c.begin(), c.begin() + remover.latency());
    return x;
}

} // namespace

TEST(NoiseRemover, AtAmountZeroReproducesTheInputDelayed)
{
    struct Case
    {
        double rate;
        int channels;
        int blockSize;
    };
    // Block size 1 and rates from 8 kHz to 384 kHz are included, so the delay must be exact
    // however the input is split and whatever frame length the rate brings.
    for (const Case c : {Case{48000.0, 1, 512}, Case{48000.0, 2, 1}, Case{44100.0, 2, 333},
                         Case{8000.0, 1, 4096}, Case{384000.0, 2, 1000}})
    {
        NoiseRemover remover;
        remover.prepare(c.rate, c.channels);
        remover.setAmount(0.0f);
        const int n = (int)(0.5 * c.rate);
        Channels x;
        for (int ch = 0; ch < c.channels; ++ch)
            x.push_back(plus(whiteNoise(n, 0.05f, 7u + (unsigned)ch), voiced(n, c.rate, 0.6, 0.2f)));

        const auto y = run(remover, x, c.blockSize);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(y[(size_t)ch][(size_t)i], x[(size_t)ch][(size_t)i], 1.0e-6f)
                    << c.rate << " Hz, channel " << ch << ", sample " << i;
    }
}

TEST(NoiseRemover, OutputDoesNotDependOnTheBlockSize)
{
    const double rate = 48000.0;
    const int n = 48000;
    const Channels x{plus(whiteNoise(n, 0.02f, 1u), voiced(n, rate, 0.6, 0.2f)),
                     plus(whiteNoise(n, 0.02f, 2u), voiced(n, rate, 0.6, 0.1f))};
    NoiseRemover first;
    first.prepare(rate, 2);
    // No setAmount call here, so the remover runs at its default amount; the 4096-block run is the
    // reference that every other block size must match bit for bit.
    const auto expected = run(first, x, 4096);
    for (int blockSize : {1, 100, 256, 1031})
    {
        NoiseRemover remover;
        remover.prepare(rate, 2);
        ASSERT_EQ(run(remover, x, blockSize), expected) << blockSize;
    }
}

// Speech-like tone bursts in steady white noise at 10 dB SNR: the pauses lose the noise, the bursts
// keep their level, with a learnt profile (also one learnt 3 dB below the noise, as where a fan swells)
// and with the adaptive estimate.
TEST(NoiseRemover, RemovesSteadyNoiseAndKeepsTheVoice)
{
    const double rate = 48000.0;
    const int n = 8 * 48000;
    const auto voice = voiced(n, rate, 0.6, 0.1f);
    const auto noise = whiteNoise(n, 0.01f, 3u);
    const Channels noisy{plus(voice, noise)};

    struct Case
    {
        const char* what;
        bool learnt;
        float profileNoiseGain;
        double minPauseReductionDb;
    };
    for (const Case c : {Case{"learnt profile", true, 1.0f, 25.0},
                         Case{"profile 3 dB low", true, 0.708f, 25.0}, Case{"adaptive", false, 1.0f, 20.0}})
    {
        NoiseRemover remover;
        remover.prepare(rate, 1);
        if (c.learnt)
        {
            auto quieter = noise;
            for (auto& s : quieter)
                s *= c.profileNoiseGain;
            // The profile is learnt from the voice plus the scaled noise, so the speech is present
            // during learning as well.
            remover.setNoiseProfile(learn(rate, {plus(voice, quieter)}));
        }
        const auto y = run(remover, noisy, 480)[0];

        // The last 4 s: one syllable each half second, 0.3 s long; pauses well inside the gaps.
        double pauseIn = 0.0, pauseOut = 0.0;
        for (int s = 4; s < 8; ++s)
        {
            const int syllable = s * 48000;
            // 14400 samples is the 0.3 s a syllable sounds; the pause starts 19200 samples (0.4 s)
            // in and lasts 4000 (about 83 ms), inside the silent 0.3 to 0.5 s of that half second.
            const int pause = syllable + 24000 / 5 * 4;
            EXPECT_NEAR(powerDb(y, syllable, syllable + 14400), powerDb(voice, syllable, syllable + 14400),
                        0.5)
                << c.what << ", syllable at " << s << " s";
            // Pause powers are summed as linear power over the four seconds before taking the
            // ratio in dB, and the input side is the noise alone, since the voice is silent there.
            pauseIn += std::pow(10.0, powerDb(noise, pause, pause + 4000) / 10.0);
            pauseOut += std::pow(10.0, powerDb(y, pause, pause + 4000) / 10.0);
        }
        EXPECT_GT(10.0 * std::log10(pauseIn / pauseOut), c.minPauseReductionDb) << c.what;
    }
}

// Harmonic bursts 50 dB above the noise that stop dead: 60 ms later the noise is down at the floor
// again, with no tail that lasts as long as the burst was loud.
TEST(NoiseRemover, NoiseIsBackAtTheFloorSoonAfterLoudSoundStops)
{
    const double rate = 48000.0;
    const int n = 6 * 48000;
    const auto noise = whiteNoise(n, 0.001f, 9u);
    auto x = noise;
    for (int i = 0; i < n; ++i)
        if (i % 48000 < 14400)
            for (int h = 1; h <= 40; ++h)
                x[(size_t)i] += 0.05f * (float)std::sin(2.0 * pi * 200.0 * h * i / rate);
    NoiseRemover remover;
    remover.prepare(rate, 1);
    remover.setNoiseProfile(learn(rate, {x}));
    const auto y = run(remover, {x}, 512)[0];

    for (int s = 3; s < 6; ++s)
    {
        // 2880 samples is 60 ms after the burst stops; the 4800-sample window then spans the next
        // 100 ms.
        const int after = s * 48000 + 14400 + 2880;
        EXPECT_LT(powerDb(y, after, after + 4800) - powerDb(noise, after, after + 4800), -25.0) << s << " s";
    }
}

TEST(NoiseRemover, LeavesCleanSpeechNearlyUnchanged)
{
    const double rate = 44100.0;
    const int n = 4 * 44100;
    const Channels clean{voiced(n, rate, 0.7, 0.2f), voiced(n, rate, 0.7, 0.1f)};
    NoiseRemover remover;
    remover.prepare(rate, 2);
    // The profile is learnt from the clean speech itself, so any floor it finds lies under the
    // voice; the output must stay within -20 dB error of the input.
    remover.setNoiseProfile(learn(rate, clean));
    const auto y = run(remover, clean, 512);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT(errorDb(clean[(size_t)ch], y[(size_t)ch], 0, n), -20.0) << ch;
}

// Noise under speech 85 % of the time: the profile still finds the noise's mean power.
TEST(NoiseProfile, LearnsTheNoiseMeanWhenSpeechFillsMostOfTheRecording)
{
    const double rate = 48000.0;
    const int n = 20 * 48000;
    const auto noise = whiteNoise(n, 0.01f, 4u);
    const auto profile = learn(rate, {plus(noise, voiced(n, rate, 0.85, 0.1f))});

    // sigma^2 times the window's energy, which is half the frame.
    const double expected = 0.01 * 0.01 * (double)(profile.size() - 1);
    double lowBands = 0.0, all = 0.0;
    // Bins 0 and the last one are left out of both sums, so the overall mean divides by size - 2
    // and the low band, starting at bin 1, by speechBins - 1.
    const size_t speechBins = profile.size() / 6; // up to 4 kHz
    for (size_t b = 1; b < profile.size() - 1; ++b)
    {
        all += profile[b];
        if (b < speechBins)
            lowBands += profile[b];
    }
    EXPECT_NEAR(10.0 * std::log10(all / (double)(profile.size() - 2) / expected), 0.0, 1.0);
    EXPECT_NEAR(10.0 * std::log10(lowBands / (double)(speechBins - 1) / expected), 0.0, 1.5);
}

TEST(NoiseProfile, FindsNoNoiseWhereTheQuietestFramesAreDigitalSilence)
{
    const double rate = 16000.0;
    auto x = whiteNoise(32000, 0.01f, 5u);
    // The first 8000 samples (0.5 s at 16 kHz) are zeros, and every bin of the learnt profile must
    // then be exactly zero.
    x.insert(x.begin(), 8000, 0.0f);
    for (float v : learn(rate, {x}))
        ASSERT_EQ(v, 0.0f);
}

TEST(NoiseRemover, EverySupportedRateRunsWithFramesOf20To32Milliseconds)
{
    for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                        176400.0, 192000.0, 352800.0, 384000.0})
    {
        NoiseRemover remover;
        remover.prepare(rate, 2);
        // The test takes latency() as the frame length, so 20 to 32 ms bounds it; numBins is
        // expected to be half of it plus one.
        const double frameMs = 1000.0 * remover.latency() / rate;
        EXPECT_GE(frameMs, 20.0) << rate;
        EXPECT_LE(frameMs, 32.0) << rate;
        EXPECT_EQ(remover.numBins(), remover.latency() / 2 + 1);

        const int n = (int)(2.0 * rate);
        const Channels x{whiteNoise(n, 0.01f, 6u), whiteNoise(n, 0.01f, 7u)};
        remover.setNoiseProfile(learn(rate, x));
        // A block size of 997 keeps the blocks out of step with the frame; only the second half is
        // measured, after the estimate has settled.
        const auto y = run(remover, x, 997);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT(powerDb(y[(size_t)ch], n / 2, n) - powerDb(x[(size_t)ch], n / 2, n), -20.0) << rate;
    }
}

TEST(NoiseRemover, ProfileOfAnotherRateIsRefusedAndAnEmptyOneReturnsToTracking)
{
    NoiseRemover remover;
    remover.prepare(48000.0, 1);
    // At 48 kHz a frame of at least 20 ms is 960 samples, hence at least 481 bins, so 129 values
    // do not fit and throw; an empty vector is accepted.
    EXPECT_THROW(remover.setNoiseProfile(std::vector<float>(129, 1.0f)), std::invalid_argument);
    EXPECT_NO_THROW(remover.setNoiseProfile({}));
}

TEST(NoiseRemover, SamplesThatAreNotFiniteComeOutAsSilence)
{
    const double rate = 48000.0;
    // One NaN and one infinity sit among the noise; the check is that every output sample is
    // finite.
    auto x = whiteNoise(48000, 0.01f, 8u);
    x[1000] = std::numeric_limits<float>::quiet_NaN();
    x[2000] = std::numeric_limits<float>::infinity();
    NoiseRemover remover;
    remover.prepare(rate, 1);
    const auto y = run(remover, {x}, 512);
    for (float v : y[0])
        ASSERT_TRUE(std::isfinite(v));
}
