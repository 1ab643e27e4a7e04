/*
 * Owns one processor and prepares it as a host would: a matching mono or stereo layout first, then
 * prepareToPlay at the given rate and block size. set writes a parameter in its own units through
 * the host-notifying path, and get reads the raw value back. run feeds a signal function through
 * processBlock block by block and gathers the output. The processor lives as long as the fixture,
 * so successive run calls continue from the state the previous ones left.
 */
#pragma once

#include "processor/PluginProcessor.h"

#include <functional>
#include <memory>

// A processor prepared the way a host prepares it, with helpers to set parameters and run audio.
struct ProcessorFixture
{
    // Any channel count other than 1 gives stereo. The layout is set before prepareToPlay so that
    // preparation sees it.
    explicit ProcessorFixture(double rate = 48000.0, int channels = 2, int blockSize = 512)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        processor->setBusesLayout(layout);
        processor->prepareToPlay(rate, blockSize);
    }

    void set(const char* id, float value)
    {
        auto* parameter = processor->apvts.getParameter(id);
        // convertTo0to1 maps a value in the parameter's range (for example −6 for the output trim)
        // to the normalised value that setValueNotifyingHost expects.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    float get(const char* id) const { return processor->apvts.getRawParameterValue(id)->load(); }

    // Runs numSamples samples of signal(channel, index) through the processor in blocks of
    // blockSize, returning the output.
    juce::AudioBuffer<float> run(int numChannels, int numSamples, int blockSize,
                                 const std::function<float(int, int)>& signal)
    {
        juce::AudioBuffer<float> output(numChannels, numSamples);
        juce::MidiBuffer midi;
        // The last block may be shorter. For example, 48000 samples in blocks of 512 gives 93 full
        // blocks and one of 384.
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int len = std::min(blockSize, numSamples - start);
            // Each block buffer is sized exactly len, so processBlock sees the true block length.
            // It processes the buffer in place, and the result is then copied out.
            juce::AudioBuffer<float> block(numChannels, len);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < len; ++i)
                    block.setSample(c, i, signal(c, start + i));
            processor->processBlock(block, midi);
            for (int c = 0; c < numChannels; ++c)
                output.copyFrom(c, start, block, c, 0, len);
        }
        return output;
    }

    // Default member initialisers run before the constructor body, so processor already exists
    // when the constructor uses it.
    std::unique_ptr<QuillonVoiceProcessor> processor = std::make_unique<QuillonVoiceProcessor>();
};
