/*
 * Draws a toggle-style icon button. A tinted plate shows when it is on and a faint overlay under
 * the mouse. The icon then follows in the accent when on, or in the dim text colour otherwise.
 * Only icon 0, the power glyph, has a drawing; any other number shows just the plates.
 */
#include "ui/IconButton.h"
#include "ui/Theme.h"

IconButton::IconButton(const juce::String& buttonName, juce::Colour accentColour, int iconNumber)
    : juce::Button(buttonName), accent(accentColour), icon(iconNumber)
{
}

IconButton::~IconButton() = default;

void IconButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto plate = getLocalBounds().toFloat().reduced(2.0f);
    const bool on = getToggleState();

    if (on)
    {
        g.setColour(accent.withAlpha(0.16f));
        g.fillRoundedRectangle(plate, 5.0f);
    }
    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour(theme::text.withAlpha(0.06f));
        g.fillRoundedRectangle(plate, 5.0f);
    }

    g.setColour(on ? accent : theme::textDim.withAlpha(shouldDrawButtonAsHighlighted ? 0.95f : 0.7f));

    // The icon box is the plate inset by 22% on the left and right and 28% on the top and bottom.
    // For a 28×28 plate, that is 15.68 by 12.32 px, offset (6.16, 7.84) from the plate's corner.
    const float left = plate.getX() + 0.22f * plate.getWidth();
    const float top = plate.getY() + 0.28f * plate.getHeight();
    const float width = std::max(plate.getWidth() - 0.44f * plate.getWidth(), 0.0f);
    const float height = std::max(plate.getHeight() - 0.56f * plate.getHeight(), 0.0f);
    const juce::PathStrokeType stroke(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (icon == 0)
    {
        // Power: a ring with a stroke from just above it down to its centre.
        juce::Path ring;
        ring.addEllipse(left + 1.0f, top + 1.0f, std::max(width - 2.0f, 0.0f), std::max(height - 2.0f, 0.0f));
        g.strokePath(ring, stroke);

        juce::Path bar;
        // The bar starts 2 px above the box, so the stroke breaks through the top of the ring.
        bar.startNewSubPath(left + width / 2.0f, top - 2.0f);
        bar.lineTo(left + width / 2.0f, top + height / 2.0f);
        g.strokePath(bar, stroke);
    }
}
