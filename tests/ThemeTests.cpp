/*
 * Paints the custom look and feel into images and checks colours at chosen pixels. KnobFixture
 * wires a rotary slider to EnergyLookAndFeel the way the editor's knobs are wired. It paints the
 * slider at a value and reads pixels by angle and radius from the centre, so arc and pointer
 * positions can be checked against the rotary start and end angles. Other tests pin the palette,
 * the fonts and the look and feel's colour slots.
 */
#include "PaintHelpers.h"
#include "ui/EnergyLookAndFeel.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

#include "compat/FrameworkCompat.h"

namespace
{
// A rotary knob of the editor's kind, painted alone.
struct KnobFixture
{
    KnobFixture(double minimum, double maximum, double interval)
    {
        slider.setLookAndFeel(&lookAndFeel);
        slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange(minimum, maximum, interval);
        slider.setColour(juce::Slider::thumbColourId, theme::accent1);
    }

    // Detaches the look and feel so the slider holds no pointer to it while the members are
    // destroyed.
    ~KnobFixture() { slider.setLookAndFeel(nullptr); }

    juce::Image paintAt(double value, int size = 112)
    {
        // dontSendNotification sets the value without calling any listeners, so only the painted
        // image changes.
        slider.setValue(value, juce::dontSendNotification);
        return paint::snapshot(slider, size, size);
    }

    // The pixel at distance `radius` from the centre along angle (radians clockwise from 12 o'clock).
    static juce::Colour at(const juce::Image& image, float angle, float radius)
    {
        const float c = (float)image.getWidth() * 0.5f;
        // Uses the width for both centre coordinates, so images are expected to be square; angle 0
        // gives the point straight above the centre, and pi/2 the point to its right.
        return image.getPixelAt((int)(c + radius * std::sin(angle)), (int)(c - radius * std::cos(angle)));
    }

    EnergyLookAndFeel lookAndFeel;
    juce::Slider slider;
};

// These match a JUCE slider's default rotary angles; the 1.6 pi sweep is centred on 2 pi, which is
// 12 o'clock.
constexpr float start = 1.2f * juce::MathConstants<float>::pi;
constexpr float end = 2.8f * juce::MathConstants<float>::pi;
// The arc is drawn 2 pixels inside the knob's radius.
constexpr float arcRadius = 50.0f - 2.0f; // a 112-pixel knob: r = 50
} // namespace

TEST(Theme, PaletteAndFonts)
{
    EXPECT_EQ(theme::bg.getARGB(), 0xFF0A0708u);
    EXPECT_EQ(theme::amber.getARGB(), 0xFFFF6A45u);
    EXPECT_EQ(theme::grid.getARGB(), 0x0DFFFFFFu);

    const auto mono = theme::mono(10.5f);
    EXPECT_FLOAT_EQ(mono.getHeight(), 10.5f);
    // Either of two typefaces is accepted, depending on which one the platform provides.
    EXPECT_TRUE(mono.getTypefaceName() == "Menlo" || mono.getTypefaceName() == "DejaVu Sans Mono")
        << mono.getTypefaceName();

    const auto demi = theme::font(11.0f, true);
    const auto regular = theme::font(10.0f, false);
    EXPECT_FLOAT_EQ(demi.getHeight(), 11.0f);
    EXPECT_TRUE(demi.getTypefaceName() == "Avenir Next" || demi.getTypefaceName() == "Manrope")
        << demi.getTypefaceName();
    EXPECT_NE(demi.getTypefaceStyle(), regular.getTypefaceStyle());
    // Shipped faces draw real glyphs, not an empty fallback.
    EXPECT_GT(compat::stringWidth(demi, "DE-ESS"), 20.0f);
}

