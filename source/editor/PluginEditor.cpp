/*
 * Builds and lays out the editor window and keeps its controls in step with the processor. The
 * constructor attaches the six knobs and two switches to the parameter tree, wires the preset, A/B
 * and copy buttons to the processor, restores the saved window size and starts a 30 Hz timer.
 * resized splits the window into fixed bands and saves the size each time, so the window reopens
 * at that size. showParameterValues corrects controls that their attachments leave out of step.
 */
#include "editor/PluginEditor.h"
#include "editor/FactoryPresets.h"
#include "processor/Parameters.h"
#include "processor/StateKeys.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
// A stored window dimension: a number clamped into the resize limits, else the default.
int storedDimension(const juce::var& value, int fallback, int minimum, int maximum)
{
    // Anything but a number, like an absent property or a string, gives the fallback, as do
    // infinity and NaN; example: a stored width of 5000 clamps to 2000.
    if (!(value.isInt() || value.isInt64() || value.isDouble()))
        return fallback;
    const double number = value;
    if (!std::isfinite(number))
        return fallback;
    return (int)juce::jlimit((double)minimum, (double)maximum, number);
}
} // namespace

// The analyzer receives references to inSpectrum and outSpectrum, which are declared before it and
// so are built first.
QuillonVoiceEditor::QuillonVoiceEditor(QuillonVoiceProcessor& p)
    : AudioProcessorEditor(p), proc(p), analyzer(p, inSpectrum, outSpectrum)
{
    analyzer.setOpaque(true);

    setLookAndFeel(&lnf);
    lnf.setColour(juce::TooltipWindow::textColourId, theme::text);

    addAndMakeVisible(analyzer);

    for (const auto& [knob, id] : knobsAndParameters())
    {
        addAndMakeVisible(*knob);
        sliderAttachments.push_back(std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
            proc.apvts, id, knob->slider));
    }

    echoKnob.slider.setTooltip("Removes room echo and reverb tails from the voice");
    noiseKnob.slider.setTooltip("Adaptive noise reduction: hiss, hum, room tone");
    clarityKnob.slider.setTooltip("Voice EQ macro: low-cut, mud cut, presence and air");
    deessKnob.slider.setTooltip("Tames harsh S sounds automatically");
    punchKnob.slider.setTooltip("Broadcast compression: consistent, up-front voice");
    outKnob.slider.setTooltip("Output trim (a gentle safety limiter always protects you)");

    levelerButton.setClickingTogglesState(true);
    levelerButton.setTooltip("Slow automatic gain ride toward podcast loudness (-20 dBFS RMS)");
    levelerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        proc.apvts, ParamIDs::leveler, levelerButton);
    addAndMakeVisible(levelerButton);

    presetsButton.setTooltip("Factory presets");
    presetsButton.onClick = [this]
    {
        buildPresetMenu().showMenuAsync(
            juce::PopupMenu::Options().withTargetComponent(&presetsButton),
            [safe = juce::Component::SafePointer<QuillonVoiceEditor>(this)](int chosen)
            {
                if (safe != nullptr)
                    safe->presetMenuClosed(chosen);
            });
    };
    addAndMakeVisible(presetsButton);

    presetLabel.setFont(theme::mono(10.5f));
    presetLabel.setJustificationType(juce::Justification::centred);
    presetLabel.setColour(juce::Label::textColourId, theme::accent1.brighter(0.3f));
    presetLabel.setColour(juce::Label::backgroundColourId, theme::panelUp);
    restorePreset();
    addAndMakeVisible(presetLabel);

    const auto presetCount = (int)factoryPresets().size();
    // Adding presetCount keeps the left operand non-negative, since % keeps a negative sign in
    // C++; from index 0 of 8, previous gives 7.
    prevButton.onClick = [this, presetCount] { applyPreset((presetIndex + presetCount - 1) % presetCount); };
    nextButton.onClick = [this, presetCount] { applyPreset((presetIndex + 1) % presetCount); };
    addAndMakeVisible(prevButton);
    addAndMakeVisible(nextButton);

    abButton.setTooltip("Toggle A/B snapshot");
    updateAbText();
    abButton.onClick = [this]
    {
        // The label changes at once; the display timer also compares and resets it on every tick.
        proc.toggleAB();
        updateAbText();
    };
    addAndMakeVisible(abButton);

    copyButton.setTooltip("Copy current settings to the other slot");
    copyButton.onClick = [this] { proc.copyToOtherSlot(); };
    addAndMakeVisible(copyButton);

    powerButton.setClickingTogglesState(true);
    powerButton.setTooltip("Bypass");
    powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        proc.apvts, ParamIDs::power, powerButton);
    addAndMakeVisible(powerButton);

    linkButton.setFont(theme::font(10.0f, false), false, juce::Justification::centredRight);
    linkButton.setColour(juce::HyperlinkButton::textColourId, theme::accent1.withAlpha(0.78f));
    addAndMakeVisible(linkButton);

    addAndMakeVisible(meter);
    addAndMakeVisible(viz);

    // Read before the limits are applied: every layout pass stores the current size.
    const auto size = proc.editorProperties({StateKeys::uiW, StateKeys::uiH});
    const int width = storedDimension(size[0], defaultWidth, minWidth, maxWidth);
    const int height = storedDimension(size[1], defaultHeight, minHeight, maxHeight);
    setResizable(true, true);
    setResizeLimits(minWidth, minHeight, maxWidth, maxHeight);
    setSize(width, height);

    startTimerHz(30);
}

