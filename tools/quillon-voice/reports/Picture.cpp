/*
 * Draws the before/after picture of a render as a PNG-ready image. The input panel sits above the
 * output panel, or a taller input panel stands alone. Both share one dB colour scale that spans 80
 * dB below a top taken from the louder spectrogram. Each panel is interpolated bilinearly in dB
 * from the spectrogram's cells and mapped through a 256-entry palette. Frames, frequency and time
 * axes, the colour scale and the change-per-band bars are then painted over the panels.
 * changePerBand gives each band's mean dB removed, counting only time columns where the input
 * rises above the scale's floor.
 */
#include "reports/Picture.h"

#include "ui/Theme.h"

#include <array>
#include <cmath>
#include <mutex>

#include "compat/FrameworkCompat.h"

namespace
{
// Span of the colour scale below its top: cells 80 dB or more below the top take the palette's
// first colour. It is also the floor for changePerBand.
constexpr float rangeDb = 80.0f;

// Silence, through the palette's reds, to amber and the text colour at the top of the scale.
std::array<juce::PixelRGB, 256> makePalette()
{
    juce::ColourGradient gradient(theme::bg, 0.0f, 0.0f, theme::text, 1.0f, 0.0f, false);
    gradient.addColour(0.30, theme::accent3);
    gradient.addColour(0.55, theme::accent2);
    gradient.addColour(0.75, theme::accent1);
    gradient.addColour(0.90, theme::amber);
    std::array<juce::PixelRGB, 256> palette{};
    for (int i = 0; i < 256; ++i)
    {
        // Dividing by 255 puts entries 0 and 255 exactly on the gradient's ends.
        const auto colour = gradient.getColourAtPosition(i / 255.0);
        palette[(size_t)i].setARGB(255, colour.getRed(), colour.getGreen(), colour.getBlue());
    }
    return palette;
}

juce::String formatLevel(double value, const char* unit)
{
    // Any non-finite level, such as the peak of silence, prints as "-inf" rather than as a number.
    if (!std::isfinite(value))
        return juce::String("-inf ") + unit;
    return juce::String(value, 1) + " " + unit;
}

juce::String levelsLine(const Levels& levels)
{
    return "peak " + formatLevel(levels.peakDb, "dBFS") + "   loudness " +
           formatLevel(levels.loudnessLufs, "LUFS") + "   range " + formatLevel(levels.rangeLu, "LU");
}

juce::String hzLabel(double hz)
{
    // One decimal is shown only below 10 kHz and off a whole kilohertz: 1500 gives 1.5k, while
    // 2000 and 20000 drop the decimal. Values under 1000 print as whole hertz.
    return hz >= 1000.0
               ? juce::String(hz / 1000.0,
                              hz < 10000.0 && !compat::exactlyEqual(std::fmod(hz, 1000.0), 0.0) ? 1 : 0) +
                     "k"
               : juce::String((int)hz);
}

juce::String timeLabel(double seconds, bool minutes)
{
    // Seconds show a decimal only when not whole: 0.5 gives "0.5 s", 3 gives "3 s". Minutes round
    // to whole seconds: 125.4 gives "2:05".
    if (!minutes)
        return juce::String(seconds, compat::exactlyEqual(seconds, std::floor(seconds)) ? 0 : 1) + " s";
    const int whole = (int)std::lround(seconds);
    return juce::String(whole / 60) + ":" + juce::String(whole % 60).paddedLeft('0', 2);
}

// Returns the first step that fits the span in at most maxTicks intervals. For 100 s and 12, steps
// up to 5 give more than 12 intervals, so 10 is chosen. Spans beyond 21600 s get hourly steps.
double niceStep(double span, int maxTicks)
{
    for (double step :
         {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0})
        if (span / step <= maxTicks)
            return step;
    return 3600.0;
}

// Bilinear in dB between the cells, mapped through the palette.
void paintSpectrogram(juce::Image& image, juce::Rectangle<int> area, const Spectrogram& s, float topDb,
                      const std::array<juce::PixelRGB, 256>& palette)
{
    juce::Image::BitmapData pixels(image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                   juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
    {
        // Image rows run down from the top, but row 0 of the spectrogram is its lowest band, hence
        // the flip. The -0.5 puts cell centres on whole numbers. The clamp makes edge pixels
        // repeat the edge cell instead of extrapolating.
        const float rowPos =
            juce::jlimit(0.0f, (float)(Spectrogram::rows - 1),
                         (1.0f - ((float)y + 0.5f) / (float)area.getHeight()) * Spectrogram::rows - 0.5f);
        const int r0 = (int)rowPos;
        const int r1 = std::min(r0 + 1, Spectrogram::rows - 1);
        const float fr = rowPos - (float)r0;
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const float colPos =
                juce::jlimit(0.0f, (float)(Spectrogram::columns - 1),
                             ((float)x + 0.5f) / (float)area.getWidth() * Spectrogram::columns - 0.5f);
            const int c0 = (int)colPos;
            const int c1 = std::min(c0 + 1, Spectrogram::columns - 1);
            const float fc = colPos - (float)c0;
            const float db = (1 - fr) * ((1 - fc) * s.decibels(c0, r0) + fc * s.decibels(c1, r0)) +
                             fr * ((1 - fc) * s.decibels(c0, r1) + fc * s.decibels(c1, r1));
            // The bottom of the scale maps to 0 and topDb maps to 1. With topDb at -10, a cell at
            // -50 dB gives 0.5, about the middle of the palette.
            const float t = juce::jlimit(0.0f, 1.0f, (db - (topDb - rangeDb)) / rangeDb);
            // The image is made as RGB in drawBeforeAfter, which this cast to PixelRGB relies on.
            auto* pixel = reinterpret_cast<juce::PixelRGB*>(pixels.getPixelPointer(x, y));
            pixel->set(palette[(size_t)juce::roundToInt(t * 255.0f)]);
        }
    }
}

float topOfScale(const Spectrogram& before, const Spectrogram& after)
{
    // The loudest cell of either spectrogram, rounded up to 10 dB and kept within -60..+10. For
    // example, -23.4 gives -20. Sharing the top keeps the two panels' colours comparable.
    float top = -200.0f;
    for (int c = 0; c < Spectrogram::columns; ++c)
        for (int r = 0; r < Spectrogram::rows; ++r)
            top = std::max({top, before.decibels(c, r), after.decibels(c, r)});
    return juce::jlimit(-60.0f, 10.0f, 10.0f * std::ceil(top / 10.0f));
}
} // namespace

