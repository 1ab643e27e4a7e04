/*
 * Lays out a captioned knob. The constructor styles the child slider with the accent as its thumb
 * colour. paint draws the upper-cased caption in the top 13 pixels, and resized gives the slider
 * everything from 12 pixels down.
 */
#include "ui/LabeledKnob.h"
#include "ui/Theme.h"

namespace
{
constexpr int captionHeight = 13;
constexpr int sliderTop = 12; // the caption and the slider overlap by one pixel
} // namespace

LabeledKnob::LabeledKnob(const juce::String& captionText, juce::Colour accent) : caption(captionText)
{
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    // The value box is 74 by 15 px, sits below the knob and can be edited.
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 74, 15);
    slider.setColour(juce::Slider::thumbColourId, accent);
    slider.setColour(juce::Slider::textBoxTextColourId, theme::textDim);
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(slider);
}

LabeledKnob::~LabeledKnob() = default;

void LabeledKnob::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.setFont(theme::font(9.5f, true).withExtraKerningFactor(0.16f));
    g.setColour(theme::textDim);
    // The caption box is clamped to the component's height, so a component shorter than 13 px
    // still gets a valid box.
    g.drawText(caption.toUpperCase(), bounds.withHeight(std::min(bounds.getHeight(), captionHeight)),
               juce::Justification::centred, true);
}

void LabeledKnob::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop(sliderTop);
    slider.setBounds(area);
}
