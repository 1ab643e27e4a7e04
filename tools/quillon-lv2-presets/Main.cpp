// Writes the factory presets as LV2 presets (pset:Preset) into a built bundle: presets.ttl, and an
// entry for each in manifest.ttl. Each carries the values of all eight control ports, as choosing
// the preset in the window's menu sets them, and no state (which would replace the other A/B slot
// and the window's size).
#include "editor/FactoryPresets.h"
#include "processor/Parameters.h"

#include <iostream>

namespace
{
const char* const portIds[] = {ParamIDs::echo,  ParamIDs::noise,   ParamIDs::clarity, ParamIDs::deess,
                               ParamIDs::punch, ParamIDs::leveler, ParamIDs::out,     ParamIDs::power};

// "Podcast Standard" -> "podcast-standard"
juce::String slugOf(const juce::String& name)
{
    return name.toLowerCase().replaceCharacter(' ', '-').retainCharacters(
        "abcdefghijklmnopqrstuvwxyz0123456789-");
}

juce::String presetUri(const juce::String& pluginUri, const juce::String& name)
{
    return pluginUri + "/presets/" + slugOf(name);
}

// The preset's eight values as the window's menu leaves them.
juce::String portValues(int index)
{
    QuillonVoiceProcessor processor;
    applyFactoryPreset(processor, index);
    juce::StringArray ports;
    for (const char* id : portIds)
    {
        const auto* parameter = processor.apvts.getParameter(id);
        const float plain = parameter->convertFrom0to1(parameter->getValue());
        ports.add("\t\tlv2:symbol \"" + juce::String(id) + "\" ;\n\t\tpset:value " + juce::String(plain, 4) +
                  "\n");
    }
    return "\tlv2:port [\n" + ports.joinIntoString("\t] , [\n") + "\t] .\n";
}

bool writePresets(const juce::File& bundle, const juce::String& uri, const juce::String& monoUri)
{
    juce::String presets = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    juce::String manifest = bundle.getChildFile("manifest.ttl").loadFileAsString();
    const auto& table = factoryPresets();
    for (int i = 0; i < (int)table.size(); ++i)
    {
        const juce::String name = table[(size_t)i].name;
        const auto subject = "<" + presetUri(uri, name) + ">";
        presets << "\n"
                << subject << "\n\ta pset:Preset ;\n\tlv2:appliesTo <" << uri << "> , <" << monoUri
                << "> ;\n\trdfs:label \"" << name << "\" ;\n"
                << portValues(i);
        if (!manifest.contains(subject))
            manifest << "\n"
                     << subject << "\n\ta pset:Preset ;\n\tlv2:appliesTo <" << uri << "> , <" << monoUri
                     << "> ;\n\trdfs:seeAlso <presets.ttl> .\n";
    }
    return bundle.getChildFile("presets.ttl").replaceWithText(presets) &&
           bundle.getChildFile("manifest.ttl").replaceWithText(manifest);
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: quillon-lv2-presets BUNDLE URI MONO_URI\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    if (!bundle.getChildFile("manifest.ttl").existsAsFile())
    {
        std::cerr << "quillon-lv2-presets: no manifest.ttl in " << bundle.getFullPathName() << "\n";
        return 1;
    }
    if (!writePresets(bundle, argv[2], argv[3]))
    {
        std::cerr << "quillon-lv2-presets: cannot write the presets into " << bundle.getFullPathName()
                  << "\n";
        return 1;
    }
    return 0;
}
