#include "dsp/TruePeakLimiter.h"
#include "dsp/Decibels.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The interpolator reaches this many input samples to either side of each point it finds, at 4x
// and at 2x: a Hann-windowed sinc of the length and form that true-peak meters use (48 taps at
// 4x), so that they read the output as this detector does.
constexpr int halfLength4x = 6;
constexpr int halfLength2x = 12;

// Each of the two moving averages that shape the attack spans this long.
constexpr double averageSeconds = 0.001;

// The release heads exponentially for a gain this far above 1 and stops at 1, so that it gets
// there from any depth within releaseSeconds.
constexpr double releaseTarget = 1.05;
constexpr double releaseSeconds = 0.1;

// Headroom under the ceiling for meters whose interpolators differ from this one.
constexpr double safetyMarginDb = 0.1;

// Reductions are averaged in fixed point, so the sums come back to exactly zero.
constexpr double fixedPointOne = 4294967296.0;

// Raises peak[i] to the magnitude of sum_k taps[k] * reach[i + k].
template <size_t numTaps, size_t size>
void interpolatePeaks(const std::array<float, size>& phase, const float* reach, float* peak,
                      int numSamples) noexcept
{
    std::array<float, numTaps> taps{};
    std::copy(phase.begin(), phase.begin() + numTaps, taps.begin());
    for (int i = 0; i < numSamples; ++i)
    {
        float value = 0.0f;
        for (size_t k = 0; k < numTaps; ++k)
            value += taps[k] * reach[(size_t)i + k];
        peak[i] = std::max(peak[i], std::abs(value));
    }
}
} // namespace

TruePeakLimiter::TruePeakLimiter() noexcept
{
    setCeilingDb(defaultCeilingDb);
    setMaxReductionDb(defaultMaxReductionDb);
}

void TruePeakLimiter::prepare(double sampleRate, int channels, int blockSize)
{
    assert(sampleRate > 0.0 && channels > 0 && blockSize > 0);
    factor = sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1;
    detectorDelay = factor == 4 ? halfLength4x : factor == 2 ? halfLength2x : 0;

    // Phase p finds the point p/factor of a sample after x[t] from x[t - half + 1 .. t + half],
    // each phase scaled to pass DC at unity.
    for (int p = 1; p < factor; ++p)
    {
        auto& phase = interpolator[(size_t)(p - 1)];
        std::array<double, maxInterpolatorTaps> taps{};
        double sum = 0.0;
        for (int k = 0; k < 2 * detectorDelay; ++k)
        {
            const double distance = (double)(detectorDelay - 1 - k) + (double)p / factor;
            const double edge = distance / detectorDelay;
            const double tap = std::sin(pi * distance) / (pi * distance) * 0.5 * (1.0 + std::cos(pi * edge));
            taps[(size_t)k] = tap;
            sum += tap;
        }
        for (size_t k = 0; k < taps.size(); ++k)
            phase[k] = (float)(taps[k] / sum);
    }

    // The largest peak over a window as long as the two averages' span, then the averages: the
    // gain reaches each peak's at the peak, along an S-curve that starts a span before it.
    averageLength = std::max(1, (int)std::lround(averageSeconds * sampleRate));
    window = 2 * averageLength - 1;
    latency = detectorDelay + window - 1;
    averageScale = 1.0 / (fixedPointOne * averageLength * averageLength);
    const double releaseTimeConstant = releaseSeconds / std::log(releaseTarget / (releaseTarget - 1.0));
    releaseCoefficient = onePoleCoefficient(1.0 / sampleRate, releaseTimeConstant);

    numChannels = channels;
    maxBlockSize = blockSize;
    lineLength = latency + blockSize;
    lines.assign((size_t)(numChannels * lineLength), 0.0f);
    peaks.assign((size_t)blockSize, 0.0f);
    gains.assign((size_t)blockSize, 1.0f);

    size_t heldCapacity = 1;
    while (heldCapacity < (size_t)window)
        heldCapacity *= 2;
    heldIndices.assign(heldCapacity, 0);
    heldPeaks.assign(heldCapacity, 0.0f);
    heldMask = heldCapacity - 1;

    firstAverage.assign((size_t)averageLength, 0);
    secondAverage.assign((size_t)averageLength, 0);
    reset();
}

