#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

// One of the framework's parameter classes behind a guard: a value that is not finite, from a
// host or anywhere else, means the default; any other value is clamped to the normalised range.
// Everything else (range, steps, texts, parsing) is the wrapped parameter's own.
template <typename Parameter> class FiniteParameter : public juce::RangedAudioParameter
{
public:
    template <typename... Args>
    explicit FiniteParameter(const juce::ParameterID& id, const juce::String& parameterName, Args&&... args)
        : RangedAudioParameter(id, parameterName), inner(id, parameterName, std::forward<Args>(args)...)
    {
    }

    // A normalised value as the wrapped parameter may take it.
    float sanitise(float normalised) const noexcept
    {
        return std::isfinite(normalised) ? juce::jlimit(0.0f, 1.0f, normalised) : wrapped().getDefaultValue();
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override
    {
        return inner.getNormalisableRange();
    }
    float getValue() const override { return wrapped().getValue(); }
    void setValue(float newValue) override { wrapped().setValue(sanitise(newValue)); }
    float getDefaultValue() const override { return wrapped().getDefaultValue(); }
    int getNumSteps() const override { return wrapped().getNumSteps(); }
    bool isDiscrete() const override { return wrapped().isDiscrete(); }
    bool isBoolean() const override { return wrapped().isBoolean(); }
    juce::String getText(float normalised, int length) const override
    {
        return wrapped().getText(sanitise(normalised), length);
    }
    float getValueForText(const juce::String& text) const override
    {
        return sanitise(wrapped().getValueForText(text));
    }
    juce::StringArray getAllValueStrings() const override { return wrapped().getAllValueStrings(); }

private:
    // The framework's classes keep these operations private; their base class offers them.
    juce::AudioProcessorParameter& wrapped() noexcept { return inner; }
    const juce::AudioProcessorParameter& wrapped() const noexcept { return inner; }

    Parameter inner;
};
