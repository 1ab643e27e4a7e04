#include "editor/FactoryPresets.h"
#include "processor/StateKeys.h"

const std::vector<PresetDef>& factoryPresets()
{
    static const std::vector<PresetDef> presets{
        {"Init", {}},
        {"Podcast Standard",
         {{"echo", 35.0f},
          {"noise", 40.0f},
          {"clarity", 45.0f},
          {"deess", 30.0f},
          {"punch", 40.0f},
          {"leveler", 1.0f}}},
        {"Echoey Room",
         {{"echo", 75.0f},
          {"noise", 30.0f},
          {"clarity", 40.0f},
          {"deess", 25.0f},
          {"punch", 35.0f},
          {"leveler", 1.0f}}},
        {"Call Rescue",
         {{"echo", 55.0f},
          {"noise", 70.0f},
          {"clarity", 55.0f},
          {"deess", 20.0f},
          {"punch", 45.0f},
          {"leveler", 1.0f}}},
        {"Radio Punch",
         {{"echo", 20.0f},
          {"noise", 30.0f},
          {"clarity", 60.0f},
          {"deess", 35.0f},
          {"punch", 70.0f},
          {"leveler", 1.0f}}},
        {"Gentle Touch",
         {{"echo", 20.0f}, {"noise", 25.0f}, {"clarity", 25.0f}, {"deess", 15.0f}, {"punch", 20.0f}}},
        {"Max Cleanup",
         {{"echo", 85.0f},
          {"noise", 85.0f},
          {"clarity", 50.0f},
          {"deess", 30.0f},
          {"punch", 50.0f},
          {"leveler", 1.0f}}},
        {"Warm Voice",
         {{"echo", 25.0f},
          {"noise", 35.0f},
          {"clarity", 15.0f},
          {"deess", 20.0f},
          {"punch", 45.0f},
          {"leveler", 1.0f}}},
    };
    return presets;
}

bool applyFactoryPreset(QuillonVoiceProcessor& processor, int index)
{
    const auto& presets = factoryPresets();
    if (index < 0 || index >= (int)presets.size())
        return false;

    auto& apvts = processor.apvts;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ranged->setValueNotifyingHost(ranged->getDefaultValue());

    const auto& preset = presets[(size_t)index];
    for (const auto& [id, value] : preset.values)
        if (auto* parameter = apvts.getParameter(id))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));

    processor.setEditorProperties(
        {{StateKeys::presetIdx, index}, {StateKeys::presetName, juce::String(preset.name)}});
    return true;
}