std::vector<BandChange> changePerBand(const Spectrogram& before, const Spectrogram& after, int numBands)
{
    const float floorDb = topOfScale(before, after) - rangeDb;
    std::vector<BandChange> bands;
    for (int band = 0; band < numBands; ++band)
    {
        // Integer division splits the rows, so band heights differ by at most one row when the
        // count does not divide evenly.
        const int firstRow = band * Spectrogram::rows / numBands;
        const int lastRow = (band + 1) * Spectrogram::rows / numBands;
        double sum = 0.0;
        int count = 0;
        for (int c = 0; c < Spectrogram::columns; ++c)
        {
            double in = 0.0;
            double out = 0.0;
            for (int r = firstRow; r < lastRow; ++r)
            {
                in += std::pow(10.0, before.decibels(c, r) / 10.0);
                out += std::pow(10.0, after.decibels(c, r) / 10.0);
            }
            const double inDb = 10.0 * std::log10(in / (lastRow - firstRow) + 1.0e-20);
            const double outDb = 10.0 * std::log10(out / (lastRow - firstRow) + 1.0e-20);
            // Only columns where the input shows above the floor are counted, so silent stretches
            // do not dilute the figure.
            if (inDb > floorDb)
            {
                // The output is held at least 20 dB below the floor. With a floor of -90, an input
                // of -60 and an output of -200, the removal counts as 50 dB, not 140.
                sum += inDb - std::max(outDb, (double)floorDb - 20.0);
                ++count;
            }
        }
        // Band edges are interpolated in log frequency between lowestHz and the spectrogram's top,
        // treating the rows as evenly spaced there.
        const double lowHz = Spectrogram::lowestHz * std::pow(before.highestHz() / Spectrogram::lowestHz,
                                                              (double)firstRow / Spectrogram::rows);
        const double highHz = Spectrogram::lowestHz * std::pow(before.highestHz() / Spectrogram::lowestHz,
                                                               (double)lastRow / Spectrogram::rows);
        // A band whose columns never rose above the floor reports 0 dB.
        bands.push_back({lowHz, highHz, count > 0 ? sum / count : 0.0});
    }
    return bands;
}

