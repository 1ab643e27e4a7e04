/*
 * Removes echo tails and steady noise from up to two channels by applying one gain per frequency
 * bin. process gathers input into hops of hopSize samples. Each full hop shifts into the
 * per-channel history and runs doFrame, which analyses the channel mix, derives bin gains from a
 * noise-floor and a peak tracker, smooths them over frequency and time, publishes band readings,
 * and resynthesises every channel into a circular overlap-add accumulator. Output is read back
 * from that accumulator behind the write position, and each read slot is zeroed. prepare must run
 * before process; restart reseeds only the audio path.
 */
#include "dsp/VoiceEngine.h"
#include "dsp/DisplayBands.h"
#include "dsp/InputRange.h"
#include "dsp/OnePole.h"
#include "dsp/SpectralGainRules.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// Hann analysis times Hann synthesis at 75 % overlap sums to 1.5.
constexpr float overlapScale = 2.0f / 3.0f;
} // namespace

VoiceEngine::VoiceEngine()
{
    for (size_t i = 0; i < window.size(); ++i)
        window[i] =
            (float)(0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * (double)i / frameSize));
    for (auto& band : bandReduction)
        band.store(0.0f, std::memory_order_relaxed);

    // Output sample k after a restart lies under the frames that ended 1, 257, 513 and 769 samples
    // before the restart, at their window positions k, k + 256, k + 512 and k + 768.
    for (int k = 0; k < frameSize; ++k)
    {
        // Example: for k = 0 the terms sit at window positions 0, 256, 512 and 768, with squares
        // 0, 0.25, 1 and 0.25, and 1.5 times overlapScale gives 1; from k = 256 on fewer earlier
        // frames reach the sample, so the weight fades towards 0 by the frame's end.
        float weight = 0.0f;
        for (int i = k; i < frameSize; i += hopSize)
            weight += window[(size_t)i] * window[(size_t)i] * overlapScale;
        restartWeight[(size_t)k] = weight;
    }
}

void VoiceEngine::prepare(double sampleRate, int channels)
{
    numChannels = channels >= 1 ? std::min(channels, maxChannels) : 1;
    for (auto& h : history)
        h.fill(0.0f);
    for (auto& h : hopInput)
        h.fill(0.0f);
    for (auto& o : overlapAdd)
        o.fill(0.0f);
    noiseFloor.fill(0.03f);
    peakHold.fill(1.0e-6f);
    binGain.fill(1.0f);
    bandState.fill(0.0f);
    readPos = 0;
    hopFill = 0;
    writePos = readPos + writeAhead;
    energyEnv = 1.0e-4f;

    const double T = hopSize / sampleRate;
    // At 48 kHz a frame lasts 256 / 48000 ≈ 5.33 ms, so the floor's allowed rise of 4.5 dB per
    // second is about 0.024 dB, a factor near 1.0028, per frame.
    noiseRise = (float)std::pow(10.0, 4.5 * T / 20.0);
    // Peak hold decays with a 0.3 s time constant, about 0.982 per frame at 48 kHz.
    peakDecay = (float)std::exp(-T / 0.3);
    gainUpCoef = (float)onePoleCoefficient(T, 0.012);
    gainDownCoef = (float)onePoleCoefficient(T, 0.055);
    envUpCoef = (float)onePoleCoefficient(T, 0.01);
    envDownCoef = (float)onePoleCoefficient(T, 0.18);
}

void VoiceEngine::restart(const std::array<const float*, maxChannels>& recentInput) noexcept
{
    for (auto& o : overlapAdd)
        o.fill(0.0f);
    for (int c = 0; c < numChannels; ++c)
    {
        const float* recent = recentInput[(size_t)c];
        auto& h = history[(size_t)c];
        std::copy(recent, recent + frameSize, h.begin());
        // Output sample k is h[k], the input from latency samples earlier, scaled by what the lost
        // earlier frames would have added; at unity gain this and the new frames written from
        // writePos sum back to the input.
        for (size_t i = 0; i < (size_t)frameSize; ++i)
            overlapAdd[(size_t)c][i] = h[i] * restartWeight[i];
    }
    for (auto& h : hopInput)
        h.fill(0.0f);
    hopFill = 0;
    readPos = 0;
    writePos = readPos + writeAhead;
}

