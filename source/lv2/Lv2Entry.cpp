// The LV2 library's entry points. The framework's wrapper describes one plug-in, stereo, under the
// bundle's URI, and its window; its lv2_descriptor and lv2ui_descriptor are renamed at compile time
// (see CMakeLists.txt) and wrapped here. Index 0 is that plug-in. Index 1 is the same code with
// mono ports under a URI of its own: it instantiates through the framework's own function while a
// MonoLayoutRequest makes the processor start in mono, and the wrapper sizes its ports from the
// processor. Both run inside the host guards (HostGuards.h), and the window inside its own wrapper
// (GuardedUi.h).
#undef lv2_descriptor
#undef lv2ui_descriptor

#include "GuardedUi.h"
#include "HostGuards.h"
#include "processor/MonoLayoutRequest.h"
#include "processor/PluginProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdio>
#include <cstring>
#include <string>

extern "C" const LV2_Descriptor* quillon_framework_lv2_descriptor(uint32_t index);
extern "C" const LV2UI_Descriptor* quillon_framework_lv2ui_descriptor(uint32_t index);

namespace
{
// The framework's helper asks the plug-in to write its Turtle through this extension, whose data
// is a structure holding one function (juce_LV2_Client.cpp, RecallFeature).
constexpr auto turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";
struct TurtleRecall
{
    int (*doRecall)(const char* libraryPath);
};

const LV2_Descriptor& framework()
{
    return *quillon_framework_lv2_descriptor(0);
}

int frameworkRecall(const char* libraryPath)
{
    const auto* recall = static_cast<const TurtleRecall*>(framework().extension_data(turtleRecallUri));
    return recall != nullptr ? recall->doRecall(libraryPath) : 1;
}

// Writes the mono plug-in's description as dsp-mono.ttl beside the library, then the bundle's
// own files as the framework always writes them.
int recallBothLayouts(const char* libraryPath)
{
    const std::string path(libraryPath);
    const auto separator = path.find_last_of("/\\");
    const auto folder = separator == std::string::npos ? std::string(".") : path.substr(0, separator);
    {
        const MonoLayoutRequest mono;
        if (frameworkRecall(libraryPath) != 0)
            return 1;
    }
    if (std::rename((folder + "/dsp.ttl").c_str(), (folder + "/dsp-mono.ttl").c_str()) != 0)
    {
        std::perror("dsp-mono.ttl");
        return 1;
    }
    return frameworkRecall(libraryPath);
}

const void* extensionData(const char* uri)
{
    static const TurtleRecall recall{recallBothLayouts};
    if (std::strcmp(uri, turtleRecallUri) == 0)
        return &recall;
    return hostGuards::extensionData(uri);
}

constexpr uint32_t stereoAudioPorts = 4;
constexpr uint32_t monoAudioPorts = 2;
constexpr auto stateKey = JucePlugin_LV2URI ":StateString";

LV2_Handle instantiateFramework(const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath,
                                const LV2_Feature* const* features)
{
    return framework().instantiate(descriptor, sampleRate, bundlePath, features);
}

hostGuards::Plugin pluginWith(uint32_t audioPorts)
{
    return {&framework(),
            instantiateFramework,
            audioPorts,
            JucePlugin_LV2URI,
            stateKey,
            quillon_framework_lv2ui_descriptor(0),
            (float)QuillonVoiceProcessor::latencySamples};
}

LV2_Handle instantiateStereo(const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath,
                             const LV2_Feature* const* features)
{
    static const auto plugin = pluginWith(stereoAudioPorts);
    return hostGuards::instantiate(plugin, descriptor, sampleRate, bundlePath, features);
}

LV2_Handle instantiateMono(const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath,
                           const LV2_Feature* const* features)
{
    static const auto plugin = pluginWith(monoAudioPorts);
    const MonoLayoutRequest mono;
    return hostGuards::instantiate(plugin, descriptor, sampleRate, bundlePath, features);
}

LV2_Descriptor guarded(const char* uri, hostGuards::Instantiate instantiate)
{
    return {uri,
            instantiate,
            hostGuards::connectPort,
            hostGuards::activate,
            hostGuards::run,
            hostGuards::deactivate,
            hostGuards::cleanup,
            extensionData};
}

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    static const LV2_Descriptor stereo = guarded(framework().URI, instantiateStereo);
    static const LV2_Descriptor mono = guarded(QV_LV2_MONO_URI, instantiateMono);
    switch (index)
    {
    case 0:
        return &stereo;
    case 1:
        return &mono;
    default:
        return nullptr;
    }
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    static const LV2UI_Descriptor ui = guardedUi::wrap(*quillon_framework_lv2ui_descriptor(0));
    return index == 0 ? &ui : nullptr;
}