namespace
{
using Palette = std::array<juce::PixelRGB, 256>;
using Panels = std::vector<std::tuple<juce::Rectangle<int>, const char*, Levels>>;

// Where the picture's parts go: the input above the output, or the input alone over both.
struct PictureLayout
{
    static constexpr int left = 70;
    // Leaves 190 pixels right of the panels for the colour scale and the change bars.
    static constexpr int right = pictureWidth - 190;
    juce::Rectangle<int> beforeArea;
    juce::Rectangle<int> afterArea{left, 436, right - left, 300};

    // Alone, the input panel is 640 tall, spanning 96 to 736, the same space that both panels and
    // their gap take.
    explicit PictureLayout(bool withOutput) : beforeArea(left, 96, right - left, withOutput ? 300 : 640) {}
};

void paintTitle(juce::Graphics& g, const PictureInfo& info)
{
    g.setColour(theme::text);
    g.setFont(theme::font(22.0f, true));
    g.drawText(info.title, 24, 14, pictureWidth - 48, 28, juce::Justification::centredLeft, true);
    g.setColour(theme::textDim);
    g.setFont(theme::font(14.0f, false));
    g.drawText("Quillon Voice  |  " + info.settings, 24, 44, pictureWidth - 48, 20,
               juce::Justification::centredLeft, true);
}

// Each panel's name, levels, frame and frequency axis.
void paintPanelFrames(juce::Graphics& g, const Panels& panels, const Spectrogram& before,
                      const PictureLayout& layout)
{
    for (const auto& [area, name, levels] : panels)
    {
        g.setColour(theme::text);
        g.setFont(theme::font(14.0f, true));
        g.drawText(name, area.getX(), area.getY() - 24, 80, 20, juce::Justification::centredLeft, false);
        g.setColour(theme::textDim);
        g.setFont(theme::mono(12.0f));
        g.drawText(levelsLine(levels), area.getX() + 80, area.getY() - 24, area.getWidth() - 80, 20,
                   juce::Justification::centredRight, false);
        g.setColour(theme::gridBold);
        g.drawRect(area.expanded(1), 1);

        // Frequency axis.
        g.setFont(theme::mono(11.0f));
        for (double hz : {100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0})
        {
            // Ticks at or above the spectrogram's top frequency would fall outside the panel.
            if (hz >= before.highestHz())
                continue;
            // axisPosition is taken as a fraction of the height measured up from the panel's
            // bottom.
            const int y = area.getBottom() - juce::roundToInt(before.axisPosition(hz) * area.getHeight());
            g.setColour(theme::grid);
            g.drawHorizontalLine(y, (float)area.getX(), (float)area.getRight());
            g.setColour(theme::textDim);
            g.drawText(hzLabel(hz), area.getX() - 56, y - 8, 48, 16, juce::Justification::centredRight,
                       false);
        }
    }
    g.setColour(theme::textDim);
    g.setFont(theme::mono(11.0f));
    g.drawText("Hz", PictureLayout::left - 56, layout.beforeArea.getY() - 24, 48, 20,
               juce::Justification::centredRight, false);
}

// The time axis that the panels share, labelled under the lowest.
void paintTimeAxis(juce::Graphics& g, const Panels& panels, const Spectrogram& before,
                   const PictureLayout& layout)
{
    const auto& lowest = std::get<0>(panels.back());
    const auto& beforeArea = layout.beforeArea;
    const int left = PictureLayout::left;
    // At least 1 ms, so an empty input does not divide by zero below.
    const double seconds = std::max(before.lengthSeconds(), 1.0e-3);
    const double step = niceStep(seconds, 12);
    const bool minutes = seconds >= 120.0;
    // The small tolerance keeps a tick that lands exactly at the end, despite the error that
    // repeated addition builds up.
    for (double t = 0.0; t <= seconds + 1.0e-9; t += step)
    {
        // All panels share their x and width, so the input panel's width places ticks for both.
        const float x = (float)(left + t / seconds * beforeArea.getWidth());
        g.setColour(theme::grid);
        for (const auto& [area, name, levels] : panels)
            g.drawVerticalLine(juce::roundToInt(x), (float)area.getY(), (float)area.getBottom());
        g.setColour(theme::textDim);
        g.drawVerticalLine(juce::roundToInt(x), (float)lowest.getBottom() + 2, (float)lowest.getBottom() + 7);
        g.drawText(timeLabel(t, minutes), juce::roundToInt(x) - 40, lowest.getBottom() + 8, 80, 16,
                   juce::Justification::centred, false);
    }
    g.drawText("time", left, lowest.getBottom() + 30, lowest.getWidth(), 16, juce::Justification::centred,
               false);
}

// The dB colour scale beside the input.
void paintColourScale(juce::Graphics& g, const Palette& palette, float topDb, const PictureLayout& layout)
{
    const auto& beforeArea = layout.beforeArea;
    const int right = PictureLayout::right;
    const juce::Rectangle<int> scale(right + 24, beforeArea.getY(), 16, beforeArea.getHeight());
    for (int y = 0; y < scale.getHeight(); ++y)
    {
        // The strip's height minus one lets the top row reach entry 255 and the bottom row entry
        // 0.
        const float t = 1.0f - (float)y / (float)(scale.getHeight() - 1);
        const auto& p = palette[(size_t)juce::roundToInt(t * 255.0f)];
        g.setColour(juce::Colour(p.getRed(), p.getGreen(), p.getBlue()));
        g.fillRect(scale.getX(), scale.getY() + y, scale.getWidth(), 1);
    }
    g.setColour(theme::textDim);
    g.setFont(theme::mono(11.0f));
    for (int i = 0; i <= 4; ++i)
    {
        // Five labels, from topDb down to topDb-80 in 20 dB steps.
        const float db = topDb - rangeDb * (float)i / 4.0f;
        const int y = scale.getY() + juce::roundToInt((float)(scale.getHeight() * i) / 4.0f);
        g.drawText(juce::String(juce::roundToInt(db)) + " dB", scale.getRight() + 6, y - 8, 80, 16,
                   juce::Justification::centredLeft, false);
    }
}

// The change per band beside the output, on the output's frequency axis.
void paintChangePerBand(juce::Graphics& g, const Spectrogram& before, const Spectrogram& after,
                        const PictureLayout& layout)
{
    const auto& afterArea = layout.afterArea;
    const int right = PictureLayout::right;
    const int numBands = 16;
    const auto bands = changePerBand(before, after, numBands);
    const int barsLeft = right + 16;
    const int barsWidth = pictureWidth - 24 - barsLeft;
    const int zeroX = barsLeft + 36;
    // The bar area, less 36 pixels left of the zero line and 52 for labels, holds 24 dB. Removals
    // clamp at 24 dB; gains clamp at 30 pixels left, inside that 36-pixel margin.
    const float pixelsPerDb = (barsWidth - 36 - 52) / 24.0f;
    g.setColour(theme::text);
    g.setFont(theme::font(13.0f, true));
    g.drawText("CHANGE PER BAND", barsLeft, afterArea.getY() - 24, barsWidth, 20,
               juce::Justification::centredLeft, false);
    g.setColour(theme::gridBold);
    g.drawVerticalLine(zeroX, (float)afterArea.getY(), (float)afterArea.getBottom());
    g.setFont(theme::mono(10.0f));
    for (int band = 0; band < numBands; ++band)
    {
        // Band 0 is drawn at the bottom, as the lowest frequencies are.
        const float yTop =
            (float)afterArea.getBottom() - (float)(band + 1) / numBands * (float)afterArea.getHeight();
        const float height = (float)afterArea.getHeight() / numBands;
        const double removed = bands[(size_t)band].removedDb;
        const float length = juce::jlimit(-30.0f, 24.0f * pixelsPerDb, (float)removed * pixelsPerDb);
        const auto bar = length >= 0.0f
                             ? juce::Rectangle<float>((float)zeroX, yTop + 2, length, height - 4)
                             : juce::Rectangle<float>(zeroX + length, yTop + 2, -length, height - 4);
        g.setColour(removed >= 0.0 ? theme::accent1 : theme::textDim);
        g.fillRect(bar);
        g.setColour(theme::textDim);
        // Only a removal above 0.05 dB gets "-", so a band with no change reads "+0.0".
        const auto label = (removed > 0.05 ? "-" : "+") + juce::String(std::abs(removed), 1);
        // Labels sit past the end of a removal bar, or just right of the zero line for a gain.
        g.drawText(label, zeroX + std::max(0, juce::roundToInt(length)) + 4, juce::roundToInt(yTop), 48,
                   juce::roundToInt(height), juce::Justification::centredLeft, false);
    }
    g.setColour(theme::textDim);
    g.drawText("dB; red: removed", barsLeft, afterArea.getBottom() + 8, barsWidth, 16,
               juce::Justification::centredLeft, false);
}
} // namespace

