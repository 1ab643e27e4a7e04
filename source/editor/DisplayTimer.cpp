/*
 * Runs at the editor's 30 Hz timer to pull the processor's published levels and ring buffers into
 * the views, advance the animations and repaint; the logo fields set here are read by paint.
 */
#include "editor/PluginEditor.h"

// One display tick: both spectra, the meter's ballistics, the two animation phases, the A/B text
// and the controls' values.
void QuillonVoiceEditor::timerCallback()
{
    showParameterValues();

    const double rate = proc.sampleRate.load(std::memory_order_relaxed);
    inSpectrum.update(proc.inRing, rate);
    outSpectrum.update(proc.outRing, rate);
    analyzer.repaint();

    viz.low = outSpectrum.lowE;
    viz.mid = outSpectrum.midE;
    viz.high = outSpectrum.highE;
    // The phase advances at least 0.02 per tick, so the visual keeps moving in silence.
    viz.phase += 0.25f * proc.outRms.load(std::memory_order_relaxed) + 0.02f;
    viz.repaint();

    // The level falls to 0.82 of itself each tick unless the new peak is higher; the hold falls
    // far slower, by 0.995.
    const float levelL = std::max(meter.levelL * 0.82f, proc.outPeakL.load(std::memory_order_relaxed));
    const float levelR = std::max(meter.levelR * 0.82f, proc.outPeakR.load(std::memory_order_relaxed));
    const float holdL = std::max(meter.holdL * 0.995f, levelL);
    const float holdR = std::max(meter.holdR * 0.995f, levelR);
    meter.levelL = levelL;
    meter.levelR = levelR;
    meter.holdL = holdL;
    meter.holdR = holdR;
    meter.repaint();

    logoGlow = juce::jlimit(0.0f, 1.0f, 1.2f * (outSpectrum.lowE + outSpectrum.midE));
    logoPhase += 0.12f * logoGlow + 0.025f;
    repaint(headerArea);

    const juce::String wanted = proc.isB.load() ? "B" : "A";
    if (abButton.getButtonText() != wanted)
        abButton.setButtonText(wanted);
}
