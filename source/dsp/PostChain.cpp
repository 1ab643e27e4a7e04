#include "dsp/Decibels.h"
#include "dsp/VectorMath.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr int subBlockSize = 32;
constexpr double deEssShelfHz = 5500.0;
constexpr double sibilanceHz = 6500.0;
constexpr double deEssTwoQ = 1.6;
} // namespace

void QuillonVoiceProcessor::resetPostChain() noexcept
{
    const double fs = sampleRate.load(std::memory_order_relaxed);

    lastClarity = -1.0f;
    for (auto& section : clarityEq)
        for (auto& channel : section)
            channel.clearState();

    sibilanceDetector.setCoefficients(cookbook::bandPass(sibilanceHz, fs, deEssTwoQ));
    sibilanceDetector.clearState();
    for (auto& section : deEssShelf)
        section.clearState();

    bandEnv = 1.0e-5;
    fullEnv = 1.0e-4;
    deEssDb = 0.0;
    compEnv = 1.0e-5;
    compDb = 0.0;
    levelEnv = 1.0e-4;
    levelDb = 0.0;

    outGain.reset(fs, 0.03);
    outGain.setCurrentAndTargetValue(decibelsToGain(pOut->load(std::memory_order_relaxed)));
}

void QuillonVoiceProcessor::processPost(juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const float clarity = pClarity->load(std::memory_order_relaxed) * 0.01f;
    const float deess = pDeess->load(std::memory_order_relaxed) * 0.01f;
    const float punch = pPunch->load(std::memory_order_relaxed) * 0.01f;
    const bool levelerOn = pLeveler->load(std::memory_order_relaxed) > 0.5f;
    updateClarityCoeffs(clarity);
    outGain.setTargetValue(decibelsToGain(pOut->load(std::memory_order_relaxed)));

    const int n = buffer.getNumSamples();
    if (n < 1)
        return;

    const double fs = sampleRate.load(std::memory_order_relaxed);
    const double w0 = cookbook::angularFrequency(deEssShelfHz, fs);
    const ShelfConstants shelf{cookbook::isRealisable(deEssShelfHz, fs), std::cos(w0),
                               std::sin(w0) / deEssTwoQ};
    const double slope = 1.0 - 1.0 / (1.0 + 3.0 * punch);
    const float makeup = decibelsToGain(5.0f * punch);
    const bool clarityOn = clarity > 0.001f;

    const int nch = std::min(numChannels, buffer.getNumChannels());
    float* const channels[2] = {buffer.getWritePointer(0), nch >= 2 ? buffer.getWritePointer(1) : nullptr};

    for (int start = 0; start < n; start += subBlockSize)
    {
        const int len = std::min(subBlockSize, n - start);

        double sumFull = 0.0;
        double sumBand = 0.0;
        for (int i = start; i < start + len; ++i)
        {
            const float mix = nch >= 2 ? 0.5f * (channels[0][i] + channels[1][i]) : channels[0][i];
            const auto band = (float)sibilanceDetector.process(mix);
            sumFull += (double)mix * mix;
            sumBand += (double)band * band;
        }

        const double dt = len / fs;
        const double rmsFull = std::sqrt(sumFull / len) + 1.0e-9;
        const double rmsBand = std::sqrt(sumBand / len) + 1.0e-9;

        updateDeEsser(rmsBand, rmsFull, dt, deess, shelf);
        const float compGain = updateCompressor(rmsFull, dt, punch, slope);
        const float levelerLin = updateLeveler(rmsFull, dt, levelerOn);
        const float combined = compGain * makeup * levelerLin;

        for (int i = start; i < start + len; ++i)
        {
            const float gain = outGain.getNextValue() * combined;
            for (int ch = 0; ch < nch; ++ch)
            {
                double x = channels[ch][i];
                if (clarityOn)
                    for (auto& section : clarityEq)
                        x = (float)section[(size_t)ch].process(x);
                const auto y = (float)deEssShelf[(size_t)ch].process(x);
                channels[ch][i] = y * gain;
            }
        }

        // The safety limiter.
        for (int ch = 0; ch < nch; ++ch)
            vectormath::tanh(channels[ch] + start, len);
    }
}
