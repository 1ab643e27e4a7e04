/*
 * Feeds each piece of a signal to three measurements at once: libebur128 for integrated loudness
 * and range, running sums for the RMS and for 50 ms window powers that track the quietest
 * half-second, and an oversampling true-peak detector that is passed over where it cannot find a
 * new maximum. result() reads all of them without changing the meter, flushing a copy of the
 * detector.
 */
#include "delivery/Loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
constexpr int truePeakBlock = 4096;
} // namespace

LoudnessMeter::LoudnessMeter(int numChannels, double sampleRate)
    : channels(numChannels), peaks(truePeakBlock),
      windowLength(std::max(1, (int)std::lround(sampleRate * 0.05)))
{
    truePeaks.prepare(sampleRate, numChannels, truePeakBlock);
    state = ebur128_init((unsigned)numChannels, (unsigned long)std::lround(sampleRate),
                         EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM);
    // A failed init is reported as an allocation failure.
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
    // libebur128 takes interleaved frames: sample i of channel c lands at i * channels + c, so two
    // channels give L0 R0 L1 R1.
    interleaved.resize((size_t)(numSamples * channels));
    for (int c = 0; c < channels; ++c)
    {
        const float* source = buffer.getReadPointer(c, start);
        for (int i = 0; i < numSamples; ++i)
            interleaved[(size_t)(i * channels + c)] = source[i];
    }
    ebur128_add_frames_float(state, interleaved.data(), (size_t)numSamples);
    addWindows(buffer, start, numSamples);
    addPeaks(buffer, start, numSamples);
}

void LoudnessMeter::addWindows(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    for (int done = 0; done < numSamples;)
    {
        // A window may straddle calls: windowFilled carries its filled part over, and n stops at
        // the window's end.
        const int n = std::min(numSamples - done, windowLength - windowFilled);
        double square = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            const float* samples = buffer.getReadPointer(c, start + done);
            double channelSum = 0.0;
            for (int i = 0; i < n; ++i)
                channelSum += (double)samples[i] * samples[i];
            square += channelSum;
        }
        sumOfSquares += square;
        windowSum += square;
        windowFilled += n;
        done += n;
        if (windowFilled == windowLength)
        {
            // Mean square per sample over all channels: two channels at a constant 0.5 give 0.25.
            addWindowPower(windowSum / (windowLength * channels));
            windowFilled = 0;
            windowSum = 0.0;
        }
    }
    // Counts samples across channels, the divisor of rmsDb.
    samplesMeasured += (juce::int64)numSamples * channels;
}

// The sample peak, and the true peak. Only the highest true peak counts: a stretch whose samples, and the
// ones just before, cannot reach above it between them is taken in without interpolating.
void LoudnessMeter::addPeaks(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    for (int done = 0; done < numSamples; done += truePeakBlock)
    {
        const int n = std::min(truePeakBlock, numSamples - done);
        const float* channelsAt[2] = {};
        float stretchPeak = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            channelsAt[c] = buffer.getReadPointer(c, start + done);
            stretchPeak = std::max(stretchPeak, buffer.getMagnitude(c, start + done, n));
        }
        // The interpolation also spans the previous stretch's last samples, so both stretches'
        // sample peaks are taken; when even the larger one times the overshoot bound cannot beat
        // the current true peak, the costly interpolation is passed over.
        if (std::max(stretchPeak, previousStretchPeak) * truePeaks.overshootBound() <= truePeak)
            truePeaks.skip(channelsAt, n);
        else
        {
            truePeaks.process(channelsAt, n, peaks.data());
            truePeak = std::max(truePeak, *std::max_element(peaks.begin(), peaks.begin() + n));
        }
        previousStretchPeak = stretchPeak;
        peak = std::max(peak, stretchPeak);
    }
}

// A stretch counts once its ten windows hold no digital silence, which is no room tone.
void LoudnessMeter::addWindowPower(double power)
{
    // A ring of ten: window k goes to slot k % 10, so after ten windows it holds the last ten in
    // some rotation, which the mean does not mind.
    stretch[(size_t)(windowsSeen % (juce::int64)stretch.size())] = power;
    ++windowsSeen;
    sumOfWindows += power;
    // A window of exactly zero power restarts the count, so a stretch is taken only once ten
    // non-silent windows fill the ring.
    windowsSinceSilence = power > 0.0 ? windowsSinceSilence + 1 : 0;
    if (windowsSinceSilence >= (juce::int64)stretch.size())
    {
        double sum = 0.0;
        for (const double windowPower : stretch)
            sum += windowPower;
        quietestStretch = std::min(quietestStretch, sum / (double)stretch.size());
    }
}

double LoudnessMeter::noiseFloor() const
{
    if (std::isfinite(quietestStretch))
        return 10.0 * std::log10(quietestStretch);
    // Shorter than a stretch, or silence throughout.
    if (windowsSeen == 0 || windowsSeen >= (juce::int64)stretch.size() || sumOfWindows <= 0.0)
        return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(sumOfWindows / (double)windowsSeen);
}

Levels LoudnessMeter::result() const
{
    constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
    Levels levels{minusInfinity, minusInfinity, minusInfinity, minusInfinity, minusInfinity, minusInfinity};
    if (peak > 0.0f)
        levels.peakDb = 20.0 * std::log10((double)peak);
    // The last samples' peaks come out of the detector behind silence.
    auto tail = truePeaks;
    std::vector<float> silence((size_t)std::max(1, tail.delay()), 0.0f);
    const float* silent[2] = {silence.data(), silence.data()};
    std::vector<float> tailPeaks(silence.size());
    tail.process(silent, tail.delay(), tailPeaks.data());
    const float highest = std::max(truePeak, *std::max_element(tailPeaks.begin(), tailPeaks.end()));
    if (highest > 0.0f)
        levels.truePeakDb = 20.0 * std::log10((double)highest);
    if (sumOfSquares > 0.0)
        levels.rmsDb = 10.0 * std::log10(sumOfSquares / (double)samplesMeasured);
    levels.noiseFloorDb = noiseFloor();

    double value = 0.0;
    if (ebur128_loudness_global(state, &value) == EBUR128_SUCCESS && std::isfinite(value))
        levels.loudnessLufs = value;
    // The range is reported only beside a finite integrated loudness.
    if (ebur128_loudness_range(state, &value) == EBUR128_SUCCESS && std::isfinite(value) &&
        std::isfinite(levels.loudnessLufs))
        levels.rangeLu = value;
    return levels;
}
