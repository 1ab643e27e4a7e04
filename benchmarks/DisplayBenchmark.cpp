// Cost of the window's work on the message thread with the framework's software renderer: one
// display tick (both spectrum updates, then painting the analyzer, the meter and the core
// visual), one full repaint of the window and one header-only repaint (the logo animation).
// Run: build/benchmarks/display_benchmark

#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
// A processor that has played a few seconds of voice-like audio, and an editor on it.
struct Window
{
    Window()
    {
        for (const char* id : {"echo", "noise", "clarity", "deess", "punch"})
        {
            auto* parameter = processor.apvts.getParameter(id);
            parameter->setValueNotifyingHost(parameter->convertTo0to1(50.0f));
        }
        processor.prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        juce::Random random(3);
        for (int b = 0; b < 400; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    const double t = (b * 512 + i) / 48000.0;
                    block.setSample(c, i,
                                    0.2f * (float)std::sin(2 * juce::MathConstants<double>::pi * 170 * t) +
                                        0.01f * (random.nextFloat() - 0.5f));
                }
            processor.processBlock(block, midi);
        }
        editor = std::make_unique<QuillonVoiceEditor>(processor);
        for (int i = 0; i < 30; ++i)
            editor->timerCallback();
    }

    QuillonVoiceProcessor processor;
    std::unique_ptr<QuillonVoiceEditor> editor;
};

void paintInto(juce::Component& component, juce::Image& image)
{
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
}

void DisplayTick(benchmark::State& state)
{
    Window window;
    auto& e = *window.editor;
    juce::Image analyzer(juce::Image::ARGB, e.analyzer.getWidth(), e.analyzer.getHeight(), true);
    juce::Image meter(juce::Image::ARGB, e.meter.getWidth(), e.meter.getHeight(), true);
    juce::Image viz(juce::Image::ARGB, e.viz.getWidth(), e.viz.getHeight(), true);
    for (auto _ : state)
    {
        e.inSpectrum.update(window.processor.inRing, 48000.0);
        e.outSpectrum.update(window.processor.outRing, 48000.0);
        paintInto(e.analyzer, analyzer);
        paintInto(e.meter, meter);
        paintInto(e.viz, viz);
    }
}

void SpectrumUpdatesOnly(benchmark::State& state)
{
    Window window;
    auto& e = *window.editor;
    for (auto _ : state)
    {
        e.inSpectrum.update(window.processor.inRing, 48000.0);
        e.outSpectrum.update(window.processor.outRing, 48000.0);
    }
}

void AnalyzerPaintOnly(benchmark::State& state)
{
    Window window;
    auto& e = *window.editor;
    juce::Image image(juce::Image::ARGB, e.analyzer.getWidth(), e.analyzer.getHeight(), true);
    for (auto _ : state)
        paintInto(e.analyzer, image);
}

void FullWindowRepaint(benchmark::State& state)
{
    Window window;
    auto& e = *window.editor;
    juce::Image image(juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    for (auto _ : state)
        paintInto(e, image);
}

// What the logo animation costs: the editor repainted with its clip limited to the header.
void HeaderRepaint(benchmark::State& state)
{
    Window window;
    auto& e = *window.editor;
    juce::Image image(juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.reduceClipRegion(e.headerArea);
        e.paintEntireComponent(g, false);
    }
}
} // namespace

BENCHMARK(DisplayTick)->Unit(benchmark::kMillisecond);
BENCHMARK(SpectrumUpdatesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(AnalyzerPaintOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(FullWindowRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(HeaderRepaint)->Unit(benchmark::kMillisecond);
