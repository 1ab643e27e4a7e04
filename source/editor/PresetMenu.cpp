#include "editor/FactoryPresets.h"
#include "editor/PluginEditor.h"

void QuillonVoiceEditor::applyPreset(int index)
{
    if (!applyFactoryPreset(proc.apvts, index))
        return;
    presetIndex = index;
    presetLabel.setText(factoryPresets()[(size_t)index].name, juce::dontSendNotification);
}

void QuillonVoiceEditor::restorePreset()
{
    const auto& presets = factoryPresets();
    const auto& state = proc.apvts.state;
    presetIndex = juce::jlimit(0, (int)presets.size() - 1, (int)state.getProperty("presetIdx", 0));
    presetLabel.setText(state.getProperty("presetName", presets[(size_t)presetIndex].name).toString(),
                        juce::dontSendNotification);
}

juce::PopupMenu QuillonVoiceEditor::buildPresetMenu() const
{
    juce::PopupMenu menu;
    const auto& presets = factoryPresets();
    for (int index = 0; index < (int)presets.size(); ++index)
        menu.addItem(index + 1, presets[(size_t)index].name, true, index == presetIndex);
    return menu;
}

void QuillonVoiceEditor::presetMenuClosed(int chosenItemId)
{
    if (chosenItemId > 0)
        applyPreset(chosenItemId - 1);
}
