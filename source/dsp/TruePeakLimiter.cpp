/*
 * Look-ahead limiter. Each block is copied into a per-channel delay line, and the detector gives a
 * true peak per sample. computeGains turns that peak into one gain shared by all channels, and the
 * delayed samples are scaled by it. The gain comes from a sliding-window maximum of the peaks over
 * the ceiling, then an instant attack with exponential release, then two fixed-point moving
 * averages. All of this state carries across calls until reset().
 */
#include "dsp/TruePeakLimiter.h"
#include "dsp/Decibels.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace
{

// Each of the two moving averages that shape the attack spans this long.
constexpr double averageSeconds = 0.001;

// The release heads exponentially for a gain this far above 1 and stops at 1, so that it gets
// there from any depth within releaseSeconds.
constexpr double releaseTarget = 1.05;
// ln(1.05 / 0.05) = ln 21 ≈ 3.045, so the time constant is about 0.033 s. From gain 0, heading for
// 1.05 crosses 1 after exactly 0.1 s.
constexpr double releaseSeconds = 0.1;

// Reductions are averaged in fixed point, so the sums come back to exactly zero.
constexpr double fixedPointOne = 4294967296.0;

} // namespace

TruePeakLimiter::TruePeakLimiter() noexcept
{
    // Defaults are set here so that the ceiling and the floor are valid before any setter is
    // called.
    setCeilingDb(defaultCeilingDb);
    setMaxReductionDb(defaultMaxReductionDb);
}

void TruePeakLimiter::prepare(double sampleRate, int channels, int blockSize)
{
    assert(sampleRate > 0.0 && channels > 0 && blockSize > 0);
    detector.prepare(sampleRate, channels, blockSize);
    const int detectorDelay = detector.delay();

    // The largest peak over a window as long as the two averages' span, then the averages: the
    // gain reaches each peak's at the peak, along an S-curve that starts a span before it.
    averageLength = std::max(1, (int)std::lround(averageSeconds * sampleRate));
    // Two box averages of length L make a triangle 2L - 1 samples long. Example: at 48 kHz L = 48,
    // so window = 95, and with the detector's delay of 6, latency = 6 + 94 = 100.
    window = 2 * averageLength - 1;
    latency = detectorDelay + window - 1;
    // One factor of averageLength per average, plus the fixed-point scale.
    averageScale = 1.0 / (fixedPointOne * averageLength * averageLength);
    const double releaseTimeConstant = releaseSeconds / std::log(releaseTarget / (releaseTarget - 1.0));
    releaseCoefficient = onePoleCoefficient(1.0 / sampleRate, releaseTimeConstant);

    numChannels = channels;
    maxBlockSize = blockSize;
    lineLength = latency + blockSize;
    lines.assign((size_t)(numChannels * lineLength), 0.0f);
    incoming.assign((size_t)numChannels, nullptr);
    peaks.assign((size_t)blockSize, 0.0f);
    gains.assign((size_t)blockSize, 1.0f);

    // The capacity is a power of two so that ring indices wrap with heldMask.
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
    detector.reset();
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
    // The safety margin goes into the ceiling. -1 dBTP becomes -1.1 dB, about 0.881.
    ceiling = decibelsToGain((float)(dBTP - safetyMarginDb));
}

void TruePeakLimiter::setMaxReductionDb(double dB) noexcept
{
    // A negative value is treated as 0, giving floorGain 1 and no reduction.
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
    // The work buffers are sized to maxBlockSize, so longer calls are split into chunks.
    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
        processChunk(channels, offset, std::min(maxBlockSize, numSamples - offset));
}

void TruePeakLimiter::processChunk(float* const* channels, int offset, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        // New samples go after the latency samples still held, and the detector reads them from
        // there.
        std::copy(channels[c] + offset, channels[c] + offset + numSamples, line(c) + latency);
        incoming[(size_t)c] = line(c) + latency;
    }

    detector.process(incoming.data(), numSamples, peaks.data());
    computeGains(numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = channels[c] + offset;
        float* delayed = line(c);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = gains[(size_t)i] * delayed[i];
        // The unplayed latency tail moves to the front for the next chunk.
        std::copy(delayed + numSamples, delayed + numSamples + latency, delayed);
    }
}

void TruePeakLimiter::computeGains(int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i, ++detected)
    {
        const float peak = peaks[(size_t)i];
        if (peak > ceiling)
        {
            // Entries no larger than the new peak can never be the maximum again, so they are
            // dropped. This keeps the front as the largest peak in the window.
            while (heldBack != heldFront && heldPeaks[(heldBack - 1) & heldMask] <= peak)
                --heldBack;
            heldIndices[heldBack & heldMask] = detected;
            heldPeaks[heldBack & heldMask] = peak;
            ++heldBack;
            lowestGainNeeded = std::min(lowestGainNeeded, (double)ceiling / peak);
        }
        // The front expires once it is window samples old.
        if (heldBack != heldFront && heldIndices[heldFront & heldMask] <= detected - window)
            ++heldFront;

        double target = 1.0;
        if (heldBack != heldFront)
            target = std::max(floorGain, (double)ceiling / heldPeaks[heldFront & heldMask]);
        // Attack is instant through min. Release heads for 1.05, but target caps it at 1.
        envelope = std::min(target, envelope + (releaseTarget - envelope) * releaseCoefficient);

        // The sums are integers, so when no reduction has occurred for 2L samples they return to
        // exactly zero and the gain to exactly 1.
        const auto reduction = (std::int64_t)((1.0 - envelope) * fixedPointOne);
        const auto slot = (size_t)averagePosition;
        firstSum += reduction - firstAverage[slot];
        firstAverage[slot] = reduction;
        secondSum += firstSum - secondAverage[slot];
        secondAverage[slot] = firstSum;
        if (++averagePosition == averageLength)
            averagePosition = 0;

        // The double average spreads each dip over window samples ending at the peak's position.
        // Because latency includes window - 1, the gain is fully down as that peak leaves the
        // delay line.
        const double gain = 1.0 - (double)secondSum * averageScale;
        gains[(size_t)i] = (float)gain;
        lowestGain = std::min(lowestGain, gain);
    }
}
