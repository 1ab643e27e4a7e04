// Proves that the audio callback never allocates or locks: the allocation and lock functions of
// this test binary count the calls made on the audio thread while it is inside the callback
// (CallCounters.h).

#include "CallCounters.h"
#include "ProcessorFixture.h"
#include "TestSignals.h"
#include "dsp/HumCanceller.h"
#include "dsp/NoiseRemover.h"
#include "dsp/PauseExpander.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using callCounters::allocations;
using callCounters::insideCallback;
using callCounters::locks;

// Proves the counters work. One new and one delete of a vector must count at least 3 allocation
// calls, and one lock and unlock at least one lock. exchange(0) resets both counters so the later
// tests start from zero.
TEST(RealtimeSafety, CountersSeeTheCallsTheyGuard)
{
    insideCallback = true;
    std::vector<float>* volatile block = new std::vector<float>(100); // volatile: not optimised away
    delete block;
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    insideCallback = false;
    EXPECT_GE(allocations.exchange(0), 3);
    EXPECT_GE(locks.exchange(0), 1);
}

TEST(RealtimeSafety, AudioCallbackNeitherAllocatesNorLocks)
{
    // Blocks of 480 samples at 48 kHz are 10 ms each, so 1000 blocks make ten seconds.
    ProcessorFixture fixture(48000.0, 2, 480);
    auto& p = *fixture.processor;
    for (const char* id : {"echo", "noise", "clarity", "deess", "punch"})
        fixture.set(id, 50.0f);
    fixture.set("leveler", 1.0f);

    // The state is captured before the control thread starts, so that thread can restore the same
    // state again and again.
    juce::MemoryBlock savedState;
    p.getStateInformation(savedState);

    std::atomic<bool> audioDone{false};
    std::atomic<int> controlRounds{0};
    // This thread keeps changing parameters, toggling A/B, copying slots and restoring state while
    // audio runs. Its calls fall outside the flagged region.
    std::thread control(
        [&]
        {
            for (int round = 0; !audioDone.load(); ++round)
            {
                fixture.set("echo", (float)(round % 101));
                fixture.set("out", (float)(round % 49 - 24));
                fixture.set("leveler", (float)(round % 2));
                if (round % 7 == 0)
                    fixture.set("power", round % 14 == 0 ? 0.0f : 1.0f);
                if (round % 5 == 0)
                    p.toggleAB();
                if (round % 11 == 0)
                    p.copyToOtherSlot();
                if (round % 13 == 0)
                    p.setStateInformation(savedState.getData(), (int)savedState.getSize());
                controlRounds.fetch_add(1);
            }
        });

    juce::AudioBuffer<float> block(2, 480);
    juce::MidiBuffer midi;
    const int blocksInTenSeconds = 1000;
    // Runs at least 1000 blocks and also until the control thread has done 500 rounds, so audio
    // overlaps a large number of control rounds.
    for (int index = 0; index < blocksInTenSeconds || controlRounds.load() < 500; ++index)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                block.setSample(c, i, signals::voiceLike(c, index * 480 + i));
        // The flag brackets only the processing call, so filling the block is not counted.
        insideCallback = true;
        // Now and then the host's bypass, so that resumes run here too.
        if (index % 50 == 25)
            p.processBlockBypassed(block, midi);
        else
            p.processBlock(block, midi);
        insideCallback = false;
    }
    // The control thread is stopped and joined before the counters are checked.
    audioDone = true;
    control.join();

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(locks.load(), 0);
}

// The renderer's hum canceller, noise remover and pause expander are block processors too: once
// prepared (and the hum learnt), their processing neither allocates nor locks, with a learnt noise
// or tracking it, at any block size.
TEST(RealtimeSafety, HumCancellerNoiseRemoverAndPauseExpanderNeitherAllocateNorLock)
{
    HumCanceller canceller;
    canceller.prepare(48000.0, 2);
    {
        juce::AudioBuffer<float> mains(2, 48000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < mains.getNumSamples(); ++i)
                mains.setSample(
                    c, i,
                    0.01f * std::sin(2.0f * juce::MathConstants<float>::pi * 50.0f * (float)i / 48000.0f));
        const auto learnThreeSeconds = [&]
        {
            for (int second = 0; second < 3; ++second)
                canceller.learn(mains.getArrayOfReadPointers(), mains.getNumSamples());
        };
        // Hum learning (one second of a 0.01-amplitude 50 Hz tone, learnt three times before
        // findHum and three times after) runs outside the flagged region.
        learnThreeSeconds();
        ASSERT_TRUE(canceller.findHum());
        learnThreeSeconds();
    }
    ASSERT_NEAR(canceller.finishLearning(), 50.0, 0.001);
    // The first pass runs with no noise profile, the second with a flat profile of 1.0e-4 in every
    // bin.
    for (const bool learnt : {false, true})
    {
        NoiseRemover remover;
        remover.prepare(48000.0, 2);
        if (learnt)
            remover.setNoiseProfile(std::vector<float>((size_t)remover.numBins(), 1.0e-4f));
        remover.setAmount(0.8f);
        PauseExpander expander;
        expander.prepare(48000.0, {-50.0, 2.0, 20.0});
        juce::AudioBuffer<float> block(2, 1000);
        for (int index = 0; index < 200; ++index)
        {
            // Lengths run from 1 to 1000. For example, index 1 gives 38, and index 27 gives 1 +
            // 999 = 1000.
            const int length = 1 + (index * 37) % 1000;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    block.setSample(c, i, signals::voiceLike(c, index * 1000 + i));
            // All three processors work in place on the same block, in this order, inside the
            // flagged region.
            insideCallback = true;
            canceller.process(block.getArrayOfWritePointers(), 2, length);
            remover.process(block.getArrayOfWritePointers(), 2, length);
            expander.process(block.getArrayOfWritePointers(), 2, length);
            insideCallback = false;
        }
    }
    // The counters accumulate over both passes, so a single counted call in either pass fails the
    // test.
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(locks.load(), 0);
}
