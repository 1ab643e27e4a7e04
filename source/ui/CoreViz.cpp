/*
 * Paints the round visual afresh from its four public fields on each call; nothing is kept between
 * paints. It draws a base disc, then three radial-gradient rings sized by low, mid and high. On
 * top come a 1.9-radian arc starting at phase, a rim outline and a centre dot.
 */
#include "ui/CoreViz.h"
#include "ui/Theme.h"

CoreViz::~CoreViz() = default;

namespace
{
void fillCircle(juce::Graphics& g, float cx, float cy, float radius)
{
    g.fillEllipse(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}
} // namespace

void CoreViz::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Below 6 pixels the disc has no radius left; shapes shrink to points rather than turn inside out.
    const float radius = std::max(0.0f, std::min(bounds.getWidth(), bounds.getHeight()) / 2.0f - 3.0f);
    const float cx = bounds.getX() + bounds.getWidth() / 2.0f;
    const float cy = bounds.getY() + bounds.getHeight() / 2.0f;

    g.setColour(theme::panelUp);
    fillCircle(g, cx, cy, radius);

    struct Ring
    {
        float energy;
        juce::Colour colour;
        float size;
    };
    // Larger rings paint over smaller ones, so the low glow shows through in the middle.
    for (const auto& ring : {Ring{low, theme::accent1, 0.30f}, Ring{mid, theme::accent2, 0.52f},
                             Ring{high, theme::accent3, 0.74f}})
    {
        // Energy is scaled by 2.2 and clamped, so anything from about 0.45 up looks the same. At e
        // = 1 a ring grows to 1.1 times its base size.
        const float e = juce::jlimit(0.0f, 1.0f, 2.2f * ring.energy);
        const float rho = (0.85f + 0.25f * e) * ring.size * radius;
        // The gradient runs from the centre out to the ring's edge, so each ring is a soft glow
        // rather than a solid disc.
        g.setGradientFill(juce::ColourGradient(ring.colour.withAlpha(0.1f + 0.5f * e), cx, cy,
                                               ring.colour.withAlpha(0.0f), cx + rho, cy, true));
        fillCircle(g, cx, cy, rho);
    }

    // The arc sits 1.5 px inside the rim, and the radius is clamped at zero for tiny components.
    const float orbit = std::max(0.0f, radius - 1.5f);
    juce::Path arc;
    arc.addCentredArc(cx, cy, orbit, orbit, 0.0f, phase, phase + 1.9f, true);
    g.setColour(theme::accent1.withAlpha(0.55f));
    g.strokePath(arc,
                 juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path rim;
    rim.addEllipse(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    g.setColour(theme::text.withAlpha(0.16f));
    g.strokePath(rim, juce::PathStrokeType(1.0f, juce::PathStrokeType::curved));

    // The dot's radius grows from 2 to 5 px and its opacity rises as the summed energy reaches
    // 1.25.
    const float s = juce::jlimit(0.0f, 1.0f, 0.8f * (low + mid + high));
    g.setColour(juce::Colours::white.withAlpha(0.35f + 0.6f * s));
    fillCircle(g, cx, cy, 2.0f + 3.0f * s);
}
