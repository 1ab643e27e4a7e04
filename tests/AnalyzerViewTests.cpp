#include "PaintHelpers.h"
#include "ProcessorFixture.h"
#include "TestSignals.h"
#include "ui/AnalyzerView.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
constexpr int width = 1000;
constexpr int height = 414;

// A view over a processor at 44.1 kHz and two engines still at their initial -120 dB.
struct ViewFixture
{
    juce::Image paintAt(int w = width, int h = height) { return paint::snapshot(view, w, h); }

    void setRemoval(int region, float dB)
    {
        for (auto& band : proc.engine.bandReduction)
            band.store(0.0f);
        proc.engine.bandReduction[(size_t)region].store(dB);
    }

    void setBands(float dB)
    {
        in.bands.fill(dB);
        out.bands.fill(dB);
    }

    ProcessorFixture fixture{44100.0};
    QuillonVoiceProcessor& proc = *fixture.processor;
    SpectrumEngine in, out;
    AnalyzerView view{proc, in, out};
};

bool samePixel(const juce::Image& a, const juce::Image& b, int x, int y)
{
    return a.getPixelAt(x, y) == b.getPixelAt(x, y);
}

bool sameImage(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (!samePixel(a, b, x, y))
                return false;
    return true;
}

// First and last column of a row where the two pictures differ, or {-1, -1}.
std::pair<int, int> changedColumns(const juce::Image& a, const juce::Image& b, int y)
{
    std::pair<int, int> range{-1, -1};
    for (int x = 0; x < a.getWidth(); ++x)
        if (!samePixel(a, b, x, y))
        {
            if (range.first < 0)
                range.first = x;
            range.second = x;
        }
    return range;
}

int lastChangedRow(const juce::Image& a, const juce::Image& b, int x)
{
    int last = -1;
    for (int y = 0; y < a.getHeight(); ++y)
        if (!samePixel(a, b, x, y))
            last = y;
    return last;
}
} // namespace

// Bars hang from the top over the region's frequencies (44.1 kHz: region 0 is 43-387 Hz, region
// 10 is 3.48-3.83 kHz); 0.3 dB is the least drawn, 30 dB reaches 55 % of the height and more is cut.
TEST(AnalyzerView, RemovalBars)
{
    ViewFixture f;
    const auto clean = f.paintAt();

    f.setRemoval(10, 0.29f);
    EXPECT_TRUE(sameImage(f.paintAt(), clean));

    f.setRemoval(10, 0.3f);
    auto image = f.paintAt();
    EXPECT_NEAR(lastChangedRow(image, clean, 753), 2, 1); // 2.28 pixels high
    EXPECT_NEAR(changedColumns(image, clean, 0).first, 746, 1);
    EXPECT_NEAR(changedColumns(image, clean, 0).second, 760, 1);

    f.setRemoval(10, 30.0f);
    const auto thirty = f.paintAt();
    EXPECT_NEAR(lastChangedRow(thirty, clean, 753), 227, 3); // 0.55 * 414
    EXPECT_TRUE(paint::isReddish(thirty.getPixelAt(753, 1)));
    f.setRemoval(10, 45.0f);
    EXPECT_TRUE(sameImage(f.paintAt(), thirty));

    f.setRemoval(0, 12.0f);
    image = f.paintAt();
    EXPECT_NEAR(changedColumns(image, clean, 0).first, 111, 1);
    EXPECT_NEAR(changedColumns(image, clean, 0).second, 428, 1);

    // Regions above 20 kHz sit just outside the right edge.
    for (int region = 59; region < 64; ++region)
    {
        f.setRemoval(region, 30.0f);
        EXPECT_TRUE(sameImage(f.paintAt(), clean)) << region;
    }
}

// Points stay between 10 pixels above the top and 2 below the base: +12 dB touches the top, from
// 12 + 900 / H dB on the point is held at -10, and -120 dB lies under the bottom edge.
TEST(AnalyzerView, CurvesAreClampedToTheView)
{
    ViewFixture f;
    f.view.setSize(400, 100);
    struct Case
    {
        float dB;
        float top, bottom;
    };
    for (const auto& c :
         {Case{-120.0f, 100.0f, 102.0f}, Case{-33.0f, 50.0f, 100.0f}, Case{12.0f, 0.0f, 100.0f},
          Case{21.0f, -10.0f, 100.0f}, Case{40.0f, -10.0f, 100.0f}})
    {
        SCOPED_TRACE(c.dB);
        f.setBands(c.dB);
        const auto bounds = f.view.spectrumPath(f.out, 100.0f).getBounds();
        EXPECT_NEAR(bounds.getY(), c.top, 1e-3f);
        EXPECT_NEAR(bounds.getBottom(), c.bottom, 1e-3f);
        EXPECT_NEAR(bounds.getWidth(), 400.0f, 1e-3f);
    }

    // What a person sees near the bottom: dark background at -120 dB, the filled curves at -40 dB.
    // (The bottom row itself carries the outline's closing edge along the base.)
    f.setBands(-120.0f);
    const auto silent = f.paintAt();
    f.setBands(-40.0f);
    const auto loud = f.paintAt();
    for (int x = 0; x < width; x += 37)
    {
        EXPECT_LT(silent.getPixelAt(x, height - 2).getRed(), 30) << x;
        EXPECT_GT(loud.getPixelAt(x, height - 2).getRed(), 40) << x;
    }
    // The output's outline runs at -40 dB: y = 414 - 414 * 38 / 90, about 239.
    EXPECT_TRUE(paint::isReddish(loud.getPixelAt(500, 239)));
}

