#pragma once

#include <juce_dsp/juce_dsp.h>

#include "processor/AnalyzerRing.h"

#include <array>

// Display spectrum of an analyzer ring: 240 log-spaced bands from 20 Hz to 20 kHz in dB, tilted by
// +4.5 dB per octave around 1 kHz, with a fast rise and a slow fall, plus three band energies for
// the animated visuals. Runs on the message thread only.
class SpectrumEngine
{
public:
    static constexpr int numBands = 240;
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;

    SpectrumEngine();

    // One analysis step on the ring's newest fftSize samples. Ignores a rate that is not positive.
    void update(const AnalyzerRing& ring, double sampleRate);

    std::array<float, numBands> bands;
    // Smoothed linear levels of the loudest band centred below 120 Hz, from 120 Hz to 2 kHz, and above.
    float lowE = 0.0f;
    float midE = 0.0f;
    float highE = 0.0f;

    juce::dsp::FFT fft{fftOrder};
    juce::dsp::WindowingFunction<float> window{(size_t)fftSize, juce::dsp::WindowingFunction<float>::hann,
                                               true, 0.0f};
    std::array<float, fftSize> samples{};
    std::array<float, 2 * (size_t)fftSize> fftData{};

    JUCE_DECLARE_NON_COPYABLE(SpectrumEngine)
    JUCE_DECLARE_NON_MOVEABLE(SpectrumEngine)
};
