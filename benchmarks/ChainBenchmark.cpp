// Speed of the voice chain as a multiple of real time (stereo, 48 kHz, blocks of 512), each stage
// apart, beside a baseline: the bare short-time transform with the same FFT work and unit gains.
// Run: build/benchmarks/chain_benchmark

#include "dsp/RealFft.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// 94 × 512 = 48128 samples, or 1.003 s at 48 kHz. The x_realtime counter uses this exact length.
constexpr int numBlocks = 94; // about one second of audio

std::vector<juce::AudioBuffer<float>> makeVoice()
{
    std::vector<juce::AudioBuffer<float>> blocks;
    // A fixed seed gives every run the same noise. The noise is drawn per sample, so the two
    // channels differ by it while sharing the sine.
    juce::Random random(7);
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::AudioBuffer<float> block(2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                // Time counts from the first block, so the 180 Hz sine runs on across block
                // boundaries.
                const double t = (b * blockSize + i) / rate;
                block.setSample(c, i,
                                0.2f * (float)std::sin(2 * juce::MathConstants<double>::pi * 180 * t) +
                                    0.02f * (random.nextFloat() - 0.5f));
            }
        blocks.push_back(block);
    }
    return blocks;
}

std::unique_ptr<QuillonVoiceProcessor> makeProcessor()
{
    auto processor = std::make_unique<QuillonVoiceProcessor>();
    // Each of these parameters is set to 50 in its own range, and leveler to the top of its range,
    // all before prepareToPlay.
    for (const char* id : {"echo", "noise", "clarity", "deess", "punch"})
    {
        auto* parameter = processor->apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(50.0f));
    }
    processor->apvts.getParameter("leveler")->setValueNotifyingHost(1.0f);
    processor->prepareToPlay(rate, blockSize);
    return processor;
}

// The baseline: per hop, the analysis transform of the mix plus one forward and one inverse
// transform per channel, windowed overlap-add, unit gains.
class BareStft
{
public:
    void process(juce::AudioBuffer<float>& buffer) noexcept
    {
        // Every 256 input samples fill a hop and trigger one frame. Each output sample is read
        // from the overlap-add ring and its slot zeroed for reuse.
        for (int k = 0; k < buffer.getNumSamples(); ++k)
        {
            for (int c = 0; c < 2; ++c)
                hop[(size_t)c][(size_t)fill] = buffer.getSample(c, k);
            if (++fill == 256)
            {
                frame();
                fill = 0;
            }
            for (int c = 0; c < 2; ++c)
            {
                // Traced: the first frame writes history index 1023 (input sample 255) to slot 256
                // + 1023 = 1279, and later frames keep the same offset, so the output lags the
                // input by 1024 samples.
                auto& slot = ola[(size_t)c][(size_t)(readPos & 4095)];
                buffer.setSample(c, k, slot);
                slot = 0.0f;
            }
            ++readPos;
        }
    }

private:
    void frame() noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            // Shifts history one hop to the left and appends the new hop, so history always holds
            // the last 1024 samples.
            std::copy(history[(size_t)c].begin() + 256, history[(size_t)c].end(), history[(size_t)c].begin());
            std::copy(hop[(size_t)c].begin(), hop[(size_t)c].end(), history[(size_t)c].end() - 256);
        }
        for (size_t i = 0; i < 1024; ++i)
            data[i] = 0.5f * (history[0][i] + history[1][i]) * window(i);
        // The mix's transform is computed and thrown away, which adds the analysis work to the
        // timing.
        fft.forward(data.data(), data.data());
        for (int c = 0; c < 2; ++c)
        {
            for (size_t i = 0; i < 1024; ++i)
                data[i] = history[(size_t)c][i] * window(i);
            fft.forward(data.data(), data.data());
            fft.inverse(data.data(), data.data());
            for (size_t i = 0; i < 1024; ++i)
                ola[(size_t)c][(size_t)((writePos + (long long)i) & 4095)] +=
                    data[i] * window(i) * (2.0f / 3.0f);
        }
        writePos += 256;
    }

    float window(size_t i) const noexcept { return windowTable[i]; }

    RealFft fft{10};
    std::array<float, 1024> windowTable = []
    {
        std::array<float, 1024> w{};
        // Dividing by 1024 rather than 1023 makes the window periodic, which the constant-sum
        // overlap above relies on.
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = (float)(0.5 - 0.5 * std::cos(2 * juce::MathConstants<double>::pi * (double)i / 1024));
        return w;
    }();
    std::array<std::array<float, 1024>, 2> history{};
    std::array<std::array<float, 256>, 2> hop{};
    std::array<std::array<float, 4096>, 2> ola{};
    std::array<float, 2048> data{};
    long long readPos = 0, writePos = 256;
    int fill = 0;
};

// Runs one second of the voice through process, block by block, and reports the speed.
template <typename Process> void runBlocks(benchmark::State& state, Process&& process)
{
    const auto blocks = makeVoice();
    for (auto _ : state)
        for (const auto& block : blocks)
        {
            // Processing works in place, so each pass gets a fresh copy and every iteration sees
            // the same input.
            auto work = block;
            process(work);
            benchmark::DoNotOptimize(work.getReadPointer(0));
        }
    // Audio seconds per second of run time: 100 iterations in 0.5 s give 100 × 1.003 / 0.5, about
    // 200 times real time.
    state.counters["x_realtime"] = benchmark::Counter(
        (double)state.iterations() * numBlocks * blockSize / rate, benchmark::Counter::kIsRate);
}

void WholeChain(benchmark::State& state)
{
    auto processor = makeProcessor();
    juce::MidiBuffer midi;
    // The MIDI buffer stays empty.
    runBlocks(state, [&](juce::AudioBuffer<float>& block) { processor->processBlock(block, midi); });
}

void SpectralEngine(benchmark::State& state)
{
    auto processor = makeProcessor();
    runBlocks(state, [&](juce::AudioBuffer<float>& block) { processor->engine.process(block, 0.5f, 0.5f); });
}

void PostChainStages(benchmark::State& state)
{
    auto processor = makeProcessor();
    runBlocks(state, [&](juce::AudioBuffer<float>& block) { processor->processPost(block, 2); });
}

void BaselineBareStft(benchmark::State& state)
{
    auto stft = std::make_unique<BareStft>();
    runBlocks(state, [&](juce::AudioBuffer<float>& block) { stft->process(block); });
}

// Copying the blocks is part of every case; this measures it alone.
void BlockCopyOnly(benchmark::State& state)
{
    runBlocks(state, [](juce::AudioBuffer<float>&) {});
}
} // namespace

// Each case reports the time for one pass over the 94 blocks. The x_realtime counter compares the
// cases, and BlockCopyOnly shows the copying share that every case includes.
BENCHMARK(WholeChain)->Unit(benchmark::kMillisecond);
BENCHMARK(SpectralEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(PostChainStages)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineBareStft)->Unit(benchmark::kMillisecond);
BENCHMARK(BlockCopyOnly)->Unit(benchmark::kMillisecond);
