/*
 * Processes each 32-sample sub-block in three steps. It first measures the full-band and
 * de-ess-band power of the channel mix. From those it updates the de-esser, compressor and leveler
 * once and builds a per-sample gain with the ramped output trim. It then runs the filters sample
 * by sample in double-precision lanes, applies the gains and ends with tanh. prepare must run
 * before process.
 */
#include "dsp/PostChain.h"
#include "dsp/Decibels.h"
#include "dsp/VectorMath.h"

#include <cmath>

void PostChain::prepare(double newSampleRate, float outDb) noexcept
{
    sampleRate = newSampleRate;
    clarity.prepare(sampleRate);
    deEsser.prepare(sampleRate);
    compressor.reset();
    leveler.reset();
    // The output trim moves in a linear 30 ms ramp.
    outGain.reset(sampleRate, 0.03);
    outGain.setCurrentAndTargetValue(decibelsToGainTrim(outDb));
}

void PostChain::clearFilters() noexcept
{
    clarity.clearState();
    deEsser.clearFilters();
}

namespace
{
// One section's coefficients shared by all channels, and each channel's state, laid out so that the
// channels' identical operations sit side by side (the compiler packs them into vector lanes).
template <size_t numChannels> struct SectionLanes
{
    // The coefficients come from channel 0 only; load relies on both channels sharing them.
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
            // Each section's output is rounded to float while its state stays in double.
            x[ch] = (float)y;
        }
    }
};

// Runs numChannels channels of a sub-block through the clarity sections (when on) and the de-esser
// shelf, then applies the gains. Both channels of a section always share their coefficients.
template <size_t numChannels>
void applySections(float* const* channels, int start, int count, bool clarityOn,
                   ClarityEqualiser::Sections& clarityEq, std::array<Biquad, 2>& deEssShelf,
                   const float* gains) noexcept
{
    // The states are copied into local lanes for the sub-block and stored back at the end; without
    // the store every sub-block would restart the filters.
    std::array<SectionLanes<numChannels>, ClarityEqualiser::numSections> eq;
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

void PostChain::process(juce::AudioBuffer<float>& buffer, int numChannels,
                        const PostChainSettings& settings) noexcept
{
    clarity.setAmount(settings.clarity);
    outGain.setTargetValue(decibelsToGainTrim(settings.outDb));

    const int n = buffer.getNumSamples();
    if (n < 1)
        return;

    const double slope = Compressor::slopeFor(settings.punch);
    // 5 dB of make-up per unit of punch: punch 1 gives a linear 1.78.
    const float makeup = decibelsToGain(5.0f * settings.punch);
    const bool clarityOn = ClarityEqualiser::isOn(settings.clarity);

    const int nch = std::min(numChannels, buffer.getNumChannels());
    // The second pointer is null for mono; applySections<1> never reads it.
    float* const channels[2] = {buffer.getWritePointer(0), nch >= 2 ? buffer.getWritePointer(1) : nullptr};

    for (int start = 0; start < n; start += subBlockSize)
    {
        const int len = std::min(subBlockSize, n - start);

        double sumFull = 0.0;
        double sumBand = 0.0;
        for (int i = start; i < start + len; ++i)
        {
            const float mix = nch >= 2 ? 0.5f * (channels[0][i] + channels[1][i]) : channels[0][i];
            // The detector runs on the unfiltered mix for every sample so that its own state keeps
            // up.
            const float band = deEsser.detect(mix);
            sumFull += (double)mix * mix;
            sumBand += (double)band * band;
        }

        const double dt = len / sampleRate;
        // The 1e-9 keeps both RMS values above zero in a silent sub-block.
        const double rmsFull = std::sqrt(sumFull / len) + 1.0e-9;
        const double rmsBand = std::sqrt(sumBand / len) + 1.0e-9;

        // dt is the sub-block's duration, e.g. 32 / 48000 = 0.67 ms.
        lastReadings.deEssReduction = (float)deEsser.update(rmsBand, rmsFull, dt, settings.deess);
        const float compGain = compressor.update(rmsFull, dt, settings.punch, slope);
        lastReadings.compReduction = (float)compressor.reduction();
        const float levelerLin = leveler.update(rmsFull, dt, settings.leveler);
        lastReadings.levelerGain = (float)leveler.gain();
        const float combined = compGain * makeup * levelerLin;

        std::array<float, subBlockSize> gains;
        // The trim ramps per sample while the combined stage gain stays constant across the
        // sub-block.
        for (int i = 0; i < len; ++i)
            gains[(size_t)i] = outGain.getNextValue() * combined;

        if (nch >= 2)
            applySections<2>(channels, start, len, clarityOn, clarity.sections(), deEsser.shelf(),
                             gains.data());
        else
            applySections<1>(channels, start, len, clarityOn, clarity.sections(), deEsser.shelf(),
                             gains.data());

        // The safety limiter.
        for (int ch = 0; ch < nch; ++ch)
            vectormath::tanh(channels[ch] + start, len);
    }
}
