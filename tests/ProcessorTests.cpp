/*
 * Checks the processor as a whole: what it reports to a host, its latency, which bus layouts it
 * accepts, and what empty blocks, power-off, host bypass, mono input and a second prepareToPlay
 * leave untouched. Most tests take a snapshot of the published readings and ring write indices,
 * perform one operation, and compare exactly. ringContents reads the analyzer rings back oldest
 * first, so their audio can be compared sample by sample with the input.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Gives each channel its own frequency, plus a small staircase that repeats every 7 samples, so
// channels differ and a delayed copy cannot match by chance.
float testSignal(int channel, int index)
{
    return 0.3f * std::sin(0.01f * (float)index * (float)(channel + 1)) + 0.01f * (float)(index % 7);
}

// Returns the count values written just before writeIndex, oldest first. Masking wraps indices
// that fall below zero back into the ring; for example, end 5 and count 8 start at (−3) & mask.
std::vector<float> ringContents(const AnalyzerRing& ring, int count)
{
    std::vector<float> values;
    const int end = ring.writeIndex.load();
    for (int i = count; i > 0; --i)
        values.push_back(ring.data[(size_t)((end - i) & AnalyzerRing::mask)].load());
    return values;
}
} // namespace

TEST(Processor, HostFacingAnswers)
{
    QuillonVoiceProcessor processor;
    EXPECT_EQ(processor.getName(), "Quillon Voice");
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "");
    EXPECT_EQ(processor.getBypassParameter(), nullptr);
    // Before any prepareToPlay the sample rate reads 44100.
    EXPECT_EQ(processor.sampleRate.load(), 44100.0);
    EXPECT_EQ(processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
}

TEST(Processor, LatencyIsReportedFromConstructionAndAtEveryRate)
{
    QuillonVoiceProcessor processor;
    // 1024 samples is reported before preparation and stays the same at every rate from 8 kHz to
    // 384 kHz.
    EXPECT_EQ(processor.getLatencySamples(), 1024);
    for (double rate : {8000.0, 44100.0, 96000.0, 384000.0})
    {
        processor.prepareToPlay(rate, 512);
        EXPECT_EQ(processor.getLatencySamples(), 1024);
        EXPECT_EQ(processor.sampleRate.load(), rate);
    }
}

TEST(Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Only equal mono-to-mono or stereo-to-stereo layouts are accepted.
    const Case cases[] = {
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), false},
        {Set::stereo(), Set::mono(), false},
        {Set::quadraphonic(), Set::quadraphonic(), false},
        {Set::disabled(), Set::disabled(), false},
        {Set::stereo(), Set::disabled(), false},
    };
    QuillonVoiceProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        SCOPED_TRACE(c.in.getDescription() + " -> " + c.out.getDescription());
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted);
    }
    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE(processor.checkBusesLayoutSupported(noBuses));
}

TEST(Processor, EmptyBlocksChangeNothing)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    fixture.run(2, 2048, 512, testSignal);
    // A single index is checked against both rings, so this test also requires the input and
    // output rings to have advanced equally.
    const auto index = p.inRing.writeIndex.load();
    const auto readingsNow = [&p]
    {
        return std::vector<float>{p.outRms.load(),
                                  p.outPeakL.load(),
                                  p.outPeakR.load(),
                                  p.compReduction.load(),
                                  p.deEssReduction.load(),
                                  p.levelerGain.load(),
                                  p.engine.bandReduction[3].load()};
    };
    const auto readings = readingsNow();

    juce::MidiBuffer midi;
    // One buffer has two channels and no samples; the other has 64 samples and no channels.
    juce::AudioBuffer<float> noSamples(2, 0), noChannels(0, 64);
    p.processBlock(noSamples, midi);
    p.processBlock(noChannels, midi);
    p.processBlockBypassed(noSamples, midi);

    EXPECT_EQ(p.inRing.writeIndex.load(), index);
    EXPECT_EQ(p.outRing.writeIndex.load(), index);
    EXPECT_EQ(readingsNow(), readings);
}

// With power off, and in the host's bypass, the output is the input delayed by the reported
// latency, bit for bit, and the chain's readings stay as the last processed block left them.
TEST(Processor, BypassedPathsDelayByTheLatencyBitExactly)
{
    for (bool hostBypass : {false, true})
    {
        SCOPED_TRACE(hostBypass ? "host bypass" : "power off");
        ProcessorFixture fixture;
        auto& p = *fixture.processor;
        fixture.set("punch", 100.0f);
        fixture.run(2, 4096, 256, testSignal);
        // The compressor reading must be above zero, so unchanged readings later prove something
        // was held, not merely still at zero.
        const float peakL = p.outPeakL.load(), peakR = p.outPeakR.load(), comp = p.compReduction.load();
        const float band = p.engine.bandReduction[10].load();
        const int ringIndex = p.inRing.writeIndex.load();
        const float rms = p.outRms.load();
        ASSERT_GT(comp, 0.0f);

        if (!hostBypass)
            fixture.set("power", 0.0f);
        // The offset of 4096 continues the test signal exactly where the warm-up run stopped.
        const int n = 3000, offset = 4096;
        juce::AudioBuffer<float> output(2, n);
        juce::MidiBuffer midi;
        for (int start = 0; start < n; start += 300)
        {
            juce::AudioBuffer<float> block(2, 300);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 300; ++i)
                    block.setSample(c, i, testSignal(c, offset + start + i));
            if (hostBypass)
                p.processBlockBypassed(block, midi);
            else
                p.processBlock(block, midi);
            for (int c = 0; c < 2; ++c)
                output.copyFrom(c, start, block, c, 0, 300);
        }

        // Each output sample equals the input from 1024 samples earlier. For the first 1024
        // outputs this reaches back into the warm-up audio.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(output.getSample(c, i), testSignal(c, offset + i - 1024)) << c << ' ' << i;

        EXPECT_EQ(p.outPeakL.load(), peakL);
        EXPECT_EQ(p.outPeakR.load(), peakR);
        EXPECT_EQ(p.compReduction.load(), comp);
        EXPECT_EQ(p.engine.bandReduction[10].load(), band);

        if (hostBypass)
        {
            // The host's bypass leaves the rings and the output level alone.
            EXPECT_EQ(p.inRing.writeIndex.load(), ringIndex);
            EXPECT_EQ(p.outRms.load(), rms);
        }
        else
        {
            // Both rings see the same audio, the output ring 1024 samples later.
            const auto in = ringContents(p.inRing, n + 1024);
            const auto out = ringContents(p.outRing, n);
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], in[i]);
            // outRms must match the RMS of channel 0 over the last 300-sample block.
            EXPECT_FLOAT_EQ(p.outRms.load(), output.getRMSLevel(0, n - 300, 300));
        }
    }
}

TEST(Processor, MonoBlocksUseChannelZeroOnly)
{
    ProcessorFixture fixture(48000.0, 1);
    auto& p = *fixture.processor;
    fixture.run(1, 1024, 1024, testSignal);
    const auto in = ringContents(p.inRing, 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(in[(size_t)i], testSignal(0, i));
    // With a mono layout nothing reaches the right-channel peak.
    EXPECT_EQ(p.outPeakR.load(), 0.0f);
}

TEST(Processor, SecondPrepareKeepsRingsAndReadings)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    fixture.set("punch", 100.0f);
    fixture.run(2, 4096, 512, [](int c, int i) { return 0.8f * testSignal(c, i); });
    const auto index = p.outRing.writeIndex.load();
    const auto ring = ringContents(p.outRing, 4096);
    const float comp = p.compReduction.load(), rms = p.outRms.load();

    // Re-preparation at a different rate and block size must not reset the rings or the readings.
    p.prepareToPlay(96000.0, 128);
    EXPECT_EQ(p.outRing.writeIndex.load(), index);
    EXPECT_EQ(ringContents(p.outRing, 4096), ring);
    EXPECT_EQ(p.compReduction.load(), comp);
    EXPECT_EQ(p.outRms.load(), rms);
}
