// The audio callback runs on its own thread while the window's thread reads the readings and the
// rings, moves parameters, switches and copies A/B slots and restores states. Run under
// ThreadSanitizer, this proves those exchanges race-free.

#include "ProcessorFixture.h"
#include "TestSignals.h"
#include "editor/FactoryPresets.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Threading, AudioRunsWhileTheWindowReadsAndTheSlotsChange)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    juce::MemoryBlock savedState;
    applyFactoryPreset(p, 3);
    p.getStateInformation(savedState);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> block(2, 480);
            juce::MidiBuffer midi;
            while (!stop.load())
            {
                const int n = blocks.load();
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 480; ++i)
                        block.setSample(c, i, signals::voiceLike(c, n * 480 + i));
                p.processBlock(block, midi);
                blocks.fetch_add(1);
            }
        });

    auto editor = std::make_unique<QuillonVoiceEditor>(p);
    for (int round = 0; round < 300 || blocks.load() < 300; ++round)
    {
        editor->timerCallback();
        fixture.set("punch", (float)(round % 100));
        fixture.set("power", round % 17 == 0 ? 0.0f : 1.0f);
        if (round % 5 == 0)
            editor->abButton.onClick();
        if (round % 7 == 0)
            editor->copyButton.onClick();
        if (round % 11 == 0)
            p.setStateInformation(savedState.getData(), (int)savedState.getSize());
        if (round % 13 == 0)
            editor->nextButton.onClick();
        if (round % 50 == 0)
            editor = std::make_unique<QuillonVoiceEditor>(p);
    }
    stop = true;
    audio.join();

    EXPECT_TRUE(std::isfinite(p.outRms.load()));
    EXPECT_GT(blocks.load(), 0);
}

// A host saves and restores states on its own thread while the window switches and copies slots,
// resizes and steps presets (its properties live in the same state tree), and instances are created
// on several threads at once (the transform planner is shared).
TEST(Threading, HostStateCallsOverlapTheWindowsOperations)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    applyFactoryPreset(p, 2);
    p.toggleAB();
    juce::MemoryBlock savedState;
    p.getStateInformation(savedState);

    std::atomic<bool> stop{false};
    std::thread host(
        [&]
        {
            while (!stop.load())
            {
                juce::MemoryBlock block;
                p.getStateInformation(block);
                p.setStateInformation(savedState.getData(), (int)savedState.getSize());
                QuillonVoiceProcessor another;
                another.setStateInformation(block.getData(), (int)block.getSize());
            }
        });

    auto editor = std::make_unique<QuillonVoiceEditor>(p);
    for (int round = 0; round < 200; ++round)
    {
        editor->setSize(960 + round % 7 * 40, 560 + round % 5 * 30);
        editor->nextButton.onClick();
        if (round % 40 == 0)
            editor = std::make_unique<QuillonVoiceEditor>(p);
        p.toggleAB();
        if (round % 3 == 0)
            p.copyToOtherSlot();
        SpectrumEngine engine;
        engine.update(p.outRing, 48000.0);
    }
    stop = true;
    host.join();

    QuillonVoiceProcessor restored;
    juce::MemoryBlock finalState;
    p.getStateInformation(finalState);
    restored.setStateInformation(finalState.getData(), (int)finalState.getSize());
    EXPECT_TRUE(restored.otherSlot.isValid());
    editor->setSize(1100, 700);
    const auto size = p.editorProperties({"uiW", "uiH"});
    EXPECT_EQ((int)size[0], 1100);
    EXPECT_EQ((int)size[1], 700);
}
