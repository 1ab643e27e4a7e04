/*
 * Makes two tones of 1 and 1.5 seconds in a temporary folder, plans them as a FLAC batch, renders
 * them against the "podcast" delivery target and checks each report, each output's length and the
 * JSON totals. The helpers write the inputs and count the outputs' frames with the framework's own
 * WAV writer and readers, so the lengths checked do not come from the library's own reading code.
 */
#include "QuillonRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

#include "compat/FrameworkCompat.h"

namespace
{
// A 48 kHz mono WAV of a quiet tone, `seconds` long.
void writeTone(const juce::File& file, double seconds)
{
    // At 48000 frames a second, 1.0 s gives 48000 frames and 1.5 s gives 72000, the lengths the
    // test expects back from the outputs.
    const int length = (int)(48000.0 * seconds);
    juce::AudioBuffer<float> tone(1, length);
    for (int i = 0; i < length; ++i)
        tone.setSample(0, i,
                       0.1f * (float)std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * i / 48000.0));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream>(file);
    const auto writer = compat::createWriter(wav, stream, 48000.0, 1, 24);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(tone, 0, length));
}

juce::int64 framesIn(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    // -1 when no registered format opens the file, so a missing or unreadable output fails the
    // length check instead of being dereferenced.
    return reader != nullptr ? reader->lengthInSamples : -1;
}
} // namespace

// What a program needs to render files comes from the library's one public header: a batch planned
// from its inputs, rendered on two threads, and its reports.
TEST(RenderLibrary, RendersABatchThroughItsPublicHeader)
{
    const juce::TemporaryFile folderName;
    const auto& folder = folderName.getFile();
    ASSERT_TRUE(folder.createDirectory());
    writeTone(folder.getChildFile("a.wav"), 1.0);
    writeTone(folder.getChildFile("b.wav"), 1.5);

    BatchRequest request;
    request.inputs = {folder.getChildFile("a.wav").getFullPathName(),
                      folder.getChildFile("b.wav").getFullPathName()};
    request.outDir = folder.getChildFile("out").getFullPathName();
    request.format = "flac";
    const auto jobs = planJobs(request);
    ASSERT_EQ(jobs.size(), 2u);

    RenderOptions options;
    options.delivery = namedTarget("podcast");
    std::deque<FileProgress> progress(jobs.size());
    const std::atomic<bool> cancel{false};
    // progress holds one entry per job and cancel stays false throughout, so every job runs; the
    // callback ignores each report as it comes.
    const auto reports = renderAll(jobs, options, {}, 2, progress, cancel, [](const FileReport&) {});

    ASSERT_EQ(reports.size(), 2u);
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        EXPECT_TRUE(reports[i].ok) << reports[i].error;
        EXPECT_TRUE(reports[i].delivery && reports[i].delivery->met()) << textReport(reports[i]);
        // Each output must keep its input's frame count, 48000 for a.wav and 72000 for b.wav, in
        // the order the jobs were planned.
        EXPECT_EQ(framesIn(jobs[i].output), i == 0 ? 48000 : 72000);
    }
    const auto json = juce::JSON::parse(jsonReport(reports, "test", {}));
    EXPECT_EQ((int)json["totals"]["files"], 2);
    folder.deleteRecursively();
}
