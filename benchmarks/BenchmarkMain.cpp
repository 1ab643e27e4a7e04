#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The benchmarks' shared entry point: the framework is up for the whole run.
int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