TEST(AnalyzerView, ReadoutText)
{
    struct Case
    {
        float deEss, comp, leveler;
        const char* text;
    };
    for (const auto& c : {Case{0.0f, 0.0f, 0.0f, "DE-ESS -0.0 dB   COMP -0.0 dB   LEVELER +0.0 dB"},
                          Case{3.24f, 7.06f, -2.5f, "DE-ESS -3.2 dB   COMP -7.1 dB   LEVELER -2.5 dB"},
                          Case{0.04f, 12.0f, 6.35f, "DE-ESS -0.0 dB   COMP -12.0 dB   LEVELER +6.3 dB"},
                          Case{-0.0f, -0.0f, -0.0f, "DE-ESS -0.0 dB   COMP -0.0 dB   LEVELER +0.0 dB"},
                          Case{0.0f, 0.0f, -0.04f, "DE-ESS -0.0 dB   COMP -0.0 dB   LEVELER -0.0 dB"}})
        EXPECT_EQ(AnalyzerView::readoutText(c.deEss, c.comp, c.leveler), juce::String(c.text));
}

// The readout is right-aligned in the top-right corner, 14 pixels in from the edge; the legend sits
// top-left in its three colours.
TEST(AnalyzerView, ReadoutAndLegendPlacement)
{
    ViewFixture f;
    f.proc.levelerGain.store(-3.5f);
    const auto image = f.paintAt();

    int rightmostText = -1;
    for (int y = 6; y < 24; ++y)
        for (int x = width - 330; x < width; ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.3f)
                rightmostText = std::max(rightmostText, x);
    EXPECT_NEAR(rightmostText, width - 15, 3);

    auto countIn = [&](juce::Rectangle<int> box, juce::Colour colour)
    {
        int n = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                const auto c = image.getPixelAt(x, y);
                n += std::abs(c.getHue() - colour.getHue()) < 0.03f && c.getBrightness() > 0.4f ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(countIn({44, 8, 40, 12}, theme::accent1), 5);
    EXPECT_GT(countIn({88, 8, 90, 12}, theme::amber), 5);
}

// Grid lines at the round frequencies and every 12 dB from -60 to 0 dB, one pixel wide.
TEST(AnalyzerView, GridLines)
{
    ViewFixture f;
    const auto image = f.paintAt();
    for (int x : {132, 232, 333, 465, 566, 666, 799, 899})
    {
        EXPECT_GT(image.getPixelAt(x, 80).getRed(), image.getPixelAt(x + 1, 80).getRed() + 5) << x;
        EXPECT_GT(image.getPixelAt(x, 80).getRed(), image.getPixelAt(x - 1, 80).getRed() + 5) << x;
    }
    for (int y : {331, 276, 220, 165, 110, 55})
    {
        EXPECT_GT(image.getPixelAt(600, y).getRed(), image.getPixelAt(600, y + 1).getRed() + 5) << y;
        EXPECT_GT(image.getPixelAt(600, y).getRed(), image.getPixelAt(600, y - 1).getRed() + 5) << y;
    }
}

// Every pixel is covered (the editor marks the view opaque), at any size, down to nothing at all.
TEST(AnalyzerView, CoversEveryPixelAndDegeneratesAtTinySizes)
{
    ViewFixture f;
    f.setBands(30.0f);
    for (auto& band : f.proc.engine.bandReduction)
        band.store(20.0f);
    f.proc.levelerGain.store(-1.0f);
    for (auto size : {std::pair{width, height}, std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 3},
                      std::pair{12, 5}, std::pair{40, 30}, std::pair{329, 24}, std::pair{0, 50}})
    {
        SCOPED_TRACE(testing::Message() << size.first << " x " << size.second);
        const auto image = f.paintAt(size.first, size.second);
        if (size.first == 0 || size.second == 0)
            continue;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 255) << x << ", " << y;
    }
}

// A processor cleaning a voice at 48 kHz, its two rings analysed at the display's 30 Hz.
TEST(AnalyzerView, VoiceBeingCleaned)
{
    ProcessorFixture voice(48000.0);
    voice.set("echo", 70.0f);
    voice.set("noise", 70.0f);
    voice.set("deess", 60.0f);
    voice.set("punch", 60.0f);
    SpectrumEngine in, out;
    AnalyzerView view(*voice.processor, in, out);

    int offset = 0;
    for (int tick = 0; tick < 75; ++tick, offset += 1600)
    {
        voice.run(2, 1600, 400, [&](int c, int i) { return signals::voiceLike(c, offset + i); });
        in.update(voice.processor->inRing, 48000.0);
        out.update(voice.processor->outRing, 48000.0);
    }
    const auto image = paint::snapshot(view, width, height);
    paint::save(image, "analyzer-voice");

    // Some cleanup shows as amber along the top edge.
    int amberColumns = 0;
    for (int x = 0; x < width; ++x)
        amberColumns += paint::isReddish(image.getPixelAt(x, 1), 30) ? 1 : 0;
    EXPECT_GT(amberColumns, 20);

    // The output's outline climbs over the voice's fundamental (140 Hz at x = 282) well into the
    // upper half, and is far lower at 15 kHz.
    auto outlineTop = [&](int x)
    {
        for (int y = 0; y < height; ++y)
            if (paint::isReddish(image.getPixelAt(x, y), 80))
                return y;
        return height;
    };
    EXPECT_LT(outlineTop(282), height / 2);
    EXPECT_GT(outlineTop(958), outlineTop(282) + 60);
}
