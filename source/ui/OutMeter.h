#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Two vertical output bars on a -60..0 dB scale with peak-hold markers. The editor's timer writes the
// values (linear amplitude, 1 = full scale) and asks for repaints.
class OutMeter : public juce::Component
{
public:
    OutMeter() = default;
    ~OutMeter() override;

    void paint(juce::Graphics& g) override;

    float levelL = 0.0f;
    float levelR = 0.0f;
    float holdL = 0.0f;
    float holdR = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OutMeter)
};
