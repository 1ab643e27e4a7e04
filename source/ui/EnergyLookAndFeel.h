#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look: the framework's colour slots mapped onto the palette, one font for every text
// button and a thin arc knob.
class EnergyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EnergyLookAndFeel();
    ~EnergyLookAndFeel() override;

    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};
