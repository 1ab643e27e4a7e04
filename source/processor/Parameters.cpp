/*
 * Builds the parameter layout of five percentages, two switches and an output level in decibels,
 * each wrapped so that a non-finite value falls back to its default. The two text functions format
 * the values that hosts and controls display.
 */
#include "processor/Parameters.h"
#include "processor/FiniteParameter.h"
#include "processor/PluginProcessor.h"

#include <cmath>

// Rounds to a whole percent, so 37.6 shows as "38 %"; a non-finite value shows as "0 %".
juce::String percentText(float value, int)
{
    return juce::String(std::isfinite(value) ? (int)std::round(value) : 0) + " %";
}

juce::String decibelText(float value, int)
{
    // Values that would round to zero show as "0.0 dB" without a sign, so -0.04 never reads "-0.0
    // dB".
    if (std::abs(value) < 0.05f)
        return "0.0 dB";
    // Zero and positive values get an explicit plus, so 6.0 shows as "+6.0 dB".
    return (value >= 0.0f ? "+" : "") + juce::String(value, 1) + " dB";
}

juce::AudioProcessorValueTreeState::ParameterLayout QuillonVoiceProcessor::createLayout()
{
    using Attributes = juce::AudioParameterFloatAttributes;
    const auto percentAttributes = Attributes().withStringFromValueFunction(percentText);
    const auto decibelAttributes = Attributes().withStringFromValueFunction(decibelText);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addPercent = [&](const char* id, const char* name, float defaultValue)
    {
        // Each percentage runs from 0 to 100 in steps of 0.1 with no skew; the processor scales it
        // by 0.01 to 0..1.
        layout.add(std::make_unique<FiniteParameter<juce::AudioParameterFloat>>(
            juce::ParameterID{id, 1}, name, juce::NormalisableRange<float>(0.0f, 100.0f, 0.1f, 1.0f),
            defaultValue, percentAttributes));
    };

    addPercent(ParamIDs::echo, "Echo Removal", 0.0f);
    addPercent(ParamIDs::noise, "Noise Removal", 0.0f);
    addPercent(ParamIDs::clarity, "Clarity", 0.0f);
    addPercent(ParamIDs::deess, "De-Ess", 0.0f);
    addPercent(ParamIDs::punch, "Punch", 0.0f);
    layout.add(std::make_unique<FiniteParameter<juce::AudioParameterBool>>(
        juce::ParameterID{ParamIDs::leveler, 1}, "Leveler", false));
    layout.add(std::make_unique<FiniteParameter<juce::AudioParameterFloat>>(
        juce::ParameterID{ParamIDs::out, 1}, "Output",
        juce::NormalisableRange<float>(-24.0f, 24.0f, 0.01f, 1.0f), 0.0f, decibelAttributes));
    layout.add(std::make_unique<FiniteParameter<juce::AudioParameterBool>>(
        juce::ParameterID{ParamIDs::power, 1}, "Power", true));
    return layout;
}