void VoiceEngine::process(juce::AudioBuffer<float>& buffer, float echo, float noise) noexcept
{
    // Buffer channels past numChannels are left as they came in, and with one buffer channel only
    // channel 0 is processed.
    const int nch = std::min(buffer.getNumChannels(), numChannels);
    const int n = buffer.getNumSamples();

    // Work in runs that end where a hop completes, so each frame is computed before the
    // output of the sample that completes it is read.
    for (int start = 0; start < n;)
    {
        const int len = std::min(n - start, hopSize - hopFill);

        // The run's input is copied out before the same buffer range is overwritten with output
        // below, so the in-place write cannot clobber unread input.
        for (int c = 0; c < nch; ++c)
        {
            const float* in = buffer.getReadPointer(c, start);
            float* hop = hopInput[(size_t)c].data() + hopFill;
            for (int k = 0; k < len; ++k)
                hop[k] = inRangeOrSilence(in[k]);
        }

        hopFill += len;
        if (hopFill == hopSize)
        {
            doFrame(nch, echo, noise);
            hopFill = 0;
        }

        // A run never crosses the end of the accumulator: both its length and the accumulator's
        // size are whole hops, and runs end on hop boundaries.
        const auto slot = (size_t)(readPos & (accumulatorSize - 1));
        for (int c = 0; c < nch; ++c)
        {
            float* finished = overlapAdd[(size_t)c].data() + slot;
            std::copy(finished, finished + len, buffer.getWritePointer(c, start));
            // Zeroing after the read leaves the slot empty for the frame that reaches it one lap
            // of accumulatorSize later.
            std::fill(finished, finished + len, 0.0f);
        }

        readPos += len;
        start += len;
    }
}

void VoiceEngine::doFrame(int channels, float echo, float noise) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        auto& h = history[(size_t)c];
        std::copy(h.begin() + hopSize, h.end(), h.begin());
        std::copy(hopInput[(size_t)c].begin(), hopInput[(size_t)c].end(), h.end() - hopSize);
    }

    // analyse must run before resynthesise: both use fftData, and the magnitudes must be taken
    // before it is overwritten.
    analyse(channels);
    computeGains(echo, noise);
    smoothGains();
    updateBands();
    resynthesise(channels);
    writePos += hopSize;
}

void VoiceEngine::windowedForward(const float* samples) noexcept
{
    for (size_t i = 0; i < (size_t)frameSize; ++i)
        fftData[i] = samples[i] * window[i];
    fft.forward(fftData.data(), fftData.data());
}

void VoiceEngine::analyse(int channels) noexcept
{
    if (channels >= 2)
    {
        for (size_t i = 0; i < (size_t)frameSize; ++i)
            mixFrame[i] = 0.5f * (history[0][i] + history[1][i]);
    }
    else
    {
        mixFrame = history[0];
    }
    windowedForward(mixFrame.data());

    for (size_t b = 0; b < (size_t)numBins; ++b)
    {
        // fftData is read as interleaved real and imaginary pairs, bin b at 2b and 2b + 1.
        const float re = fftData[2 * b];
        const float im = fftData[2 * b + 1];
        magnitude[b] = std::sqrt(re * re + im * im) + 1.0e-9f;
    }
}

