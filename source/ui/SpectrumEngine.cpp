/*
 * Turns the newest samples of a shared analyser ring into smoothed, log-spaced band levels and
 * three smoothed region energies. update copies the samples and runs a windowed magnitude FFT. It
 * then takes the peak bin in each band, tilts it and eases the band toward it. Finally it eases
 * lowE, midE and highE toward the loudest band of each region. All of these results carry over
 * from one call to the next.
 */
#include "ui/SpectrumEngine.h"

#include <algorithm>
#include <cmath>

SpectrumEngine::SpectrumEngine()
{
    // Bands start at -120 so the first updates rise from the floor.
    bands.fill(-120.0f);
}

void SpectrumEngine::update(const AnalyzerRing& ring, double sampleRate)
{
    // Also refuses NaN.
    if (!(sampleRate > 0.0))
        return;

    // Every index is masked into the ring, so the copy may wrap past the buffer's end.
    const int start = (ring.writeIndex.load(std::memory_order_acquire) + fftSize) & AnalyzerRing::mask;
    for (int i = 0; i < fftSize; ++i)
        samples[(size_t)i] =
            ring.data[(size_t)((start + i) & AnalyzerRing::mask)].load(std::memory_order_relaxed);

    // The frequency-only transform works on a buffer twice fftSize long. Clearing the upper half
    // keeps the previous call's results out of this one.
    std::fill(fftData.begin() + fftSize, fftData.end(), 0.0f);
    std::copy(samples.begin(), samples.end(), fftData.begin());
    window.multiplyWithWindowingTable(fftData.data(), (size_t)fftSize);
    fft.performFrequencyOnlyForwardTransform(fftData.data(), false);

    constexpr int highestBin = fftSize / 2 - 1;
    const double binHz = sampleRate * (1.0 / fftSize);
    float low = 0.0f, mid = 0.0f, high = 0.0f;

    for (int j = 0; j < numBands; ++j)
    {
        // Band j covers 20·1000^(j/N) to 20·1000^((j+1)/N), splitting 20 Hz to 20 kHz evenly on a
        // log scale.
        const double fLo = 20.0 * std::pow(1000.0, (double)j / numBands);
        const double fHi = 20.0 * std::pow(1000.0, (double)(j + 1) / numBands);
        const double centre = std::sqrt(fLo * fHi);

        // Clamped in double first, so an absurdly small rate cannot overflow the conversion.
        int lo = (int)std::min(std::trunc(fLo / binHz), (double)highestBin);
        // Bin 0 is never read: any index below 2 becomes 1.
        if (lo < 2)
            lo = 1;
        int hi = (int)std::min(std::ceil(fHi / binHz), (double)highestBin);
        if (hi < 2)
            hi = 1;
        // A band narrower than one bin still reads at least one bin.
        hi = std::max(hi, lo);

        float peak = 0.0f;
        for (int k = lo; k <= hi; ++k)
            peak = std::max(peak, fftData[(size_t)k]);

        const float m = peak * 0.00048828125f;
        const float dB = m > 0.0f ? std::max(20.0f * std::log10(m), -140.0f) : -140.0f;
        // Adds 4.5 dB per octave above 1 kHz and subtracts it below. For example, a band centred
        // at 4 kHz gains 9 dB.
        const float target = dB + 4.5f * (float)std::log2(centre / 1000.0);

        float& band = bands[(size_t)j];
        // A band rises by 60% of the gap per call and falls by 12%, so peaks appear fast and decay
        // slowly.
        band += (target - band) * (target > band ? 0.6f : 0.12f);

        // Bands at or below -100 dB add nothing to the region energies.
        const float lin = band > -100.0f ? std::pow(10.0f, band * 0.05f) : 0.0f;
        // Each region keeps its loudest band, with regions split by band centre at 120 Hz and 2
        // kHz.
        if (centre < 120.0)
            low = std::max(low, lin);
        else if (centre < 2000.0)
            mid = std::max(mid, lin);
        else
            high = std::max(high, lin);
    }

    // The energies rise by half the gap per call and fall by 8%.
    lowE += (low - lowE) * (lowE < low ? 0.5f : 0.08f);
    midE += (mid - midE) * (midE < mid ? 0.5f : 0.08f);
    highE += (high - highE) * (highE < high ? 0.5f : 0.08f);
}
