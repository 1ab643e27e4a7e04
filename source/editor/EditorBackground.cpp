/*
 * Paints the editor's frame: background, the header, controls and footer bands with their dividing
 * lines, the version line and the logo. The logo's halo strength and underline length follow
 * logoGlow, and its mark follows logoPhase; the display timer advances both. The title's pieces
 * are placed from measured text widths, so they stay joined for any font metrics.
 */
#include "editor/PluginEditor.h"
#include "ui/LogoMark.h"
#include "ui/Theme.h"

namespace
{
float textWidth(const juce::Font& font, const juce::String& text)
{
    // Measures with the font's kerning applied; the bounding box includes whitespace, so a
    // trailing space counts towards the width.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}
} // namespace

void QuillonVoiceEditor::paint(juce::Graphics& g)
{
    const auto width = (float)getWidth();
    g.fillAll(theme::bg);
    g.setColour(theme::panel);
    g.fillRect(headerArea);
    g.setColour(theme::gridBold);
    g.drawHorizontalLine(headerArea.getBottom() - 1, 0.0f, width);

    drawLogo(g);

    g.setColour(theme::panel);
    g.fillRect(controlsArea);
    g.setColour(theme::gridBold);
    g.drawHorizontalLine(controlsArea.getY(), 0.0f, width);
    g.setColour(theme::grid);
    g.drawHorizontalLine(footerArea.getY(), 0.0f, width);

    g.setFont(theme::mono(8.5f));
    g.setColour(theme::textDim.withAlpha(0.55f));
    g.drawText(juce::String("QUILLON VOICE v") + JucePlugin_VersionString, footerArea.withTrimmedLeft(14),
               juce::Justification::centredLeft, true);
}

void QuillonVoiceEditor::drawLogo(juce::Graphics& g)
{
    const float cy = (float)headerArea.getCentreY();
    const float glow = logoGlow;
    logo::drawMark(g, 30.0f, cy, glow, logoPhase);

    const auto title = theme::font(19.0f, true).withExtraKerningFactor(0.12f);
    // The trailing space in the measured first word sets the gap at which the second word starts.
    const float wQ = textWidth(title, "QUILLON ");
    const float wV = textWidth(title, "VOICE");
    const int ty = headerArea.getY();
    g.setFont(title);
    g.setColour(theme::text);
    g.drawText("QUILLON", juce::Rectangle<float>(52.0f, (float)ty + 5.0f, 400.0f, 22.0f),
               juce::Justification::centredLeft, true);

    const float xV = 52.0f + wQ;
    // Halo: four copies shifted 1.5 px sideways or 1 px up and down, drawn before the gradient
    // word so they sit behind it; alpha runs from 0.1 at glow 0 to 0.28 at glow 1.
    g.setColour(theme::accent1.withAlpha(0.1f + 0.18f * glow));
    const std::pair<float, int> glowOffsets[] = {{-1.5f, 5}, {1.5f, 5}, {0.0f, 4}, {0.0f, 6}};
    for (const auto& [dx, dy] : glowOffsets)
        g.drawText("VOICE", juce::Rectangle<int>((int)(xV + dx), ty + dy, 400, 22),
                   juce::Justification::centredLeft, false);

    juce::ColourGradient voice(theme::accent1, xV, 0.0f, theme::accent3, xV + wV, 0.0f, false);
    voice.addColour(0.55, theme::accent2);
    g.setGradientFill(voice);
    g.drawText("VOICE", juce::Rectangle<int>((int)xV, ty + 5, 400, 22), juce::Justification::centredLeft,
               false);

    const float wT = wQ + wV;
    g.setGradientFill(juce::ColourGradient(theme::accent1.withAlpha(0.55f), 52.0f, 0.0f,
                                           theme::accent3.withAlpha(0.1f), 52.0f + wT, 0.0f, false));
    // The underline grows with glow, from 35 % of the title width at glow 0 to its full width at
    // glow 1.
    g.fillRoundedRectangle(52.0f, (float)ty + 28.0f, (0.35f + 0.65f * glow) * wT, 1.6f, 0.8f);

    const auto maker = theme::font(10.5f, true).withExtraKerningFactor(0.22f);
    const float wS = textWidth(maker, "QUILLON STUDIOS  ");
    // The maker line starts 76 px past the title's measured width, and its second part is shifted
    // by the first part's width, two trailing spaces included.
    const int x1 = (int)wT + 76;
    g.setFont(maker);
    g.setColour(theme::textDim.brighter(0.15f));
    g.drawText("QUILLON STUDIOS", juce::Rectangle<int>(x1, ty, 320, headerArea.getHeight()),
               juce::Justification::centredLeft, true);
    g.setColour(theme::accent1.withAlpha(0.92f));
    g.drawText("x  DUNMERE LABS", juce::Rectangle<int>(x1 + (int)wS, ty, 320, headerArea.getHeight()),
               juce::Justification::centredLeft, true);
}
