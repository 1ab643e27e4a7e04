#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/PluginProcessor.h"
#include "ui/SpectrumEngine.h"

// The large display: input and output spectra on a log-frequency grid, the cleanup's removal per
// region hanging from the top, a legend and a readout of the dynamics stages. Holds no state.
class AnalyzerView : public juce::Component
{
public:
    AnalyzerView(const QuillonVoiceProcessor& processor, SpectrumEngine& in, SpectrumEngine& out);
    ~AnalyzerView() override;

    void paint(juce::Graphics& g) override;

    // Closed outline of an engine's bands, clamped to 10 pixels above the top and 2 below baseY.
    juce::Path spectrumPath(const SpectrumEngine& engine, float baseY) const;

    // The readout line, e.g. "DE-ESS -2.1 dB   COMP -4.0 dB   LEVELER +1.5 dB".
    static juce::String readoutText(float deEssReduction, float compReduction, float levelerGain);

    const QuillonVoiceProcessor& proc;
    SpectrumEngine& inSpectrum;
    SpectrumEngine& outSpectrum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AnalyzerView)
};
