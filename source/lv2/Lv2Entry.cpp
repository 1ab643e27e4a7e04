// The LV2 library's entry point. The framework's wrapper describes one plug-in, stereo, under the
// bundle's URI; its lv2_descriptor is renamed at compile time (see CMakeLists.txt) and wrapped
// here. Index 0 is that plug-in, unchanged. Index 1 is the same code with mono ports under a URI
// of its own: it instantiates through the framework's own function while a MonoLayoutRequest
// makes the processor start in mono, and the wrapper sizes its ports from the processor.
#undef lv2_descriptor

#include "processor/MonoLayoutRequest.h"

#include <lv2/core/lv2.h>

#include <cstdio>
#include <cstring>
#include <string>

extern "C" const LV2_Descriptor* quillon_framework_lv2_descriptor(uint32_t index);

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
    return framework().extension_data(uri);
}

LV2_Handle instantiateMono(const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath,
                           const LV2_Feature* const* features)
{
    const MonoLayoutRequest mono;
    return framework().instantiate(descriptor, sampleRate, bundlePath, features);
}

LV2_Descriptor withExtensionData(const char* uri)
{
    auto descriptor = framework();
    descriptor.URI = uri;
    descriptor.extension_data = extensionData;
    return descriptor;
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    static const LV2_Descriptor stereo = withExtensionData(framework().URI);
    static const LV2_Descriptor mono = []
    {
        auto descriptor = withExtensionData(QV_LV2_MONO_URI);
        descriptor.instantiate = instantiateMono;
        return descriptor;
    }();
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
