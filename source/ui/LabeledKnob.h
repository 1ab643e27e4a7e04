#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A rotary knob with its value box underneath and an upper-case caption above, tinted with one accent.
class LabeledKnob : public juce::Component
{
public:
    LabeledKnob(const juce::String& captionText, juce::Colour accent);
    ~LabeledKnob() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Public: the editor attaches it to a parameter and gives it the tooltip.
    juce::Slider slider;
    juce::String caption;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LabeledKnob)
};
