/*
 * Draws the logo mark at fixed pixel sizes around the given centre, in layers: an outer glow,
 * three coloured arcs, a thin ring and a bright core.
 */
#include "ui/LogoMark.h"

#include "ui/Theme.h"

namespace logo
{
void drawMark(juce::Graphics& g, float cx, float cy, float glow, float phase)
{
    // The glow fades out 17 px from the centre, or 24 px at full glow, within the 48 px disc it
    // fills.
    g.setGradientFill(juce::ColourGradient(theme::accent1.withAlpha(0.2f + 0.3f * glow), cx, cy,
                                           theme::accent1.withAlpha(0.0f), cx + 17.0f + 7.0f * glow, cy,
                                           true));
    g.fillEllipse(cx - 24.0f, cy - 24.0f, 48.0f, 48.0f);

    const juce::Colour arcColours[] = {theme::accent1, theme::accent2, theme::accent3};
    // The arcs start a third of a turn apart (2π/3 and 4π/3), so the three 1.45-radian arcs stay
    // evenly spaced as phase turns them together.
    const float arcStarts[] = {0.0f, 2.0943952f, 4.1887903f};
    for (int i = 0; i < 3; ++i)
    {
        juce::Path arc;
        const float start = phase + arcStarts[i];
        arc.addCentredArc(cx, cy, 11.0f, 11.0f, 0.0f, start, start + 1.45f, true);
        g.setColour(arcColours[i].withAlpha(0.9f));
        g.strokePath(arc,
                     juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour(theme::text.withAlpha(0.25f));
    g.drawEllipse(cx - 6.5f, cy - 6.5f, 13.0f, 13.0f, 1.0f);

    // The core's radius grows from 4 to 6 px with glow. Its gradient ends at 5.5 to 7.5 px, just
    // outside the core's edge.
    const float core = 4.0f + 2.0f * glow;
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.95f), cx, cy,
                                           theme::accent1.withAlpha(0.0f), cx + 5.5f + 2.0f * glow, cy,
                                           true));
    g.fillEllipse(cx - core, cy - core, 2.0f * core, 2.0f * core);
}
} // namespace logo
