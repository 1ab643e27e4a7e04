#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The round visual: three glowing rings for the output's low, middle and high energies, an arc circling
// the rim and a centre dot that swells with the total. The editor's timer writes the values.
class CoreViz : public juce::Component
{
public:
    CoreViz() = default;
    ~CoreViz() override;

    void paint(juce::Graphics& g) override;

    float low = 0.0f;   // energy below 120 Hz, linear
    float mid = 0.0f;   // 120 Hz to 2 kHz
    float high = 0.0f;  // 2 kHz and above
    float phase = 0.0f; // start angle of the circling arc, radians; never wrapped

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CoreViz)
};
