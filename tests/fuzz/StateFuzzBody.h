#pragma once

#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// What one fuzz input goes through: restored as a saved state, then saved, restored into a second
// instance and saved again (the bytes must agree), A/B toggled and copied, and one block processed
// (the output must be finite). Any failure aborts, which the fuzzer reports.
inline void exerciseStateBytes(const std::uint8_t* data, size_t size)
{
    QuillonVoiceProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    processor.setStateInformation(data, (int)size);

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    QuillonVoiceProcessor second;
    second.setStateInformation(saved.getData(), (int)saved.getSize());
    juce::MemoryBlock savedAgain;
    second.getStateInformation(savedAgain);
    if (savedAgain != saved)
        std::abort();

    processor.toggleAB();
    processor.copyToOtherSlot();
    processor.toggleAB();

    juce::AudioBuffer<float> block(2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            block.setSample(c, i, 0.5f * std::sin(0.05f * (float)(i * (c + 1))));
    juce::MidiBuffer midi;
    processor.processBlock(block, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            if (!std::isfinite(block.getSample(c, i)))
                std::abort();
}
