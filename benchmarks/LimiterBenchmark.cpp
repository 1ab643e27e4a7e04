// Speed of the true-peak limiter as a multiple of real time: 48 kHz stereo in the renderer's blocks
// of 4096, on a voice-like signal whose sample peaks sit 6 dB under the ceiling or 6 dB over it.
// Run: build/benchmarks/limiter_benchmark

#include "dsp/TruePeakLimiter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 4096;
constexpr int seconds = 10;
constexpr double ceilingDb = -1.0;
constexpr double pi = 3.14159265358979323846;

// Four syllables a second: a 150 Hz buzz with falling harmonics up to 8 kHz and a little noise.
std::vector<float> makeVoice(unsigned seed, double peakDb)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::vector<double> voice((size_t)(rate * seconds));
    for (size_t i = 0; i < voice.size(); ++i)
    {
        const double t = (double)i / rate;
        double buzz = 0.0;
        for (int harmonic = 1; harmonic * 150 < 8000; ++harmonic)
            buzz += std::sin(2.0 * pi * 150.0 * harmonic * t + harmonic) / harmonic;
        const double syllable = std::pow(std::max(0.0, std::sin(2.0 * pi * 4.0 * t)), 2.0);
        voice[i] = syllable * buzz + noise(random);
    }
    double peak = 0.0;
    for (const double sample : voice)
        peak = std::max(peak, std::abs(sample));
    const double scale = std::pow(10.0, peakDb / 20.0) / peak;
    std::vector<float> samples(voice.size());
    std::transform(voice.begin(), voice.end(), samples.begin(),
                   [scale](double v) { return (float)(v * scale); });
    return samples;
}

void Limiter(benchmark::State& state)
{
    const double overDb = (double)state.range(0);
    const std::array<std::vector<float>, 2> input = {makeVoice(1, ceilingDb + overDb),
                                                     makeVoice(2, ceilingDb + overDb)};
    TruePeakLimiter limiter;
    limiter.prepare(rate, 2, blockSize);
    limiter.setCeilingDb(ceilingDb);

    std::array<std::vector<float>, 2> work = {std::vector<float>(blockSize), std::vector<float>(blockSize)};
    std::array<float*, 2> channels = {work[0].data(), work[1].data()};
    const size_t length = input[0].size();
    for (auto _ : state)
        for (size_t start = 0; start < length; start += blockSize)
        {
            const auto count = std::min((size_t)blockSize, length - start);
            for (size_t c = 0; c < 2; ++c)
                std::copy(input[c].begin() + (std::ptrdiff_t)start,
                          input[c].begin() + (std::ptrdiff_t)(start + count), work[c].begin());
            limiter.process(channels.data(), (int)count);
            benchmark::DoNotOptimize(work[0].data());
        }
    state.counters["x_realtime"] =
        benchmark::Counter((double)state.iterations() * seconds, benchmark::Counter::kIsRate);
    state.counters["reduction_db"] = limiter.maxReductionDb();
}
} // namespace

BENCHMARK(Limiter)->Arg(-6)->Arg(6)->Unit(benchmark::kMillisecond);
