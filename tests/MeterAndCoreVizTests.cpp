#include "PaintHelpers.h"
#include "ui/CoreViz.h"
#include "ui/OutMeter.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Paints the component over the controls band's colour, as in the editor.
juce::Image onPanel(juce::Component& component, int width, int height)
{
    return paint::snapshot(component, width, height, theme::panel);
}

bool allPanel(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) != theme::panel)
                return false;
    return true;
}

// The editor's meter is 16 x 96: tracks from row 2 to row 93, the left bar over x 0..6.5, the right one
// over x 9.5..16. A fraction f of the scale fills up from y = 94 - 92 f.
constexpr int meterWidth = 16;
constexpr int meterHeight = 96;
constexpr int columns[2] = {3, 12};

void setLevel(OutMeter& meter, int channel, float level, float hold)
{
    (channel == 0 ? meter.levelL : meter.levelR) = level;
    (channel == 0 ? meter.holdL : meter.holdR) = hold;
}

int firstReddishRow(const juce::Image& image, int x)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (paint::isReddish(image.getPixelAt(x, y), 30))
            return y;
    return -1;
}
} // namespace

TEST(OutMeter, LevelsFillFromTheBottomOnADecibelScale)
{
    struct Case
    {
        float level;
        int firstFilledRow; // -1: track only
    };
    // 1.0 fills to the top, 0.5 (-6 dB) about 90 % (top at y 11.2), 0.01 (-40 dB) a third (top at y 63.3);
    // -60 dB, the lowest 0.24 dB above it and silence draw nothing; above full scale is no taller than full.
    const Case cases[] = {{1.0f, 2},    {2.0f, 2},      {0.5f, 11}, {0.01f, 63},
                          {0.001f, -1}, {0.00102f, -1}, {0.0f, -1}};

    OutMeter meter;
    for (int channel : {0, 1})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "channel " << channel << ", level " << c.level);
            meter.levelL = meter.levelR = meter.holdL = meter.holdR = 0.0f;
            setLevel(meter, channel, c.level, 0.0f);
            const auto image = onPanel(meter, meterWidth, meterHeight);
            const int x = columns[channel];

            EXPECT_EQ(firstReddishRow(image, x), c.firstFilledRow);
            EXPECT_EQ(firstReddishRow(image, columns[1 - channel]), -1);
            if (c.firstFilledRow > 2)
            {
                EXPECT_EQ(image.getPixelAt(x, c.firstFilledRow - 1), theme::panelUp);
            }
            // Clear margins and gap.
            EXPECT_EQ(image.getPixelAt(x, 1), theme::panel);
            EXPECT_EQ(image.getPixelAt(x, 94), theme::panel);
            EXPECT_EQ(image.getPixelAt(8, 50), theme::panel);
        }

    // The gradient spans the track: bright red only near the top, dark wine at the bottom.
    meter.levelL = 1.0f;
    meter.levelR = 0.01f;
    const auto image = onPanel(meter, meterWidth, meterHeight);
    EXPECT_GT(image.getPixelAt(columns[0], 3).getRed(), 240);
    EXPECT_LT(image.getPixelAt(columns[0], 92).getRed(), 150);
    EXPECT_LT(image.getPixelAt(columns[1], 65).getRed(), 200);
}

TEST(OutMeter, HoldMarkerSitsOnePixelAboveItsHeight)
{
    struct Case
    {
        float level, hold;
        int markerRow; // -1: no marker
    };
    // -30 dB is half the scale: the marker spans y 47..48.2, right on top of a fill that starts at 48.
    const float halfScale = std::pow(10.0f, -1.5f);
    const Case cases[] = {
        {0.0f, halfScale, 47}, {halfScale, halfScale, 47}, {0.0f, 1.0f, 1}, {0.0f, 0.001f, -1}};

    OutMeter meter;
    for (int channel : {0, 1})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "channel " << channel << ", hold " << c.hold);
            meter.levelL = meter.levelR = meter.holdL = meter.holdR = 0.0f;
            setLevel(meter, channel, c.level, c.hold);
            const auto image = onPanel(meter, meterWidth, meterHeight);
            const int x = columns[channel];

            for (int y = 0; y < meterHeight; ++y)
                EXPECT_EQ(paint::isBright(image.getPixelAt(x, y)), y == c.markerRow) << "row " << y;
            if (c.markerRow > 2)
            {
                EXPECT_EQ(image.getPixelAt(x, c.markerRow - 1), theme::panelUp);
            }
        }

    meter.levelL = 0.5f;
    meter.holdL = 0.71f;
    meter.levelR = 0.35f;
    meter.holdR = 0.5f;
    paint::save(onPanel(meter, meterWidth, meterHeight), "out-meter");
}

TEST(OutMeter, NarrowOrFlatMetersDrawNothingOrDegenerate)
{
    OutMeter meter;
    meter.levelL = meter.levelR = meter.holdL = meter.holdR = 1.0f;
    for (int width : {0, 1, 2, 3})
    {
        SCOPED_TRACE(width);
        EXPECT_TRUE(allPanel(onPanel(meter, width, meterHeight)));
    }
    for (int height : {0, 1, 3, 4, 5})
        onPanel(meter, meterWidth, height);
}

