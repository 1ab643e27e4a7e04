#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A square button that draws a small line icon: a tinted plate when toggled on, a faint one under the
// mouse. Clicking, toggling and tooltips are the framework button's.
class IconButton : public juce::Button
{
public:
    // Icon 0 is the power glyph.
    IconButton(const juce::String& buttonName, juce::Colour accentColour, int iconNumber);
    ~IconButton() override;

    juce::Colour accent; // plate tint and icon colour when toggled on
    int icon = 0;

protected:
    // A pressed button looks like a highlighted one: the down flag is not used.
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IconButton)
};