void TruePeakLimiter::reset() noexcept
{
    std::fill(lines.begin(), lines.end(), 0.0f);
    heldFront = heldBack = 0;
    detected = 0;
    envelope = 1.0;
    std::fill(firstAverage.begin(), firstAverage.end(), 0);
    std::fill(secondAverage.begin(), secondAverage.end(), 0);
    firstSum = secondSum = 0;
    averagePosition = 0;
    lowestGain = lowestGainNeeded = 1.0;
}

void TruePeakLimiter::setCeilingDb(double dBTP) noexcept
{
    ceiling = decibelsToGain((float)(dBTP - safetyMarginDb));
}

void TruePeakLimiter::setMaxReductionDb(double dB) noexcept
{
    floorGain = decibelsToGain(-std::max(0.0, dB));
}

double TruePeakLimiter::maxReductionDb() const noexcept
{
    return 20.0 * std::log10(1.0 / lowestGain);
}

double TruePeakLimiter::maxReductionNeededDb() const noexcept
{
    return 20.0 * std::log10(1.0 / lowestGainNeeded);
}

void TruePeakLimiter::process(float* const* channels, int numSamples) noexcept
{
    assert(maxBlockSize > 0);
    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
        processChunk(channels, offset, std::min(maxBlockSize, numSamples - offset));
}

void TruePeakLimiter::processChunk(float* const* channels, int offset, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        std::copy(channels[c] + offset, channels[c] + offset + numSamples, line(c) + latency);

    detectPeaks(numSamples);
    computeGains(numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = channels[c] + offset;
        float* delayed = line(c);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = gains[(size_t)i] * delayed[i];
        std::copy(delayed + numSamples, delayed + numSamples + latency, delayed);
    }
}

// peaks[i]: the largest magnitude over the channels at the sample detectorDelay before the i-th
// new one and at the interpolated points up to the next sample.
void TruePeakLimiter::detectPeaks(int numSamples) noexcept
{
    float* peak = peaks.data();
    std::fill(peak, peak + numSamples, 0.0f);
    for (int c = 0; c < numChannels; ++c)
    {
        const float* samples = line(c) + latency - detectorDelay;
        for (int i = 0; i < numSamples; ++i)
            peak[i] = std::max(peak[i], std::abs(samples[i]));

        const float* reach = samples - detectorDelay + 1;
        for (int p = 1; p < factor; ++p)
        {
            const auto& phase = interpolator[(size_t)(p - 1)];
            if (factor == 4)
                interpolatePeaks<2 * halfLength4x>(phase, reach, peak, numSamples);
            else
                interpolatePeaks<2 * halfLength2x>(phase, reach, peak, numSamples);
        }
    }
}

void TruePeakLimiter::computeGains(int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i, ++detected)
    {
        const float peak = peaks[(size_t)i];
        if (peak > ceiling)
        {
            while (heldBack != heldFront && heldPeaks[(heldBack - 1) & heldMask] <= peak)
                --heldBack;
            heldIndices[heldBack & heldMask] = detected;
            heldPeaks[heldBack & heldMask] = peak;
            ++heldBack;
            lowestGainNeeded = std::min(lowestGainNeeded, (double)ceiling / peak);
        }
        if (heldBack != heldFront && heldIndices[heldFront & heldMask] <= detected - window)
            ++heldFront;

        double target = 1.0;
        if (heldBack != heldFront)
            target = std::max(floorGain, (double)ceiling / heldPeaks[heldFront & heldMask]);
        envelope = std::min(target, envelope + (releaseTarget - envelope) * releaseCoefficient);

        const auto reduction = (std::int64_t)((1.0 - envelope) * fixedPointOne);
        const auto slot = (size_t)averagePosition;
        firstSum += reduction - firstAverage[slot];
        firstAverage[slot] = reduction;
        secondSum += firstSum - secondAverage[slot];
        secondAverage[slot] = firstSum;
        if (++averagePosition == averageLength)
            averagePosition = 0;

        const double gain = 1.0 - (double)secondSum * averageScale;
        gains[(size_t)i] = (float)gain;
        lowestGain = std::min(lowestGain, gain);
    }
}
