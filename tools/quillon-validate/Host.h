#pragma once

#include "PluginHosting.h"
#include "Report.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

enum class Format
{
    vst3,
    lv2
};

struct Options
{
    Format format = Format::vst3;
    juce::String plugin;    // the .vst3 bundle or the .lv2 bundle
    juce::String lv2Uri;    // the LV2 plug-in's URI
    juce::File fixtures;    // saved states of earlier builds
    bool display = false;   // an X server is there for editors
    double timeout = 300.0; // per check, in seconds
    bool verbose = false;
};

juce::String formatName(Format format);

// Loads the plug-in through the framework's hosting classes, as a host application would.
class PluginHost
{
public:
    PluginHost(const Options& options, Report& report);

    std::unique_ptr<juce::AudioPluginInstance> load(double sampleRate = 48000.0, int blockSize = 512);

    Format format() const { return options.format; }
    juce::String name() const { return formatName(options.format); }
    bool hasDisplay() const { return options.display; }
    const Options& settings() const { return options; }

    // What each format can carry, as the framework hosts it.
    bool carriesMono() const { return options.format == Format::vst3; }
    bool reportsLatencyOnlyWhileRunning() const { return options.format == Format::lv2; }
    bool sendsParametersWhileRunning() const { return options.format == Format::lv2; }

private:
    const Options& options;
    Report& report;
    juce::AudioPluginFormatManager formats;
    juce::AudioPluginFormat* pluginFormat = nullptr;
    juce::PluginDescription description;
    bool found = false;
};

// The plug-in's own parameters: the host's bypass left out.
std::vector<juce::AudioProcessorParameter*> ownParameters(juce::AudioPluginInstance& plugin);
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& name);
// Plain values are in the plug-in's own ranges: 0 to 100, -24 to +24 dB, 0 or 1.
float normalisedFor(const juce::AudioProcessorParameter& parameter, float plain);
float plainValue(const juce::AudioProcessorParameter& parameter, float normalised);
void setPlainValue(juce::AudioProcessorParameter& parameter, float plain);

// One short silent block: an LV2 plug-in and its host exchange parameters and latency only then.
void runOneBlock(juce::AudioProcessor& plugin, int blockSize = 64);

struct SampleFaults
{
    int nonFinite = 0;
    int subnormal = 0;
    int firstChannel = -1;
    int firstIndex = -1;

    bool any() const { return nonFinite + subnormal > 0; }
    juce::String describe() const;
};

SampleFaults findFaults(const juce::AudioBuffer<float>& audio);

// A voice-like test signal: a buzzy tone with vibrato, hiss, a burst past full scale and a
// silent tail, with channels that differ.
juce::AudioBuffer<float> makeTestSignal(int numChannels, int numSamples, double sampleRate,
                                        juce::uint32 seed);

// Lets the message loop run, so editors, timers and the framework's parameter dispatch move on.
void pumpMessages(int milliseconds);

// An editor in a window on the desktop, as a host would show it.
class OpenEditor
{
public:
    explicit OpenEditor(juce::AudioPluginInstance& plugin);
    ~OpenEditor();

    bool isOpen() const { return window != nullptr; }
    juce::Rectangle<int> editorBounds() const;

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
