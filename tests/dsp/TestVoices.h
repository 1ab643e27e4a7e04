#pragma once

// Test signals and measures shared by the DSP tests: noise, voiced "speech" with pauses, and levels.
#include <cmath>
#include <random>
#include <vector>

namespace testvoices
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> whiteNoise(int numSamples, float rms, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, rms);
    std::vector<float> x((size_t)numSamples);
    for (auto& s : x)
        s = normal(rng);
    return x;
}

// Voiced "syllables": a 140..220 Hz pitch with 20 harmonics falling 6 dB per octave, on for `onShare` of
// each 0.5 s, silent between.
inline std::vector<float> voiced(int numSamples, double rate, double onShare, float amplitude)
{
    std::vector<float> x((size_t)numSamples, 0.0f);
    double phase = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        const double inSyllable = std::fmod(t, 0.5) / 0.5;
        if (inSyllable >= onShare)
            continue;
        phase += 2.0 * pi * (180.0 + 40.0 * std::sin(2.0 * pi * 0.7 * t)) / rate;
        double sum = 0.0;
        for (int h = 1; h <= 20; ++h)
            sum += std::sin(h * phase) / h;
        x[(size_t)i] = amplitude * (float)(std::sin(pi * inSyllable / onShare) * sum);
    }
    return x;
}

inline std::vector<float> plus(std::vector<float> a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

inline double powerDb(const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double)x[(size_t)i] * x[(size_t)i];
    return 10.0 * std::log10(sum / (to - from) + 1.0e-30);
}

inline double errorDb(const std::vector<float>& reference, const std::vector<float>& x, int from, int to)
{
    std::vector<float> difference((size_t)to);
    for (int i = from; i < to; ++i)
        difference[(size_t)i] = x[(size_t)i] - reference[(size_t)i];
    return powerDb(difference, from, to) - powerDb(reference, from, to);
}
} // namespace testvoices
