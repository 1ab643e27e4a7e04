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

void QuillonVoiceProcessor::clearPostChainFilters() noexcept
{
    for (auto& section : clarityEq)
        for (auto& channel : section)
            channel.clearState();
    sibilanceDetector.clearState();
    for (auto& section : deEssShelf)
        section.clearState();
}

void QuillonVoiceProcessor::resetPostChain() noexcept
{
    const double fs = sampleRate.load(std::memory_order_relaxed);

    lastClarity = -1.0f;
    sibilanceDetector.setCoefficients(cookbook::bandPass(sibilanceHz, fs, deEssTwoQ));
    clearPostChainFilters();

    bandEnv = 1.0e-5;
    fullEnv = 1.0e-4;
    deEssDb = 0.0;
    compEnv = 1.0e-5;
    compDb = 0.0;
    levelEnv = 1.0e-4;
    levelDb = 0.0;

    outGain.reset(fs, 0.03);
    outGain.setCurrentAndTargetValue(decibelsToGainTrim(pOut->load(std::memory_order_relaxed)));
}

namespace
{
// One section's coefficients shared by all channels, and each channel's state, laid out so that the
// channels' identical operations sit side by side (the compiler packs them into vector lanes).
template <size_t numChannels> struct SectionLanes
{
    double b0, b1, b2, a1, a2;
    std::array<double, numChannels> z1, z2;

    template <typename Sections> void load(const Sections& perChannel) noexcept
    {
        const Biquad& first = perChannel[0];
        b0 = first.b0, b1 = first.b1, b2 = first.b2, a1 = first.a1, a2 = first.a2;
        for (size_t ch = 0; ch < numChannels; ++ch)
            z1[ch] = perChannel[ch].z1, z2[ch] = perChannel[ch].z2;
    }

    template <typename Sections> void store(Sections& perChannel) const noexcept
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
            perChannel[ch].z1 = z1[ch], perChannel[ch].z2 = z2[ch];
    }

    // Transposed direct form II on every lane; the output is rounded to single precision.
    void process(std::array<double, numChannels>& x) noexcept
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            const double y = b0 * x[ch] + z1[ch];
            z1[ch] = b1 * x[ch] - a1 * y + z2[ch];
            z2[ch] = b2 * x[ch] - a2 * y;
            x[ch] = (float)y;
        }
    }
};

// Runs numChannels channels of a sub-block through the clarity sections (when on) and the de-esser
// shelf, then applies the gains. Both channels of a section always share their coefficients.
template <size_t numChannels>
void applySections(float* const* channels, int start, int count, bool clarityOn,
                   std::array<std::array<Biquad, 2>, 4>& clarityEq, std::array<Biquad, 2>& deEssShelf,
                   const float* gains) noexcept
{
    std::array<SectionLanes<numChannels>, 4> eq;
    SectionLanes<numChannels> shelf;
    for (size_t s = 0; s < eq.size(); ++s)
        eq[s].load(clarityEq[s]);
    shelf.load(deEssShelf);

    for (int i = 0; i < count; ++i)
    {
        std::array<double, numChannels> x;
        for (size_t ch = 0; ch < numChannels; ++ch)
            x[ch] = channels[ch][start + i];
        if (clarityOn)
            for (auto& section : eq)
                section.process(x);
        shelf.process(x);
        for (size_t ch = 0; ch < numChannels; ++ch)
            channels[ch][start + i] = (float)x[ch] * gains[i];
    }

    for (size_t s = 0; s < eq.size(); ++s)
        eq[s].store(clarityEq[s]);
    shelf.store(deEssShelf);
}
} // namespace

void QuillonVoiceProcessor::processPost(juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const float clarity = pClarity->load(std::memory_order_relaxed) * 0.01f;
    const float deess = pDeess->load(std::memory_order_relaxed) * 0.01f;
    const float punch = pPunch->load(std::memory_order_relaxed) * 0.01f;
    const bool levelerOn = pLeveler->load(std::memory_order_relaxed) > 0.5f;
    updateClarityCoeffs(clarity);
    outGain.setTargetValue(decibelsToGainTrim(pOut->load(std::memory_order_relaxed)));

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

        std::array<float, subBlockSize> gains;
        for (int i = 0; i < len; ++i)
            gains[(size_t)i] = outGain.getNextValue() * combined;

        if (nch >= 2)
            applySections<2>(channels, start, len, clarityOn, clarityEq, deEssShelf, gains.data());
        else
            applySections<1>(channels, start, len, clarityOn, clarityEq, deEssShelf, gains.data());

        // The safety limiter.
        for (int ch = 0; ch < nch; ++ch)
            vectormath::tanh(channels[ch] + start, len);
    }
}