namespace
{
// The editor's visual is 100 x 100: disc radius R = 47 around (50, 50).
constexpr int vizSize = 100;
constexpr float discRadius = 47.0f;
constexpr float orbit = discRadius - 1.5f;

// The pixel at `radius` from the centre along `angle` (radians clockwise from 12 o'clock).
juce::Colour at(const juce::Image& image, float angle, float radius)
{
    const float c = (float)vizSize * 0.5f;
    return image.getPixelAt((int)(c + radius * std::sin(angle)), (int)(c - radius * std::cos(angle)));
}

constexpr float pi = juce::MathConstants<float>::pi;
const float nineOClock = 1.5f * pi;
} // namespace

TEST(CoreViz, SilenceShowsDiscDimRingsRimArcAndSmallDot)
{
    CoreViz viz;
    const auto image = onPanel(viz, vizSize, vizSize);

    EXPECT_EQ(image.getPixelAt(2, 2), theme::panel);         // outside the disc
    EXPECT_EQ(at(image, nineOClock, 40.0f), theme::panelUp); // disc beyond the rings at 85 %
    const auto ring = at(image, nineOClock, 10.0f);          // three faint rings overlap here
    EXPECT_GT(ring.getRed(), theme::panelUp.getRed() + 5);
    EXPECT_FALSE(paint::isBright(ring));
    EXPECT_GT(at(image, nineOClock, discRadius).getRed(), theme::panelUp.getRed() + 10); // rim

    // The arc runs clockwise from 12 o'clock for 1.9 rad.
    EXPECT_TRUE(paint::isReddish(at(image, 0.95f, orbit), 60));
    EXPECT_FALSE(paint::isReddish(at(image, -0.5f, orbit), 30));
    EXPECT_FALSE(paint::isReddish(at(image, 2.3f, orbit), 30));

    // A dot of radius 2 at alpha 0.35: lighter than its surroundings, far from white.
    const auto dot = image.getPixelAt(50, 50);
    EXPECT_GT(dot.getGreen(), 70);
    EXPECT_FALSE(paint::isBright(dot, 120));
    EXPECT_LT(image.getPixelAt(53, 50).getGreen(), 40);
}

TEST(CoreViz, EnergiesGrowTheRingsAndTheDot)
{
    CoreViz viz;
    const auto silent = onPanel(viz, vizSize, vizSize);

    // The outer ring reaches from 85 % to 110 % of 0.74 R; a third of full energy saturates it.
    const float beyondQuietHighRing = 31.0f;
    for (float high : {0.46f, 1.0f})
    {
        viz.high = high;
        const auto image = onPanel(viz, vizSize, vizSize);
        EXPECT_NE(at(image, nineOClock, beyondQuietHighRing), at(silent, nineOClock, beyondQuietHighRing));
        viz.high = 1.0f;
        EXPECT_EQ(at(image, nineOClock, beyondQuietHighRing),
                  at(onPanel(viz, vizSize, vizSize), nineOClock, beyondQuietHighRing));
    }
    viz.high = 0.0f;

    // The low ring glows in the middle in bright red.
    viz.low = 1.0f;
    const auto lowOnly = onPanel(viz, vizSize, vizSize);
    EXPECT_TRUE(paint::isReddish(at(lowOnly, nineOClock, 8.0f), 60));
    EXPECT_EQ(at(lowOnly, nineOClock, 40.0f), theme::panelUp);

    // Energies summing to 1.25 or more give the largest, brightest dot: radius 5, alpha 0.95.
    struct Case
    {
        float low, mid, high;
        bool fullDot;
    };
    for (const auto& c :
         {Case{0.5f, 0.5f, 0.25f, true}, Case{1.0f, 1.0f, 1.0f, true}, Case{0.2f, 0.1f, 0.0f, false}})
    {
        SCOPED_TRACE(testing::Message() << c.low << " " << c.mid << " " << c.high);
        viz.low = c.low;
        viz.mid = c.mid;
        viz.high = c.high;
        const auto image = onPanel(viz, vizSize, vizSize);
        EXPECT_EQ(paint::isBright(image.getPixelAt(50, 50), 200), c.fullDot);
        EXPECT_EQ(paint::isBright(image.getPixelAt(53, 50), 200), c.fullDot);
        EXPECT_FALSE(paint::isBright(image.getPixelAt(55, 50), 200));
    }

    viz.low = 0.3f;
    viz.mid = 0.2f;
    viz.high = 0.08f;
    viz.phase = 2.0f;
    paint::save(onPanel(viz, vizSize, vizSize), "core-viz");
}

TEST(CoreViz, ArcFollowsThePhaseWithoutWrapping)
{
    CoreViz viz;
    for (float phase : {pi, pi + 1000.0f * 2.0f * pi})
    {
        SCOPED_TRACE(phase);
        viz.phase = phase;
        const auto image = onPanel(viz, vizSize, vizSize);
        EXPECT_TRUE(paint::isReddish(at(image, pi + 0.95f, orbit), 60));
        EXPECT_FALSE(paint::isReddish(at(image, 0.95f, orbit), 30));
    }
}

TEST(CoreViz, FitsTheShorterSideAndDegeneratesWhenTiny)
{
    CoreViz viz;
    const auto wide = onPanel(viz, 160, 100);
    EXPECT_EQ(wide.getPixelAt(40, 50), theme::panelUp);
    EXPECT_EQ(wide.getPixelAt(20, 50), theme::panel);

    viz.low = viz.mid = viz.high = 1.0f;
    for (int size : {0, 1, 3, 5, 6})
        onPanel(viz, size, size);
}
