/*
 * Defines the editor's look. The constructor fills the framework's colour slots for sliders,
 * buttons, popup menus, labels and tooltips from the theme. Every text button gets the same theme
 * font at size 11. Rotary sliders are drawn as a track arc, a glowing value arc and a pointer
 * line. The value arc takes its colour from each slider's own thumb colour, so one look serves
 * knobs with different accents.
 */
#include "ui/EnergyLookAndFeel.h"
#include "ui/Theme.h"

#include <cmath>

EnergyLookAndFeel::EnergyLookAndFeel()
{
    setColour(juce::Slider::textBoxTextColourId, theme::textDim);
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour(juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::TextButton::buttonColourId, theme::panelUp);
    setColour(juce::TextButton::buttonOnColourId, theme::accent1.withAlpha(0.22f));
    setColour(juce::TextButton::textColourOffId, theme::textDim);
    setColour(juce::TextButton::textColourOnId, theme::accent1);
    setColour(juce::PopupMenu::backgroundColourId, theme::panelUp);
    setColour(juce::PopupMenu::textColourId, theme::text);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, theme::accent2.withAlpha(0.35f));
    setColour(juce::PopupMenu::highlightedTextColourId, theme::text);
    setColour(juce::Label::textColourId, theme::text);
    setColour(juce::TooltipWindow::backgroundColourId, theme::panelUp);
}

EnergyLookAndFeel::~EnergyLookAndFeel() = default;

juce::Font EnergyLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return theme::font(11.0f, true);
}

void EnergyLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle,
                                         float rotaryEndAngle, juce::Slider& slider)
{
    // A 6-pixel margin on every side leaves room for the 6.5-pixel glow stroke around the arc.
    // Sizes are clamped at zero so tiny knobs never get negative dimensions.
    const float w = (float)std::max(width - 12, 0);
    const float h = (float)std::max(height - 12, 0);
    const float radius = std::min(w, h) * 0.5f;
    const float cx = (float)x + 6.0f + w * 0.5f;
    const float cy = (float)y + 6.0f + h * 0.5f;
    const float arcRadius = radius - 2.0f;
    // The colour is looked up on the slider without consulting parent components, so each knob
    // shows the accent set on it.
    const auto accent = slider.findColour(juce::Slider::thumbColourId, false);
    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle rounded = juce::PathStrokeType::rounded;

    juce::Path track;
    track.addCentredArc(cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour(theme::panelUp.brighter(0.15f));
    g.strokePath(track, juce::PathStrokeType(3.0f, curved, rounded));

    // A range that spans zero, such as -12 to +12, fills from the middle of the sweep; any other
    // range fills from the start.
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    const float origin = bipolar ? (rotaryStartAngle + rotaryEndAngle) / 2.0f : rotaryStartAngle;
    // The angle of the current value, which also gives the pointer direction below.
    const float value = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // The value arc is skipped when it would be 0.01 radians or shorter, that is, when the value
    // rests on its origin.
    if (std::abs(value - origin) > 0.01f)
    {
        juce::Path arc;
        // The angles are ordered smaller to larger, so the arc draws correctly whichever side of
        // the origin the value lies.
        arc.addCentredArc(cx, cy, arcRadius, arcRadius, 0.0f, std::min(value, origin),
                          std::max(value, origin), true);
        // A wide, faint stroke under a narrow, opaque one produces the glow.
        g.setColour(accent.withAlpha(0.28f));
        g.strokePath(arc, juce::PathStrokeType(6.5f, curved, rounded));
        g.setColour(accent);
        g.strokePath(arc, juce::PathStrokeType(2.6f, curved, rounded));
    }

    const float inner = 0.35f * radius;
    const float outer = arcRadius - 5.5f;
    g.setColour(theme::text.withAlpha(0.92f));
    // Angle 0 points straight up: sin gives x and minus cos gives y. The pointer runs from 35% of
    // the radius to 5.5 px inside the arc.
    g.drawLine(cx + inner * std::sin(value), cy - inner * std::cos(value), cx + outer * std::sin(value),
               cy - outer * std::cos(value), 2.0f);
}
