#include "PaintHelpers.h"
#include "ui/EnergyLookAndFeel.h"
#include "ui/IconButton.h"
#include "ui/LabeledKnob.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include "compat/FrameworkCompat.h"

namespace
{
// Paints the component over the band colour it sits on in the editor.
juce::Image onPanel(juce::Component& component, int width, int height)
{
    return paint::snapshot(component, width, height, theme::panel);
}

// Bounding box of the pixels in rows [0, rows) that differ from the panel.
juce::Rectangle<int> inkBox(const juce::Image& image, int rows)
{
    juce::Rectangle<int> box;
    for (int y = 0; y < std::min(rows, image.getHeight()); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) != theme::panel)
                box = box.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                    : box.getUnion(juce::Rectangle<int>(x, y, 1, 1));
    return box;
}

bool sameImage(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// A knob as the editor makes it: under the editor's look-and-feel, on a percent parameter.
struct KnobFixture
{
    explicit KnobFixture(const juce::String& caption, juce::Colour accent = theme::accent2)
        : knob(caption, accent)
    {
        knob.setLookAndFeel(&lookAndFeel);
        knob.slider.setRange(0.0, 100.0, 0.1);
        knob.slider.setTextValueSuffix(" %");
        knob.slider.setValue(37.0, juce::dontSendNotification);
    }

    ~KnobFixture() { knob.setLookAndFeel(nullptr); }

    EnergyLookAndFeel lookAndFeel;
    LabeledKnob knob;
};

juce::Font captionFont()
{
    return theme::font(9.5f, true).withExtraKerningFactor(0.16f);
}
} // namespace

TEST(LabeledKnob, CaptionIsUpperCaseCentredAndDimAboveTheKnob)
{
    KnobFixture fixture("De-Ess");
    const auto image = onPanel(fixture.knob, 92, 112);
    paint::save(image, "labeled-knob-de-ess");
    EXPECT_EQ(fixture.knob.slider.getBounds(), juce::Rectangle<int>(0, 12, 92, 100));

    // Rows below the caption box and above the knob's arc stay empty.
    const auto ink = inkBox(image, 16);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.getBottom(), 13);
    EXPECT_NEAR((float)ink.getWidth(), compat::stringWidth(captionFont(), "DE-ESS"), 3.0f);
    EXPECT_NEAR(ink.getX(), 92 - ink.getRight(), 3);

    // Upper case: the closing letters reach the cap height, as lower-case ones would not.
    bool capHeightAtTheEnd = false;
    for (int x = ink.getRight() - ink.getWidth() / 6; x < ink.getRight(); ++x)
        capHeightAtTheEnd = capHeightAtTheEnd || image.getPixelAt(x, ink.getY()) != theme::panel;
    EXPECT_TRUE(capHeightAtTheEnd);

    int brightest = 0;
    for (int y = ink.getY(); y < ink.getBottom(); ++y)
        for (int x = ink.getX(); x < ink.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            EXPECT_FALSE(paint::isReddish(c, 20));
            brightest = std::max(brightest, (int)c.getRed());
        }
    EXPECT_GT(brightest, 100);
    EXPECT_LE(brightest, theme::textDim.getRed() + 2);
}

TEST(LabeledKnob, CaptionTooWideEndsInAnEllipsis)
{
    const juce::String caption = "Intelligibility and presence";
    ASSERT_GT(compat::stringWidth(captionFont(), caption.toUpperCase()), 120.0f);
    KnobFixture fixture(caption);
    const auto image = onPanel(fixture.knob, 92, 112);

    const auto ink = inkBox(image, 13);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LT(ink.getX(), 6);
    EXPECT_GT(ink.getRight(), 80);

    // Capitals fill the cap height; the dots at the end sit on the baseline.
    const int lastColumn = ink.getRight() - 1;
    for (int y = ink.getY(); y < ink.getY() + ink.getHeight() / 2; ++y)
        EXPECT_EQ(image.getPixelAt(lastColumn, y), theme::panel) << "row " << y;
}

