#include "PluginHosting.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                    "-Wextra-semi", "-Wsign-conversion", "-Wold-style-cast")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

int vst3PluginLatency(juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override
        {
            Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor(client.getIComponentPtr());
            if (processor)
                latency = (int)processor->getLatencySamples();
        }

        int latency = -1;
    } visitor;
    plugin.getExtensions(visitor);
    return visitor.latency;
}
