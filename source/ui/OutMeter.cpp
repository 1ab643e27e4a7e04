/*
 * Paints two side-by-side level bars from four public fields, turning each linear amplitude into a
 * height fraction on a -60..0 dB scale. Each channel draws a track, a gradient fill up to its
 * level and a thin line at its hold value.
 */
#include "ui/OutMeter.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
// Height fraction of a level: linear in dB from -60 (empty) to 0 (full).
float fraction(float amplitude)
{
    // Zero, negative and NaN amplitudes all read as empty, which keeps them out of log10.
    if (!(amplitude > 0.0f))
        return 0.0f;
    const float dB = std::max(20.0f * std::log10(amplitude), -60.0f);
    // For example, amplitude 0.1 is -20 dB, which gives (−20 + 60) / 60 ≈ 0.667 of the height.
    return juce::jlimit(0.0f, 1.0f, (dB + 60.0f) / 60.0f);
}

// Fractions at or below this value, the bottom 0.4% of the track, are not drawn.
constexpr float visible = 0.004f;
} // namespace

OutMeter::~OutMeter() = default;

void OutMeter::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const juce::Rectangle<float> r(bounds.getX(), bounds.getY() + 2.0f, std::max(bounds.getWidth(), 0.0f),
                                   std::max(bounds.getHeight() - 4.0f, 0.0f));
    // The two bars share the width with a 3-pixel gap between them. A 23-pixel meter gives
    // 10-pixel bars.
    const float barWidth = (r.getWidth() - 3.0f) / 2.0f;
    // Three pixels or narrower: the bars have no width and draw nothing.
    if (barWidth <= 0.0f)
        return;

    const float bottom = r.getBottom();
    const float levels[] = {levelL, levelR};
    const float holds[] = {holdL, holdR};

    for (int channel = 0; channel < 2; ++channel)
    {
        const float x0 = r.getX() + (float)channel * (barWidth + 3.0f);

        g.setColour(theme::panelUp);
        g.fillRoundedRectangle(x0, r.getY(), barWidth, r.getHeight(), 2.0f);

        const float level = fraction(levels[channel]);
        if (level > visible)
        {
            // The gradient spans the whole track, whatever the level.
            g.setGradientFill(
                juce::ColourGradient(theme::accent3, x0, bottom, theme::accent1, x0, r.getY(), false));
            g.fillRoundedRectangle(x0, bottom - level * r.getHeight(), barWidth, level * r.getHeight(), 2.0f);
        }

        const float hold = fraction(holds[channel]);
        if (hold > visible)
        {
            g.setColour(theme::text.withAlpha(0.65f));
            // The hold line is 1.2 px tall and sits one pixel above the hold height.
            g.fillRect(juce::Rectangle<float>(x0, bottom - hold * r.getHeight() - 1.0f, barWidth, 1.2f));
        }
    }
}
