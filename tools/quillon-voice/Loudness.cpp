/*
 * Measures one signal fed in pieces: sample peak, true peak, RMS, noise floor, integrated loudness
 * and loudness range. Each add call interleaves the samples for libebur128, which gives loudness,
 * range and true peak. The same call folds the samples into running sums and into a histogram of
 * 50 ms window levels, so memory does not grow with the signal's length. result reads everything
 * at the end. Pieces must arrive in order, because windows span call boundaries.
 */
#include "Loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
constexpr double floorDb = -150.0; // the histogram's lowest step: digital silence and below
constexpr int stepsPerDb = 10;
constexpr double quietestShare = 0.05;
} // namespace

// At 48 kHz a window is 2400 frames. The histogram has 1501 bins of 0.1 dB, from -150 dB in bin 0
// to 0 dB in bin 1500.
LoudnessMeter::LoudnessMeter(int numChannels, double sampleRate)
    : channels(numChannels), windowLength(std::max(1, (int)std::lround(sampleRate * 0.05))),
      windowLevels((size_t)(-floorDb * stepsPerDb) + 1, 0)
{
    state = ebur128_init((unsigned)numChannels, (unsigned long)std::lround(sampleRate),
                         EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM | EBUR128_MODE_TRUE_PEAK);
    // A failed libebur128 init is reported as an allocation failure.
    if (state == nullptr)
        throw std::bad_alloc();
}

LoudnessMeter::~LoudnessMeter()
{
    ebur128_destroy(&state);
}

void LoudnessMeter::add(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    if (numSamples <= 0)
        return;
    // The interleaving buffer grows to the largest piece seen and is then reused.
    interleaved.resize((size_t)(numSamples * channels));
    for (int c = 0; c < channels; ++c)
    {
        const float* source = buffer.getReadPointer(c, start);
        for (int i = 0; i < numSamples; ++i)
            interleaved[(size_t)(i * channels + c)] = source[i];
        const auto range = juce::FloatVectorOperations::findMinAndMax(source, numSamples);
        // The peak is the largest magnitude of either sign across all channels.
        peak = std::max({peak, range.getEnd(), -range.getStart()});
    }
    ebur128_add_frames_float(state, interleaved.data(), (size_t)numSamples);
    addWindows(buffer, start, numSamples);
}

void LoudnessMeter::addWindows(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        double square = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            const double sample = buffer.getSample(c, start + i);
            square += sample * sample;
        }
        sumOfSquares += square;
        windowSum += square;
        // A window closes every windowLength frames, counted across calls; a final partial window
        // is never counted.
        if (++windowFilled == windowLength)
        {
            // Power is the mean square per sample over all channels. For example, a mean square of
            // 0.001 is -30 dB and lands in bin (-30 + 150) × 10 = 1200.
            const double power = windowSum / (windowLength * channels);
            const double db = power > 0.0 ? 10.0 * std::log10(power) : floorDb;
            const auto step = (size_t)std::lround((std::clamp(db, floorDb, 0.0) - floorDb) * stepsPerDb);
            ++windowLevels[std::min(step, windowLevels.size() - 1)];
            windowFilled = 0;
            windowSum = 0.0;
        }
    }
    // samplesMeasured counts the samples of every channel, matching the all-channel sum of squares
    // that RMS divides.
    samplesMeasured += (juce::int64)numSamples * channels;
}

double LoudnessMeter::noiseFloor() const
{
    juce::int64 windows = 0;
    for (const auto count : windowLevels)
        windows += count;
    if (windows == 0)
        return -std::numeric_limits<double>::infinity();
    // The quietest 5% of windows, and at least one, are used: with 200 windows, the 10 lowest.
    const auto wanted = std::max<juce::int64>(1, (juce::int64)std::ceil((double)windows * quietestShare));
    juce::int64 taken = 0;
    double power = 0.0;
    for (size_t step = 0; step < windowLevels.size() && taken < wanted; ++step)
    {
        // A bin may be taken only in part, so exactly `wanted` windows go into the average.
        const auto here = std::min(windowLevels[step], wanted - taken);
        power += (double)here * std::pow(10.0, (floorDb + (double)step / stepsPerDb) / 10.0);
        taken += here;
    }
    // The chosen windows are averaged in linear power using their bins' levels, then converted to
    // dB. All-silent windows give -150, and no complete window at all gives minus infinity.
    return 10.0 * std::log10(power / (double)taken);
}

Levels LoudnessMeter::result() const
{
    constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
    Levels levels{minusInfinity, minusInfinity, minusInfinity, minusInfinity, minusInfinity, minusInfinity};
    if (peak > 0.0f)
        levels.peakDb = 20.0 * std::log10((double)peak);
    // The true peak is the largest of the per-channel values; a channel whose query fails is
    // skipped.
    double truePeak = 0.0;
    for (int c = 0; c < channels; ++c)
        if (double p = 0.0; ebur128_true_peak(state, (unsigned)c, &p) == EBUR128_SUCCESS)
            truePeak = std::max(truePeak, p);
    if (truePeak > 0.0)
        levels.truePeakDb = 20.0 * std::log10(truePeak);
    if (sumOfSquares > 0.0)
        levels.rmsDb = 10.0 * std::log10(sumOfSquares / (double)samplesMeasured);
    levels.noiseFloorDb = noiseFloor();

    double value = 0.0;
    if (ebur128_loudness_global(state, &value) == EBUR128_SUCCESS && std::isfinite(value))
        levels.loudnessLufs = value;
    // The range is reported only when integrated loudness is finite.
    if (ebur128_loudness_range(state, &value) == EBUR128_SUCCESS && std::isfinite(value) &&
        std::isfinite(levels.loudnessLufs))
        levels.rangeLu = value;
    return levels;
}