std::array<std::pair<LabeledKnob*, const char*>, 6> QuillonVoiceEditor::knobsAndParameters()
{
    return {{{&echoKnob, ParamIDs::echo},
             {&noiseKnob, ParamIDs::noise},
             {&clarityKnob, ParamIDs::clarity},
             {&deessKnob, ParamIDs::deess},
             {&punchKnob, ParamIDs::punch},
             {&outKnob, ParamIDs::out}}};
}

void QuillonVoiceEditor::showParameterValues()
{
    for (const auto& [knob, id] : knobsAndParameters())
    {
        const auto* parameter = proc.apvts.getParameter(id);
        // Only a slider holding a non-finite value is reset, to the parameter's plain value
        // converted from its normalised one.
        if (!std::isfinite(knob->slider.getValue()))
            knob->slider.setValue(parameter->convertFrom0to1(parameter->getValue()),
                                  juce::dontSendNotification);
    }
    const std::pair<juce::Button*, const char*> switches[] = {{&levelerButton, ParamIDs::leveler},
                                                              {&powerButton, ParamIDs::power}};
    for (const auto& [button, id] : switches)
    {
        // A switch is on at a normalised value of 0.5 or more; it is set only on a mismatch and
        // without notification, so its attachment does not send it back to the host.
        const bool on = proc.apvts.getParameter(id)->getValue() >= 0.5f;
        if (button->getToggleState() != on)
            button->setToggleState(on, juce::dontSendNotification);
    }
}

QuillonVoiceEditor::~QuillonVoiceEditor()
{
    // Detaches lnf before the member is destroyed, as JUCE requires of a look and feel still in
    // use.
    setLookAndFeel(nullptr);
}

void QuillonVoiceEditor::updateAbText()
{
    abButton.setButtonText(proc.isB.load() ? "B" : "A");
}

void QuillonVoiceEditor::resized()
{
    auto bounds = getLocalBounds();
    headerArea = bounds.removeFromTop(48);
    footerArea = bounds.removeFromBottom(18);
    controlsArea = bounds.removeFromBottom(128);
    analyzer.setBounds(bounds.reduced(10, 6));

    auto footer = footerArea;
    footer.removeFromRight(12);
    linkButton.setBounds(footer.removeFromRight(200));

    auto header = headerArea.reduced(12, 11);
    // Header controls are taken from the right edge leftwards, so power sits far right and the
    // presets button farthest left.
    powerButton.setBounds(header.removeFromRight(26));
    header.removeFromRight(10);
    copyButton.setBounds(header.removeFromRight(48));
    header.removeFromRight(6);
    abButton.setBounds(header.removeFromRight(30));
    header.removeFromRight(14);
    nextButton.setBounds(header.removeFromRight(24));
    presetLabel.setBounds(header.removeFromRight(150).reduced(0, 1));
    prevButton.setBounds(header.removeFromRight(24));
    header.removeFromRight(6);
    presetsButton.setBounds(header.removeFromRight(74));

    auto controls = controlsArea.reduced(14, 8);
    const auto vizSlot = controls.removeFromRight(100);
    const int side = std::min(vizSlot.getWidth(), vizSlot.getHeight());
    viz.setBounds(vizSlot.withSizeKeepingCentre(side, side));
    controls.removeFromRight(4);
    meter.setBounds(controls.removeFromRight(16).reduced(0, 8));
    controls.removeFromRight(8);

    for (auto* knob : {&echoKnob, &noiseKnob, &clarityKnob, &deessKnob, &punchKnob})
    {
        knob->setBounds(controls.removeFromLeft(92));
        controls.removeFromLeft(4);
    }
    // Gap before the leveler: at the default width 1020 the controls keep 864 px after the visual
    // and meter, 384 after the knobs, so the gap is 384 - 266 = 118; the floor of -72 bounds how
    // far left it can pull.
    const int spacer = std::max(controls.getWidth() - 266, -72);
    controls.setLeft(controls.getX() + spacer);
    levelerButton.setBounds(controls.removeFromLeft(76).withSizeKeepingCentre(76, 26));
    controls.removeFromLeft(8);
    outKnob.setBounds(controls.removeFromLeft(92));

    // Stored on every layout so the constructor can restore the last size.
    proc.setEditorProperties({{StateKeys::uiW, getWidth()}, {StateKeys::uiH, getHeight()}});
}
