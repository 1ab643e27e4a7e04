/*
 * Turns the parsed command line into the two things a batch needs: the processor's state block and
 * the options every file's render reads. buildSettings builds that block on a fresh processor in a
 * fixed order (the --state file, then the factory preset, then single parameter options), so later
 * sources override earlier ones. renderOptionsFor copies the options across, names the settings
 * for reports and derives the run key from the block, the options and the version. describePresets
 * serves --list-presets.
 */
#include "program/Settings.h"
#include "audio/SoundFormats.h"
#include "files/Failure.h"
#include "render/OutputRecord.h"

#include "editor/FactoryPresets.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor/StateKeys.h"
#include "processor/TreeStreamCheck.h"

juce::MemoryBlock readStateFile(const juce::File& file)
{
    const auto& path = file.getFullPathName();
    // Checked before existsAsFile, which is also false for a folder, so a folder gets its own
    // message.
    if (file.isDirectory())
        throw Failure("state file " + path + " is a folder");
    if (!file.existsAsFile())
        throw Failure("state file " + path + " does not exist");

    juce::FileInputStream stream(file);
    if (stream.failedToOpen())
        throw Failure("cannot read state file " + path + ": " + stream.getStatus().getErrorMessage());
    juce::MemoryBlock data;
    stream.readIntoMemoryBlock(data);

    // The plug-in saves its A/B root or, from older sessions, the bare parameter tree.
    bool valid = data.getSize() > 0 && isWellFormedTreeStream(data.getData(), data.getSize());
    if (valid)
    {
        const auto tree = juce::ValueTree::readFromData(data.getData(), data.getSize());
        // Accepts the bare parameter tree, or a root whose first child is that tree.
        valid = tree.hasType(StateKeys::liveType) ||
                (tree.hasType(StateKeys::rootType) && tree.getNumChildren() >= 1 &&
                 tree.getChild(0).hasType(StateKeys::liveType));
    }
    if (!valid)
        throw Failure("state file " + path + " is damaged or not a Quillon Voice state");
    return data;
}

juce::MemoryBlock buildSettings(const Options& options)
{
    QuillonVoiceProcessor processor;
    if (options.stateFile.isNotEmpty())
    {
        const auto data =
            readStateFile(juce::File::getCurrentWorkingDirectory().getChildFile(options.stateFile));
        processor.setStateInformation(data.getData(), (int)data.getSize());
    }
    if (options.presetIndex >= 0)
        applyFactoryPreset(processor, options.presetIndex);
    for (const auto& [id, value] : options.parameters)
    {
        // Ids and values come from the options in plain units; convertTo0to1 maps each into the
        // parameter's normalised range.
        auto* parameter = processor.apvts.getParameter(id);
        jassert(parameter != nullptr);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}

juce::String describePresets()
{
    juce::String text;
    for (const auto& preset : factoryPresets())
    {
        juce::StringArray values;
        for (const auto& [id, value] : preset.values)
        {
            // The leveler shows as a switch (above 0.5 is on); other values are rounded, so 2.6
            // prints as "3".
            if (juce::String(id) == ParamIDs::leveler)
                values.add(juce::String("leveler ") + (value > 0.5f ? "on" : "off"));
            else
                values.add(juce::String(id) + " " + juce::String(juce::roundToInt(value)));
        }
        // Names are padded to 18 characters so that the values line up in a column.
        text << juce::String(preset.name).paddedRight(' ', 18)
             << (values.isEmpty() ? juce::String("(every parameter at its default)")
                                  : values.joinIntoString(", "))
             << "\n";
    }
    return text;
}

namespace
{
juce::String settingsName(const Options& options)
{
    // A preset alone keeps its name; a preset with parameter options or a state file becomes
    // "NAME, adjusted".
    if (options.presetIndex >= 0 && options.parameters.isEmpty() && options.stateFile.isEmpty())
        return factoryPresets()[(size_t)options.presetIndex].name;
    if (options.presetIndex >= 0)
        return juce::String(factoryPresets()[(size_t)options.presetIndex].name) + ", adjusted";
    return "custom settings";
}
} // namespace

RenderOptions renderOptionsFor(const Options& options, const juce::MemoryBlock& settings,
                               const juce::String& version)
{
    RenderOptions renderOptions;
    renderOptions.bits = options.bits;
    // An empty --format leaves the format null.
    renderOptions.format = options.format.isNotEmpty() ? findFormat(options.format) : nullptr;
    renderOptions.rate = options.rate;
    renderOptions.encoding = options.encoding;
    renderOptions.delivery = options.delivery;
    renderOptions.denoise = options.denoise;
    renderOptions.tags = options.tags;
    renderOptions.analyzeOnly = options.analyze;
    renderOptions.notes = options.warnings;
    renderOptions.force = options.force;
    renderOptions.settingsName = settingsName(options);
    // Only a positive amount is named: 0.35 reads ", noise removed first (35 %)".
    if (options.denoise && *options.denoise > 0.0f)
        renderOptions.settingsName +=
            ", noise removed first (" + juce::String(juce::roundToInt(*options.denoise * 100.0f)) + " %)";
    renderOptions.skipExisting = options.skipExisting;
    // Computed last, since it reads the finished options, settingsName included.
    renderOptions.runKey = runKey(settings, renderOptions, version);
    return renderOptions;
}