juce::Image drawBeforeAfter(const Spectrogram& before, const Spectrogram* afterOrNone,
                            const PictureInfo& info)
{
    // The framework's glyph and typeface caches are shared between threads.
    static std::mutex drawing;
    const std::lock_guard<std::mutex> lock(drawing);

    // Built once, on the first call, and reused for every picture.
    static const auto palette = makePalette();
    // With no output, the input stands in for it, so the scale's top comes from the input alone.
    const auto& after = afterOrNone != nullptr ? *afterOrNone : before;
    const float topDb = topOfScale(before, after);

    juce::Image image(juce::Image::RGB, pictureWidth, pictureHeight, true);
    juce::Graphics g(image);
    g.fillAll(theme::bg);
    const PictureLayout layout(afterOrNone != nullptr);
    paintTitle(g, info);

    // Spectrograms are written straight into the pixels before any text or grid, so the frames and
    // grid lines drawn through Graphics lie on top of them.
    paintSpectrogram(image, layout.beforeArea, before, topDb, palette);
    Panels panels{{layout.beforeArea, afterOrNone != nullptr ? "BEFORE" : "INPUT", info.before}};
    if (afterOrNone != nullptr)
    {
        paintSpectrogram(image, layout.afterArea, after, topDb, palette);
        panels.emplace_back(layout.afterArea, "AFTER", info.after);
    }
    paintPanelFrames(g, panels, before, layout);
    // The time labels go under panels.back(), which is the output panel whenever there is one.
    paintTimeAxis(g, panels, before, layout);
    paintColourScale(g, palette, topDb, layout);
    if (afterOrNone != nullptr)
        paintChangePerBand(g, before, after, layout);
    return image;
}