TEST(EnergyLookAndFeel, ColourSlotsAndButtonFont)
{
    EnergyLookAndFeel lookAndFeel;
    EXPECT_EQ(lookAndFeel.findColour(juce::TextButton::buttonOnColourId), theme::accent1.withAlpha(0.22f));
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId),
              theme::accent2.withAlpha(0.35f));
    EXPECT_EQ(lookAndFeel.findColour(juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ(lookAndFeel.findColour(juce::TooltipWindow::backgroundColourId), theme::panelUp);

    // The button font stays at 11 px and demi-bold whatever the button's height.
    for (int height : {10, 24, 200})
    {
        juce::TextButton button("A");
        const auto font = lookAndFeel.getTextButtonFont(button, height);
        EXPECT_FLOAT_EQ(font.getHeight(), 11.0f);
        EXPECT_EQ(font.getTypefaceStyle(), theme::font(11.0f, true).getTypefaceStyle());
    }
}

// The value arc needs more than 0.01 rad of travel: on a 0..100 knob it appears at 0.2, not at 0.1.
TEST(EnergyLookAndFeel, KnobArcAppearsFromTheSmallestVisibleValue)
{
    KnobFixture knob(0.0, 100.0, 0.1);
    // Just outside the 3-pixel track, inside the 6.5-pixel glow of the arc's rounded start cap.
    const float probe = arcRadius + 2.6f;
    struct Case
    {
        double value;
        bool arc;
    };
    // On 0..100 the value 0.1 moves the angle by 0.001 x 1.6 pi, about 0.005 rad, and 0.2 moves it
    // by about 0.01005 rad, just past the 0.01 rad threshold.
    for (const auto& c : {Case{0.0, false}, Case{0.1, false}, Case{0.2, true}, Case{50.0, true}})
    {
        SCOPED_TRACE(c.value);
        const auto image = knob.paintAt(c.value);
        EXPECT_EQ(paint::isReddish(KnobFixture::at(image, start + 0.005f, probe), 10), c.arc);
    }
    paint::save(knob.paintAt(37.0), "knob-37-percent");

    // The pointer lies along the value angle.
    const auto image = knob.paintAt(50.0);
    // Value 50 is halfway, at angle 2 pi, so the pointer's bright pixel sits straight up, 30
    // pixels from the centre.
    EXPECT_TRUE(paint::isBright(KnobFixture::at(image, juce::MathConstants<float>::twoPi, 30.0f)));
}

TEST(EnergyLookAndFeel, BipolarKnobFillsFromTwelveOClock)
{
    KnobFixture knob(-24.0, 24.0, 0.01);
    const float twelve = juce::MathConstants<float>::twoPi;

    // At 0 on the symmetric range the angle is 2 pi, so no arc shows on either side of 12 o'clock.
    auto image = knob.paintAt(0.0);
    EXPECT_FALSE(paint::isReddish(KnobFixture::at(image, twelve + 0.3f, arcRadius)));
    EXPECT_FALSE(paint::isReddish(KnobFixture::at(image, twelve - 0.3f, arcRadius)));
    EXPECT_TRUE(paint::isBright(KnobFixture::at(image, twelve, 30.0f)));

    image = knob.paintAt(24.0);
    // At +24 the arc spans 2 pi to 2.8 pi, clockwise only; 1 rad lies inside that 0.8 pi (about
    // 2.51 rad) span.
    EXPECT_TRUE(paint::isReddish(KnobFixture::at(image, twelve + 1.0f, arcRadius)));
    EXPECT_FALSE(paint::isReddish(KnobFixture::at(image, twelve - 1.0f, arcRadius)));

    image = knob.paintAt(-24.0);
    EXPECT_TRUE(paint::isReddish(KnobFixture::at(image, twelve - 1.0f, arcRadius)));
    EXPECT_FALSE(paint::isReddish(KnobFixture::at(image, twelve + 1.0f, arcRadius)));
    paint::save(knob.paintAt(-9.0), "knob-output-minus-9-dB");
}

TEST(EnergyLookAndFeel, TinyKnobsDegenerateWithoutFailing)
{
    KnobFixture knob(0.0, 100.0, 0.1);
    // Sizes at or near zero only have to paint without failing; no pixels are checked.
    for (int size : {0, 1, 6, 12, 13})
        knob.paintAt(50.0, size);
}
