/*
 * Gathers a noise estimate over a recording. `add` mixes the channels into frames that overlap by
 * half, and `analyseFrame` windows and transforms each frame, then files its bin powers under a
 * class ranked by the frame's mean log power. `meanNoisePower` averages the bins of the quietest
 * frames, taking classes from the quietest up until the requested share of all frames is reached.
 * A class's sums are allocated only when its first frame arrives.
 */
#include "dsp/NoiseProfile.h"
#include "dsp/FastLog.h"
#include "dsp/InputRange.h"
#include "dsp/NoiseFrames.h"

#include <algorithm>

namespace
{
// Rank classes are 0.1 dB wide (noise alone spreads a frame's rank over about 1 dB), from -130 dB
// (below any 24-bit recording's noise: digital silence, the quietest class) to +90 dB.
constexpr float lowestRankDb = -130.0f;
constexpr float classesPerDb = 10.0f;
constexpr int numClasses = 2200;
// 10·log10(2): dB of power per unit of log2.
constexpr float dbPerLog2 = 3.0103f;
} // namespace

NoiseProfile::NoiseProfile(double sampleRate, int numChannels)
    : channels(std::clamp(numChannels, 1, 2)), frameSize(1 << noiseframes::order(sampleRate)),
      hopSize(frameSize / 2), numBins(frameSize / 2 + 1), fft(noiseframes::order(sampleRate)),
      window(noiseframes::sqrtHann(frameSize)), frame((size_t)frameSize, 0.0f),
      spectrum((size_t)frameSize + 2), power((size_t)numBins), fill(0), classCounts(numClasses, 0),
      classSums(numClasses)
{
}

void NoiseProfile::add(const float* const* input, int numSamples)
{
    for (int start = 0; start < numSamples;)
    {
        const int len = std::min(numSamples - start, frameSize - fill);
        for (int i = 0; i < len; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += inRangeOrSilence(input[c][start + i]);
            frame[(size_t)(fill + i)] = sum / (float)channels;
        }
        fill += len;
        start += len;
        if (fill == frameSize)
        {
            analyseFrame();
            // The second half is kept as the next frame's first half, so each new frame needs only
            // `hopSize` new samples.
            std::copy(frame.begin() + hopSize, frame.end(), frame.begin());
            fill = frameSize - hopSize;
        }
    }
}

void NoiseProfile::analyseFrame()
{
    for (size_t i = 0; i < (size_t)frameSize; ++i)
        spectrum[i] = frame[i] * window[i];
    fft.forward(spectrum.data(), spectrum.data());
    noiseframes::powerOf(spectrum.data(), power.data(), (size_t)numBins);

    const int rank = rankClass();
    auto& sums = classSums[(size_t)rank];
    if (sums.empty())
        sums.assign((size_t)numBins, 0.0);
    for (size_t b = 0; b < (size_t)numBins; ++b)
        sums[b] += power[b];
    ++classCounts[(size_t)rank];
}

int NoiseProfile::rankClass() const noexcept
{
    float sum = 0.0f;
    // The mean of log2 over the bins, times dbPerLog2, is the frame's geometric mean power in dB;
    // the 1e-30 keeps empty bins finite for fastlog.
    for (float p : power)
        sum += fastlog::log2(p + 1.0e-30f);
    const float rankDb = std::clamp(dbPerLog2 * sum / (float)numBins, lowestRankDb, 90.0f);
    // For example, a rank of -60 dB falls in class (−60+130)·10 = 700; +90 dB would give 2200,
    // which is held to 2199.
    return std::min((int)((rankDb - lowestRankDb) * classesPerDb), numClasses - 1);
}

std::vector<float> NoiseProfile::meanNoisePower(double quietShare) const
{
    std::int64_t total = 0;
    for (auto count : classCounts)
        total += count;
    std::vector<float> mean((size_t)numBins, 0.0f);
    if (total == 0)
        return mean;

    // Whole classes from the quietest up, and the share of the last one that completes the count.
    const double wanted = std::max(1.0, quietShare * (double)total);
    std::vector<double> sum((size_t)numBins, 0.0);
    double taken = 0.0;
    for (size_t k = 0; k < classCounts.size() && taken < wanted; ++k)
    {
        // Empty classes are skipped; their `classSums` were never allocated.
        if (classCounts[k] == 0)
            continue;
        const double weight = std::min(1.0, (wanted - taken) / (double)classCounts[k]);
        for (size_t b = 0; b < (size_t)numBins; ++b)
            sum[b] += weight * classSums[k][b];
        taken += weight * (double)classCounts[k];
    }
    // The weighted frame count `taken` is the divisor, so a class taken in part counts in part.
    for (size_t b = 0; b < (size_t)numBins; ++b)
        mean[b] = (float)(sum[b] / taken);
    return mean;
}
