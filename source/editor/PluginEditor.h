#pragma once

#include "processor/PluginProcessor.h"
#include "ui/AnalyzerView.h"
#include "ui/CoreViz.h"
#include "ui/EnergyLookAndFeel.h"
#include "ui/IconButton.h"
#include "ui/LabeledKnob.h"
#include "ui/OutMeter.h"
#include "ui/SpectrumEngine.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>

#include <memory>
#include <vector>

// The plug-in's window: six knobs, the leveler and power switches, factory presets, A/B slots, the
// analyzer, the output meter, the central visual and the animated logo.
class QuillonVoiceEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr const char* makerPageText = "quillonstudios.example/voice";
    static constexpr const char* makerPageUrl = "https://quillonstudios.example/voice";
    static constexpr int defaultWidth = 1020, defaultHeight = 620;
    static constexpr int minWidth = 940, minHeight = 540, maxWidth = 2000, maxHeight = 1200;

    explicit QuillonVoiceEditor(QuillonVoiceProcessor&);
    ~QuillonVoiceEditor() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void applyPreset(int index);
    void drawLogo(juce::Graphics&);

    // The factory preset menu as it opens, and what a choice from it does (0: dismissed).
    juce::PopupMenu buildPresetMenu() const;
    void presetMenuClosed(int chosenItemId);

    QuillonVoiceProcessor& proc;
    EnergyLookAndFeel lnf;
    juce::TooltipWindow tooltipWindow{this, 500};
    SpectrumEngine inSpectrum;
    SpectrumEngine outSpectrum;
    AnalyzerView analyzer;
    LabeledKnob echoKnob{"Echo", theme::accent1};
    LabeledKnob noiseKnob{"Noise", theme::accent2};
    LabeledKnob clarityKnob{"Clarity", theme::accent1};
    LabeledKnob deessKnob{"De-Ess", theme::accent2};
    LabeledKnob punchKnob{"Punch", theme::amber};
    LabeledKnob outKnob{"Output", theme::text};
    juce::TextButton levelerButton{"LEVELER"};
    juce::TextButton presetsButton{"PRESETS"};
    juce::TextButton abButton{"A"};
    juce::TextButton copyButton{"COPY"};
    juce::TextButton prevButton{"<"};
    juce::TextButton nextButton{">"};
    juce::Label presetLabel;
    int presetIndex = 0;
    IconButton powerButton{{}, theme::accent1, 0};
    juce::HyperlinkButton linkButton{makerPageText, juce::URL(makerPageUrl)};
    OutMeter meter;
    CoreViz viz;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> levelerAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    juce::Rectangle<int> headerArea;
    juce::Rectangle<int> controlsArea;
    juce::Rectangle<int> footerArea;
    float logoGlow = 0.0f;
    float logoPhase = 0.0f;

private:
    std::array<std::pair<LabeledKnob*, const char*>, 6> knobsAndParameters();
    // A host may announce a value that its parameter refused (not a number): the controls then
    // show what the parameter holds.
    void showParameterValues();
    void restorePreset();
    void updateAbText();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuillonVoiceEditor)
};