void VoiceEngine::computeGains(float echo, float noise) noexcept
{
    float total = 0.0f;
    for (float m : magnitude)
        total += m;

    energyEnv += (total - energyEnv) * (total > energyEnv ? envUpCoef : envDownCoef);
    const SpectralGainRules rules(echo, noise, SpectralGainRules::tail(total, energyEnv));

    // Simple per-bin loops, so that the compiler vectorises them.
    for (size_t b = 0; b < (size_t)numBins; ++b)
    {
        const float m = magnitude[b];
        // Minimum tracker: it drops at once to a lower magnitude, otherwise it creeps up by
        // noiseRise each frame.
        noiseFloor[b] = noiseFloor[b] > m ? m : noiseFloor[b] * noiseRise;
        peakHold[b] = std::max(peakHold[b] * peakDecay, m);
    }

    if (rules.noiseOn)
        for (size_t b = 0; b < (size_t)numBins; ++b)
            rawGain[b] = rules.noiseGain(magnitude[b], noiseFloor[b]);
    else
        rawGain.fill(1.0f);

    if (rules.echoOn)
    {
        for (size_t b = 0; b < (size_t)numBins; ++b)
            echoShape[b] = SpectralGainRules::echoRatio(magnitude[b], peakHold[b]);
        vectormath::pow(echoShape.data(), rules.echoExponent, numBins);
        for (size_t b = 0; b < (size_t)numBins; ++b)
            rawGain[b] *= rules.echoGain(echoShape[b]);
    }
}

void VoiceEngine::smoothGains() noexcept
{
    constexpr size_t last = numBins - 1;
    std::array<float, numBins> target;
    // Spreads each gain over its neighbours with weights 1-2-1 over 4, the edge bins standing in
    // for their missing neighbour; example: all gains 1 except bin 10 at 0.2 gives targets 0.8,
    // 0.6 and 0.8 for bins 9 to 11.
    target[0] = (3.0f * rawGain[0] + rawGain[1]) / 4.0f;
    for (size_t b = 1; b < last; ++b)
        target[b] = (rawGain[b - 1] + 2.0f * rawGain[b] + rawGain[b + 1]) / 4.0f;
    target[last] = (rawGain[last - 1] + 3.0f * rawGain[last]) / 4.0f;

    for (size_t b = 0; b <= last; ++b)
        binGain[b] += (target[b] - binGain[b]) * (target[b] > binGain[b] ? gainUpCoef : gainDownCoef);
}

void VoiceEngine::updateBands() noexcept
{
    for (int j = 0; j < numBands; ++j)
    {
        const int lo = displayBands::edgeBin(j);
        const int hi = displayBands::edgeBin(j + 1);
        const float g = *std::min_element(binGain.begin() + lo, binGain.begin() + hi + 1);
        // Gain becomes positive dB of cut, clamped at 60 dB by the 0.001 floor; g = 0.1 reads 20
        // dB.
        const float v = -20.0f * std::log10(std::max(0.001f, g));
        auto& state = bandState[(size_t)j];
        state += (v - state) * (v > state ? 0.5f : 0.15f);
        bandReduction[(size_t)j].store(state, std::memory_order_relaxed);
    }
}

void VoiceEngine::resynthesise(int channels) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        windowedForward(history[(size_t)c].data());
        for (size_t b = 0; b < (size_t)numBins; ++b)
        {
            // Real and imaginary parts get the same real gain, so each bin keeps its phase.
            fftData[2 * b] *= binGain[b];
            fftData[2 * b + 1] *= binGain[b];
        }
        fft.inverse(fftData.data(), fftData.data());

        // The frame lands in at most two contiguous runs of the circular accumulator.
        auto& acc = overlapAdd[(size_t)c];
        // writePos is always a multiple of hopSize; example: at slot 3584 the first 512 samples
        // fill 3584 to 4095 and the other 512 wrap to 0 to 511.
        const auto first = (size_t)(writePos & (accumulatorSize - 1));
        const size_t firstRun = std::min((size_t)frameSize, (size_t)accumulatorSize - first);
        for (size_t i = 0; i < firstRun; ++i)
            acc[first + i] += fftData[i] * window[i] * overlapScale;
        for (size_t i = firstRun; i < (size_t)frameSize; ++i)
            acc[i - firstRun] += fftData[i] * window[i] * overlapScale;
    }
}
