// Writes a voice-like test recording of any length for the renderer's benchmarks, streaming, so
// that hours of audio take no memory. Usage: make_bench_audio OUT.wav SECONDS [CHANNELS [RATE]]

#include "TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc < 3)
    {
        std::fputs("usage: make_bench_audio OUT.wav SECONDS [CHANNELS [RATE]]\n", stderr);
        return 2;
    }
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    const double seconds = std::atof(argv[2]);
    const int channels = argc > 3 ? std::atoi(argv[3]) : 2;
    const double rate = argc > 4 ? std::atof(argv[4]) : 48000.0;

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file, 1 << 20);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), rate, (unsigned)channels, 16, {}, 0));
    if (writer == nullptr)
    {
        std::fputs("cannot write the file\n", stderr);
        return 1;
    }
    stream.release(); // NOLINT(bugprone-unused-return-value): the writer owns the stream now

    const auto total = (juce::int64)(seconds * rate);
    juce::AudioBuffer<float> block(channels, 65536);
    for (juce::int64 start = 0; start < total; start += block.getNumSamples())
    {
        const int length = (int)std::min<juce::int64>(block.getNumSamples(), total - start);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                block.setSample(c, i, signals::voiceLike(c, (int)((start + i) % (1 << 30)), rate));
        writer->writeFromAudioSampleBuffer(block, 0, length);
    }
    return 0;
}
