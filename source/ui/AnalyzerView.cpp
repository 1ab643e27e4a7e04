/*
 * Paints the analyser from data it reads but does not own: two spectrum engines give the input and
 * output curves, and the processor supplies per-region removal, the sample rate and the dynamics
 * readings through relaxed atomic loads. paint draws back to front: background, grid and labels,
 * removal bars from the top edge, the filled input outline, the filled and stroked output outline,
 * the legend, and last the readout box. The vertical scale puts -78 dB at the bottom edge and +12
 * dB at the top, 90 dB in all.
 */
#include "ui/AnalyzerView.h"
#include "dsp/DisplayBands.h"

#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
// x of a frequency as a fraction of the width: 20 Hz at the left edge, 20 kHz at the right.
double frequencyFraction(double hz)
{
    // Three decades span the width, so 1 kHz lands at log10(50)/3 ≈ 0.566.
    return std::log10(hz / 20.0) / 3.0;
}

void drawGrid(juce::Graphics& g, int width, int height)
{
    const float w = (float)width;
    const float h = (float)height;
    g.setColour(theme::grid);
    for (double f : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0})
        g.drawVerticalLine((int)(float)(width * frequencyFraction(f)), 0.0f, h);
    // k is dB above the bottom edge on the spectra's 90 dB scale, so the lines sit at -60, -48,
    // -36, -24, -12 and 0 dB.
    for (float k : {18.0f, 30.0f, 42.0f, 54.0f, 66.0f, 78.0f})
        g.drawHorizontalLine((int)((0.0f - h) * k / 90.0f + h), 0.0f, w);
}

void drawFrequencyLabels(juce::Graphics& g, int width, int height)
{
    struct Label
    {
        double hz;
        const char* text;
    };
    g.setFont(theme::font(10.0f, false));
    g.setColour(theme::textDim.withAlpha(0.7f));
    for (const auto& label : {Label{100.0, "100"}, Label{500.0, "500"}, Label{1000.0, "1k"},
                              Label{5000.0, "5k"}, Label{10000.0, "10k"}})
    {
        // Each label is a 32-pixel box centred on its grid line, 15 pixels up from the bottom.
        const int x = (int)(float)(width * frequencyFraction(label.hz));
        g.drawText(label.text, juce::Rectangle<int>(x - 16, height - 15, 32, 12),
                   juce::Justification::centred, true);
    }
}

// Removal per region of the spectral engine's bins 1..512, hanging from the top edge.
void drawRemovalBars(juce::Graphics& g, const VoiceEngine& engine, double sampleRate, float w, float h)
{
    // This is the same log mapping as frequencyFraction, except that frequencies below 20 Hz pin
    // to the left edge and those above 20 kHz pin to the right edge.
    const auto xOf = [w](double hz)
    { return hz < 20.0 ? 0.0f : (float)(w * std::log(std::min(hz, 20000.0) / 20.0) / std::log(1000.0)); };

    for (int i = 0; i < VoiceEngine::numBands; ++i)
    {
        const float v = engine.bandReduction[(size_t)i].load(std::memory_order_relaxed);
        // Also skips NaN.
        if (!(v >= 0.3f))
            continue;

        // edge gives a bin index of a 1024-point transform, so bin × rate / 1024 is its frequency.
        // At 48 kHz, bin 10 is 468.75 Hz.
        const double fLo = displayBands::edge(i) * sampleRate / 1024.0;
        const double fHi = displayBands::edge(i + 1) * sampleRate / 1024.0;
        const float xLo = xOf(fLo);
        const float xHi = xOf(fHi);
        // The bar grows linearly until v reaches 30, then stays capped at 55% of the height. For
        // example, v = 15 gives 0.275 h.
        const float barHeight = std::min(v / 30.0f * 0.55f * h, 0.55f * h);

        // The fill fades from 45% amber at the top edge to transparent at the foot of the bar.
        g.setGradientFill(juce::ColourGradient(theme::amber.withAlpha(0.45f), xLo, 0.0f,
                                               theme::amber.withAlpha(0.0f), xLo, barHeight, false));
        // Regions narrower than a pixel still get one pixel. This includes regions wholly above 20
        // kHz, whose two edges both clamp to the right edge.
        g.fillRect(xLo, 0.0f, std::max(xHi, xLo + 1.0f) - xLo, barHeight);
    }
}

