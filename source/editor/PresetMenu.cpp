/*
 * Drives the editor's factory preset menu: item ids are preset indices plus one, so id 0 can mean
 * no choice. A chosen item is applied through the processor before the editor records its index
 * and name. A restore reads back the stored index, clamped to the list, and the stored name.
 */
#include "editor/FactoryPresets.h"
#include "editor/PluginEditor.h"
#include "processor/StateKeys.h"

void QuillonVoiceEditor::applyPreset(int index)
{
    // A preset the processor refuses leaves the recorded index and label unchanged.
    if (!applyFactoryPreset(proc, index))
        return;
    presetIndex = index;
    presetLabel.setText(factoryPresets()[(size_t)index].name, juce::dontSendNotification);
}

void QuillonVoiceEditor::restorePreset()
{
    const auto& presets = factoryPresets();
    const auto stored = proc.editorProperties({StateKeys::presetIdx, StateKeys::presetName});
    // A stored index outside the list is clamped, e.g. 9 with four presets becomes 3.
    presetIndex = juce::jlimit(0, (int)presets.size() - 1, (int)stored[0]);
    const auto name = stored[1];
    presetLabel.setText(name.isVoid() ? juce::String(presets[(size_t)presetIndex].name) : name.toString(),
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
