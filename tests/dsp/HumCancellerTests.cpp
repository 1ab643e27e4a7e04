#include "TestVoices.h"
#include "dsp/HumCanceller.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testvoices;

namespace
{
using Channels = std::vector<std::vector<float>>;

// Mains hum: the fundamental and 39 harmonics, the odd ones stronger, at fixed phases; its
// frequency wanders by up to `wander` Hz either way, over a cycle of 20 s.
std::vector<float> hum(int numSamples, double rate, double frequency, float amplitude, double wander = 0.0)
{
    std::vector<double> cycles((size_t)numSamples);
    double travelled = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        cycles[(size_t)i] = travelled;
        travelled += (frequency + wander * std::sin(2.0 * pi * i / rate / 20.0)) / rate;
    }
    std::vector<float> x((size_t)numSamples, 0.0f);
    for (int k = 1; k <= 40 && k * frequency < rate / 2; ++k)
    {
        const double a = amplitude * (k % 2 == 1 ? 1.0 : 0.3) / k;
        for (int i = 0; i < numSamples; ++i)
            x[(size_t)i] += (float)(a * std::sin(2.0 * pi * k * cycles[(size_t)i] + 0.7 * k));
    }
    return x;
}

void learnFromAll(HumCanceller& canceller, const Channels& x)
{
    const int n = (int)x[0].size();
    for (int start = 0; start < n; start += 1000)
    {
        const float* pointers[2] = {x[0].data() + start, x.back().data() + start};
        canceller.learn(pointers, std::min(1000, n - start));
    }
}

// Learns from the whole recording (twice with hum found), then processes it from its start, in
// blocks of 1000.
double learnAndProcess(HumCanceller& canceller, Channels& x)
{
    const int n = (int)x[0].size();
    learnFromAll(canceller, x);
    if (canceller.findHum())
        learnFromAll(canceller, x);
    const double found = canceller.finishLearning();
    for (int start = 0; start < n; start += 1000)
    {
        float* pointers[2] = {x[0].data() + start, x.back().data() + start};
        canceller.process(pointers, (int)x.size(), std::min(1000, n - start));
    }
    return found;
}
} // namespace

// Speech over hum 10 dB under it, on the mains frequency or off it as the mains and a recorder's
// clock are, steady or wandering as the mains do: the hum's mean frequency is found, the pauses of
// the last seconds lose 25 dB of hum or more, and the speech comes out as it went in, but for a
// trace of the hum.
TEST(HumCanceller, FindsMainsHumAndTakesItOutOfPausesAndSpeech)
{
    struct Case
    {
        double rate;
        double mains;
        int channels;
        double wander;
    };
    for (const Case c :
         {Case{48000.0, 50.0, 1, 0.0}, Case{44100.0, 60.0, 2, 0.0}, Case{16000.0, 50.0, 1, 0.0},
          Case{48000.0, 50.03, 1, 0.0}, Case{44100.0, 59.98, 2, 0.0}, Case{48000.0, 50.0, 1, 0.01},
          Case{44100.0, 60.02, 2, 0.005}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.mains << " Hz mains wandering by "
                                        << c.wander << " Hz, " << c.channels << " ch");
        const double seconds = c.wander > 0.0 ? 40.0 : 12.0; // whole cycles of the wander
        const int n = (int)(seconds * c.rate);
        const auto speech = voiced(n, c.rate, 0.6, 0.3f);
        Channels x;
        for (int ch = 0; ch < c.channels; ++ch)
            x.push_back(plus(speech, hum(n, c.rate, c.mains, ch == 0 ? 0.05f : 0.04f, c.wander)));
        const Channels input = x;

        HumCanceller canceller;
        canceller.prepare(c.rate, c.channels);
        EXPECT_NEAR(learnAndProcess(canceller, x), c.mains, 0.001);

        const int pauseStart =
            (int)((seconds - 0.65) * c.rate); // in the last pause, 0.7..0.5 s before the end
        const int pauseEnd = (int)((seconds - 0.55) * c.rate);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto& in = input[(size_t)ch];
            const auto& out = x[(size_t)ch];
            EXPECT_LT(powerDb(out, pauseStart, pauseEnd) - powerDb(in, pauseStart, pauseEnd), -25.0);
            EXPECT_LT(errorDb(speech, out, n - (int)(2.0 * c.rate), n),
                      errorDb(speech, in, n - (int)(2.0 * c.rate), n) - 20.0);
        }
    }
}

// Without mains hum (noise, a fan's tones, hum off the mains frequency, silence), or with nothing to
// remove, the audio is left as it is, sample for sample.
TEST(HumCanceller, LeavesAudioWithoutHumUntouched)
{
    const double rate = 48000.0;
    const int n = (int)(6.0 * rate);
    const auto speech = voiced(n, rate, 0.6, 0.3f);
    auto fan = hum(n, rate, 87.0, 0.05f);
    struct Case
    {
        const char* what;
        std::vector<float> signal;
        float amount;
    };
    const Case cases[] = {{"white noise", plus(speech, whiteNoise(n, 0.02f, 3u)), 1.0f},
                          {"a fan's tones", plus(speech, fan), 1.0f},
                          {"hum at 50.4 Hz", plus(speech, hum(n, rate, 50.4, 0.05f)), 1.0f},
                          {"digital silence", std::vector<float>((size_t)n, 0.0f), 1.0f},
                          {"hum, amount 0", plus(speech, hum(n, rate, 50.0, 0.05f)), 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Channels x{c.signal};
        HumCanceller canceller;
        canceller.prepare(rate, 1);
        canceller.setAmount(c.amount);
        learnAndProcess(canceller, x);
        EXPECT_EQ(x[0], c.signal);
    }
}
