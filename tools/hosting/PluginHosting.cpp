/*
 * Two helpers for hosting plug-ins: one asks a VST3 plug-in's own audio processor for its latency
 * through the framework's extensions visitor, the other feeds a whole buffer through a plug-in in
 * blocks.
 */
#include "PluginHosting.h"

#include <algorithm>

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
            // The pointer is null when the component does not provide IAudioProcessor, which
            // leaves -1.
            Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor(client.getIComponentPtr());
            if (processor)
                latency = (int)processor->getLatencySamples();
        }

        int latency = -1;
    } visitor;
    // The visitor's VST3 method runs only for a VST3 instance; for any other format latency stays
    // -1.
    plugin.getExtensions(visitor);
    return visitor.latency;
}

void processInBlocks(juce::AudioProcessor& plugin, juce::AudioBuffer<float>& audio, int blockSize)
{
    // One empty MIDI buffer is shared by every block.
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int length = std::min(blockSize, audio.getNumSamples() - start);
        // The block points into audio's own channels from start, so the plug-in processes in
        // place; 1000 samples in blocks of 400 give 400, 400 and 200.
        juce::AudioBuffer<float> block(audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                       length);
        plugin.processBlock(block, midi);
    }
}