TEST(LabeledKnob, FaceTakesTheAccentAndTheValueBoxIsBareAndDim)
{
    KnobFixture fixture("Punch", theme::amber);
    auto& slider = fixture.knob.slider;
    EXPECT_EQ(slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ(slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE(slider.isTextBoxEditable());
    EXPECT_EQ(slider.getTextBoxWidth(), 74);
    EXPECT_EQ(slider.getTextBoxHeight(), 15);

    slider.setValue(100.0, juce::dontSendNotification);
    const auto image = onPanel(fixture.knob, 92, 112);

    // The arc's top at 12 o'clock: 85-pixel rotary area, radius 36.5, arc radius 34.5.
    EXPECT_EQ(image.getPixelAt(46, 19), theme::amber);

    // The value box (74 x 15, bottom centre) has no outline or fill, and dim text.
    const juce::Rectangle<int> box(9, 97, 74, 15);
    EXPECT_EQ(image.getPixelAt(box.getX(), box.getY()), theme::panel);
    EXPECT_EQ(image.getPixelAt(box.getRight() - 1, box.getBottom() - 1), theme::panel);
    int brightest = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            brightest = std::max(brightest, (int)image.getPixelAt(x, y).getGreen());
    EXPECT_GT(brightest, theme::textDim.getGreen() - 30);
    EXPECT_LE(brightest, theme::textDim.getGreen() + 2);
}

TEST(LabeledKnob, ShortKnobsGiveTheCaptionEverything)
{
    KnobFixture fixture("Echo");
    const auto image = onPanel(fixture.knob, 92, 10);
    EXPECT_EQ(fixture.knob.slider.getHeight(), 0);
    EXPECT_FALSE(inkBox(image, 10).isEmpty());

    for (int size : {0, 1, 5, 12, 13})
        onPanel(fixture.knob, size, size);
}

namespace
{
struct ButtonFixture
{
    juce::Image paint(bool on, juce::Button::ButtonState state, int size = 26)
    {
        button.setToggleState(on, juce::dontSendNotification);
        button.setState(state);
        return onPanel(button, size, size);
    }

    IconButton button{{}, theme::accent1, 0};
};

// Sample points on a 26-pixel button: plate 2..24, ring box (7.84, 9.16, 10.32, 7.68),
// stroke at x 13 from y 6.16 to the ring's centre.
const juce::Point<int> plateSpot{4, 13};
const juce::Point<int> ringSpot{13, 16};
const juce::Point<int> strokeSpot{12, 7};
const juce::Point<int> aboveStroke{12, 4};
const juce::Point<int> insideRing{10, 14};

juce::Colour at(const juce::Image& image, juce::Point<int> p)
{
    return image.getPixelAt(p.x, p.y);
}
} // namespace

TEST(IconButton, PlatesAndIconFollowToggleAndMouse)
{
    ButtonFixture fixture;
    using State = juce::Button::ButtonState;

    const auto offIdle = fixture.paint(false, State::buttonNormal);
    const auto offOver = fixture.paint(false, State::buttonOver);
    const auto onIdle = fixture.paint(true, State::buttonNormal);
    const auto onOver = fixture.paint(true, State::buttonOver);

    // Off: no plate, grey icon; the mouse adds a faint light plate and brightens the icon.
    EXPECT_EQ(at(offIdle, plateSpot), theme::panel);
    EXPECT_FALSE(paint::isReddish(at(offIdle, ringSpot), 20));
    EXPECT_GT(at(offIdle, ringSpot).getRed(), 80);
    EXPECT_GT(at(offOver, plateSpot).getBrightness(), theme::panel.getBrightness());
    EXPECT_FALSE(paint::isReddish(at(offOver, plateSpot), 5));
    EXPECT_GT(at(offOver, ringSpot).getRed(), at(offIdle, ringSpot).getRed() + 20);

    // On: a faint red plate and a red icon; the mouse lightens the plate further.
    EXPECT_TRUE(paint::isReddish(at(onIdle, plateSpot), 25));
    EXPECT_LT(at(onIdle, plateSpot).getRed(), 70);
    EXPECT_TRUE(paint::isReddish(at(onIdle, ringSpot), 100));
    EXPECT_TRUE(paint::isReddish(at(onOver, plateSpot), 25));
    EXPECT_GT(at(onOver, plateSpot).getRed(), at(onIdle, plateSpot).getRed());

    for (const auto* image : {&offIdle, &offOver, &onIdle, &onOver})
    {
        // The stroke starts above the ring, and the ring is hollow.
        EXPECT_NE(at(*image, strokeSpot), at(*image, plateSpot));
        EXPECT_EQ(at(*image, aboveStroke), at(*image, plateSpot));
        EXPECT_EQ(at(*image, insideRing), at(*image, plateSpot));
    }

    // Pressed without releasing looks like hovering.
    EXPECT_TRUE(sameImage(fixture.paint(false, State::buttonDown), offOver));
    EXPECT_TRUE(sameImage(fixture.paint(true, State::buttonDown), onOver));

    juce::Image strip(juce::Image::ARGB, 4 * 26, 26, true);
    {
        juce::Graphics g(strip);
        int x = 0;
        for (const auto* image : {&offIdle, &offOver, &onIdle, &onOver})
            g.drawImageAt(*image, (x++) * 26, 0);
    }
    paint::save(strip, "icon-button-off-hover-on-onhover");
}

TEST(IconButton, PaintsFromItsCurrentAccentAndIcon)
{
    ButtonFixture fixture;
    fixture.button.accent = theme::amber;
    auto image = fixture.paint(true, juce::Button::buttonNormal);
    EXPECT_NEAR(at(image, ringSpot).getGreen(), theme::amber.getGreen(), 3); // not the red it was built with

    fixture.button.icon = 7; // no such glyph: the plate alone
    image = fixture.paint(true, juce::Button::buttonNormal);
    EXPECT_EQ(at(image, ringSpot), at(image, plateSpot));
    EXPECT_EQ(at(image, strokeSpot), at(image, plateSpot));
}

TEST(IconButton, TinyButtonsPaintWithoutFailing)
{
    ButtonFixture fixture;
    for (int size : {0, 1, 3, 4, 5})
    {
        const auto image = fixture.paint(true, juce::Button::buttonOver, size);
        if (size <= 4) // empty plate
        {
            EXPECT_EQ(image.getPixelAt(0, 0), theme::panel);
        }
    }
}