void drawLegend(juce::Graphics& g)
{
    struct Item
    {
        const char* text;
        juce::Colour colour;
        juce::Rectangle<int> box;
    };
    g.setFont(theme::font(9.5f, true).withExtraKerningFactor(0.14f));
    // Legend boxes have fixed pixel positions from the top-left corner.
    for (const auto& item :
         {Item{"IN", theme::textDim, {14, 8, 40, 12}}, Item{"OUT", theme::accent1, {44, 8, 50, 12}},
          Item{"REMOVED", theme::amber, {88, 8, 90, 12}}})
    {
        g.setColour(item.colour);
        g.drawText(item.text, item.box, juce::Justification::centredLeft, true);
    }
}
} // namespace

AnalyzerView::AnalyzerView(const QuillonVoiceProcessor& processor, SpectrumEngine& in, SpectrumEngine& out)
    : proc(processor), inSpectrum(in), outSpectrum(out)
{
}

AnalyzerView::~AnalyzerView() = default;

juce::Path AnalyzerView::spectrumPath(const SpectrumEngine& engine, float baseY) const
{
    const float w = (float)getWidth();
    const float h = (float)getHeight();
    juce::Path path;
    // The path starts and ends on baseY, so closing it encloses the area under the curve for
    // filling.
    path.startNewSubPath(0.0f, baseY);
    for (int i = 0; i < SpectrumEngine::numBands; ++i)
    {
        // The engine's bands are already log-spaced from 20 Hz to 20 kHz, so even spacing here
        // matches the grid's log axis.
        const float x = (float)i * w / (float)(SpectrumEngine::numBands - 1);
        float y = ((engine.bands[(size_t)i] + 78.0f) * (0.0f - h)) / 90.0f + h;
        // The clamp bounds the path for very quiet bands. At h = 300, a -120 dB band would land at
        // y = 440 and is pulled up to 302.
        y = y < -10.0f ? -10.0f : std::min(y, baseY + 2.0f);
        path.lineTo(x, y);
    }
    path.lineTo(w, baseY);
    path.closeSubPath();
    return path;
}

juce::String AnalyzerView::readoutText(float deEssReduction, float compReduction, float levelerGain)
{
    // Adding zero turns a negative zero into a positive one, so it prints as 0.0.
    deEssReduction += 0.0f;
    compReduction += 0.0f;
    levelerGain += 0.0f;
    // The minus signs are literal, so reductions arrive as positive numbers. Only the leveler's
    // gain gets a "+" added when it is non-negative, so 1.5 prints as +1.5.
    return "DE-ESS -" + juce::String(deEssReduction, 1) + " dB   COMP -" + juce::String(compReduction, 1) +
           " dB   LEVELER " + (levelerGain >= 0.0f ? "+" : "") + juce::String(levelerGain, 1) + " dB";
}

void AnalyzerView::paint(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    // Nothing to cover, and every gradient below would have coincident ends.
    if (width <= 0 || height <= 0)
        return;

    const float w = (float)width;
    const float h = (float)height;

    // A vertical gradient: slightly brighter panel at the top, background colour at the bottom.
    g.setGradientFill(
        juce::ColourGradient(theme::panel.brighter(0.06f), w / 2.0f, 0.0f, theme::bg, w / 2.0f, h, false));
    g.fillAll();

    drawGrid(g, width, height);
    drawFrequencyLabels(g, width, height);
    // Drawn before the spectra so that the curves overlay the bars.
    drawRemovalBars(g, proc.engine, proc.sampleRate.load(std::memory_order_relaxed), w, h);

    g.setColour(theme::text.withAlpha(0.16f));
    g.fillPath(spectrumPath(inSpectrum, h));

    // Built once and used for both the fill and the stroke.
    const auto out = spectrumPath(outSpectrum, h);
    g.setGradientFill(juce::ColourGradient(theme::accent1.withAlpha(0.3f), 0.0f, 0.2f * h,
                                           theme::accent3.withAlpha(0.03f), 0.0f, h, false));
    g.fillPath(out);
    g.setColour(theme::accent1.withAlpha(0.85f));
    g.strokePath(out, juce::PathStrokeType(1.4f));

    drawLegend(g);

    const auto text = readoutText(proc.deEssReduction.load(std::memory_order_relaxed),
                                  proc.compReduction.load(std::memory_order_relaxed),
                                  proc.levelerGain.load(std::memory_order_relaxed));
    g.setColour(theme::bg.withAlpha(0.55f));
    // The box spans from 330 px to 10 px short of the right edge. The text area sits 4 px inside
    // it and is right-aligned.
    g.fillRoundedRectangle(w - 330.0f, 6.0f, 320.0f, 18.0f, 4.0f);
    g.setFont(theme::mono(10.0f));
    g.setColour(theme::textDim.brighter(0.2f));
    g.drawText(text, juce::Rectangle<int>(width - 326, 6, 312, 18), juce::Justification::centredRight, true);
}
