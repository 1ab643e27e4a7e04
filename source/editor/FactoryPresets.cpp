/*
 * Holds the factory preset table and applies an entry to a processor. The table is a
 * function-local static, so it is built on the first call and the same object is returned
 * afterwards. Applying resets every ranged parameter to its default, then writes the preset's
 * plain values converted to each parameter's normalised range, then records the choice with the
 * processor.
 */
#include "editor/FactoryPresets.h"
#include "processor/Parameters.h"
#include "processor/StateKeys.h"

const std::vector<PresetDef>& factoryPresets()
{
    // An entry that omits a parameter, like the empty first one or the one without leveler, leaves
    // that parameter at the default restored by applyFactoryPreset.
    static const std::vector<PresetDef> presets{
        {"Init", {}},
        {"Podcast Standard",
         {{ParamIDs::echo, 35.0f},
          {ParamIDs::noise, 40.0f},
          {ParamIDs::clarity, 45.0f},
          {ParamIDs::deess, 30.0f},
          {ParamIDs::punch, 40.0f},
          {ParamIDs::leveler, 1.0f}}},
        {"Echoey Room",
         {{ParamIDs::echo, 75.0f},
          {ParamIDs::noise, 30.0f},
          {ParamIDs::clarity, 40.0f},
          {ParamIDs::deess, 25.0f},
          {ParamIDs::punch, 35.0f},
          {ParamIDs::leveler, 1.0f}}},
        {"Call Rescue",
         {{ParamIDs::echo, 55.0f},
          {ParamIDs::noise, 70.0f},
          {ParamIDs::clarity, 55.0f},
          {ParamIDs::deess, 20.0f},
          {ParamIDs::punch, 45.0f},
          {ParamIDs::leveler, 1.0f}}},
        {"Radio Punch",
         {{ParamIDs::echo, 20.0f},
          {ParamIDs::noise, 30.0f},
          {ParamIDs::clarity, 60.0f},
          {ParamIDs::deess, 35.0f},
          {ParamIDs::punch, 70.0f},
          {ParamIDs::leveler, 1.0f}}},
        {"Gentle Touch",
         {{ParamIDs::echo, 20.0f},
          {ParamIDs::noise, 25.0f},
          {ParamIDs::clarity, 25.0f},
          {ParamIDs::deess, 15.0f},
          {ParamIDs::punch, 20.0f}}},
        {"Max Cleanup",
         {{ParamIDs::echo, 85.0f},
          {ParamIDs::noise, 85.0f},
          {ParamIDs::clarity, 50.0f},
          {ParamIDs::deess, 30.0f},
          {ParamIDs::punch, 50.0f},
          {ParamIDs::leveler, 1.0f}}},
        {"Warm Voice",
         {{ParamIDs::echo, 25.0f},
          {ParamIDs::noise, 35.0f},
          {ParamIDs::clarity, 15.0f},
          {ParamIDs::deess, 20.0f},
          {ParamIDs::punch, 45.0f},
          {ParamIDs::leveler, 1.0f}}},
    };
    return presets;
}

bool applyFactoryPreset(QuillonVoiceProcessor& processor, int index)
{
    const auto& presets = factoryPresets();
    if (index < 0 || index >= (int)presets.size())
        return false;

    auto& apvts = processor.apvts;
    // The reset covers every ranged parameter, those no preset lists included, so a preset sets
    // the whole state rather than layering on the previous one.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ranged->setValueNotifyingHost(ranged->getDefaultValue());

    const auto& preset = presets[(size_t)index];
    // Ids unknown to the state tree are skipped.
    for (const auto& [id, value] : preset.values)
        if (auto* parameter = apvts.getParameter(id))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));

    processor.setEditorProperties(
        {{StateKeys::presetIdx, index}, {StateKeys::presetName, juce::String(preset.name)}});
    return true;
}
