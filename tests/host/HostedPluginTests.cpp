/*
 * Loads the built plug-in through the framework's own VST3 and LV2 hosting and checks what a host
 * sees of it: name, parameters and their defaults, latency, accepted bus layouts, an impulse's
 * delay and peak, and a saved state restored into a second instance. Each test runs once per
 * format, with a fresh fixture each time. load() picks the format by name, scans the LV2 bundle's
 * folder the first time LV2 is asked for, requires exactly one description and creates an instance
 * at the shared sample rate and block size. The tests then prepare that instance, drive it with
 * processSilence or processInBlocks and compare what the host reports.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "PluginHosting.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <vector>

#include "compat/FrameworkCompat.h"

namespace
{
// The two formats each test runs under; the value also picks the host format by its name in load()
// and names each instantiation.
enum class Format
{
    vst3,
    lv2
};

juce::String formatName(Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

// GoogleTest finds this overload by argument-dependent lookup, so failure messages print the
// format as "VST3" or "LV2" rather than raw bytes.
void PrintTo(Format format, std::ostream* os)
{
    *os << formatName(format);
}

// Samples of delay the plug-in reports; the impulse test expects an impulse at sample 100 to come
// out at 100 + 1024 = 1124.
constexpr int expectedLatency = 1024;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The plug-in's own parameters in the order a VST3 host lists them; each host adds its Bypass
// after these.
const std::vector<juce::String> ownParameterNames{"Echo Removal", "Noise Removal", "Clarity", "De-Ess",
                                                  "Punch",        "Leveler",       "Output",  "Power"};

// Names are read with a 100-character limit, and findParameter uses the same limit, so both
// helpers see the same strings.
std::vector<juce::String> parameterNames(const juce::AudioProcessor& plugin)
{
    std::vector<juce::String> names;
    for (auto* parameter : plugin.getParameters())
        names.push_back(parameter->getName(100));
    return names;
}

// Returns the first parameter with that name, or nullptr when none matches; callers assert on the
// result before using it.
juce::AudioProcessorParameter* findParameter(const juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(100) == name)
            return parameter;
    return nullptr;
}

// One buffer of numBlocks * blockSize zeroed samples (512 per block), with as many channels as the
// larger of the input and output counts, handed to processInBlocks.
void processSilence(juce::AudioProcessor& plugin, int numBlocks)
{
    juce::AudioBuffer<float> silence(
        std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
        numBlocks * blockSize);
    silence.clear();
    processInBlocks(plugin, silence, blockSize);
}

class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    // GoogleTest builds a new fixture for each test, so the formats are registered again every
    // time and lv2Scanned starts false.
    void SetUp() override { compat::addDefaultFormats(formats); }

    // Each call makes a new instance, so a test may load twice, as the state test does for its
    // source and its restored copy; on failure it records a non-fatal failure and returns nullptr.
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::AudioPluginFormat* format = nullptr;
        // If two formats share the name, the last one found is used.
        for (int i = 0; i < formats.getNumFormats(); ++i)
            if (formats.getFormat(i)->getName() == formatName(GetParam()))
                format = formats.getFormat(i);
        if (format == nullptr)
        {
            ADD_FAILURE() << "the host has no " << formatName(GetParam()) << " support";
            return nullptr;
        }

        juce::String identifier = QV_HOST_VST3_BUNDLE;
        if (GetParam() == Format::lv2)
        {
            // LV2 plug-ins are found by URI once their folder has been scanned.
            if (!lv2Scanned)
            {
                const auto folder = juce::File(QV_HOST_LV2_BUNDLE).getParentDirectory();
                format->searchPathsForPlugins(juce::FileSearchPath(folder.getFullPathName()), true);
                lv2Scanned = true;
            }
            identifier = QV_HOST_LV2_URI;
        }

        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile(types, identifier);
        // Zero types means the bundle or URI was not found; more than one would make the choice
        // ambiguous, so both fail.
        if (types.size() != 1)
        {
            ADD_FAILURE() << "expected one plug-in in " << identifier << ", found " << types.size();
            return nullptr;
        }
        // Copied so that tests can check the name the scan reported, separately from the
        // instance's own name.
        description = *types[0];

        juce::String error;
        auto instance = formats.createPluginInstance(description, sampleRate, blockSize, error);
        if (instance == nullptr)
            ADD_FAILURE() << "could not load " << identifier << ": " << error;
        return instance;
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    bool lv2Scanned = false;
};

TEST_P(HostedPlugin, ShowsItsNameAndParameters)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);

    EXPECT_EQ(description.name, "Quillon Voice");
    EXPECT_EQ(plugin->getName(), "Quillon Voice");

    auto names = parameterNames(*plugin);
    std::cout << formatName(GetParam()) << " host sees '" << plugin->getName() << "', latency at load "
              << plugin->getLatencySamples() << ", parameters:";
    for (auto* parameter : plugin->getParameters())
        std::cout << " [" << parameter->getName(100) << " = " << parameter->getCurrentValueAsText() << "]";
    std::cout << std::endl;

    // Both wrappers add a host bypass of their own, since the plug-in has none.
    auto expected = ownParameterNames;
    // Appended last, which is the VST3 order; for LV2 both lists are sorted before comparing.
    expected.push_back("Bypass");
    if (GetParam() == Format::lv2)
    {
        // LV2 parameters are an unordered set in the plug-in's description; this host sorts them by URI.
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(names, expected);
}

TEST_P(HostedPlugin, ParametersStartAtTheirDefaults)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);

    // An LV2 host has no way to ask the plug-in for text, so it prints the plain value.
    struct Case
    {
        const char* name;
        float normalised;
        const char* vst3Text;
        const char* lv2Text;
    };
    const Case cases[] = {
        {"Echo Removal", 0.0f, "0 %", "0"}, {"Noise Removal", 0.0f, "0 %", "0"},
        {"Clarity", 0.0f, "0 %", "0"},      {"De-Ess", 0.0f, "0 %", "0"},
        {"Punch", 0.0f, "0 %", "0"},        {"Leveler", 0.0f, "Off", "Off"},
        {"Output", 0.5f, "0.0 dB", "0"},    {"Power", 1.0f, "On", "On"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* parameter = findParameter(*plugin, c.name);
        ASSERT_NE(parameter, nullptr);
        // Checks both the current value and the declared default, so a default that differs from
        // the starting value fails.
        EXPECT_NEAR(parameter->getValue(), c.normalised, 1.0e-6f);
        EXPECT_NEAR(parameter->getDefaultValue(), c.normalised, 1.0e-6f);
        EXPECT_EQ(parameter->getCurrentValueAsText(), GetParam() == Format::vst3 ? c.vst3Text : c.lv2Text);
    }
}

TEST_P(HostedPlugin, ReportsItsLatency)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);

    if (GetParam() == Format::vst3)
    {
        // The framework's host only reads the latency when it prepares the plug-in, so ask the plug-in.
        EXPECT_EQ(vst3PluginLatency(*plugin), expectedLatency);
        plugin->prepareToPlay(sampleRate, blockSize);
        EXPECT_EQ(vst3PluginLatency(*plugin), expectedLatency);
        EXPECT_EQ(plugin->getLatencySamples(), expectedLatency);
    }
    else
    {
        plugin->prepareToPlay(sampleRate, blockSize);
    }

    // LV2 reports latency through an output port that the plug-in writes while it runs.
    processSilence(*plugin, 1);
    EXPECT_EQ(plugin->getLatencySamples(), expectedLatency);
    std::cout << formatName(GetParam())
              << " latency after prepare and one block: " << plugin->getLatencySamples() << std::endl;
}

TEST_P(HostedPlugin, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);

    using Set = juce::AudioChannelSet;
    // One requested input and output set, and whether each format should accept it.
    struct Case
    {
        Set input;
        Set output;
        bool acceptedByVst3;
        bool acceptedByLv2;
    };
    // An LV2 bundle declares a fixed set of ports: the default stereo pair.
    const Case cases[] = {
        {Set::mono(), Set::stereo(), false, false},
        {Set::stereo(), Set::mono(), false, false},
        {Set::mono(), Set::mono(), true, false},
        {Set::stereo(), Set::stereo(), true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input.getDescription() + " -> " + c.output.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        const bool accepted = GetParam() == Format::vst3 ? c.acceptedByVst3 : c.acceptedByLv2;

        // The query and the actual change must agree; setBusesLayout reports false when the layout
        // is refused.
        EXPECT_EQ(plugin->checkBusesLayoutSupported(layout), accepted);
        EXPECT_EQ(plugin->setBusesLayout(layout), accepted);
        if (accepted)
        {
            // An accepted layout must read back unchanged.
            EXPECT_EQ(plugin->getBusesLayout(), layout);
        }
    }
}

TEST_P(HostedPlugin, PassesAnImpulseThroughAfterTheLatency)
{
    // The chain ends in a tanh soft clipper; the host's bypass skips it but keeps the delay.
    const float amplitude = 0.01f;
    // Active output passes through tanh, so the peak is tanh(0.01) ≈ 0.0099997; bypassed it stays
    // 0.01, and the 1e-7 tolerance tells the two apart.
    const std::pair<bool, float> cases[] = {{false, std::tanh(amplitude)}, {true, amplitude}};
    for (const auto& [bypassed, expectedPeak] : cases)
    {
        SCOPED_TRACE(bypassed ? "bypassed" : "active");
        // A fresh instance per case, so the bypass state of the first case cannot carry into the
        // second.
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        ASSERT_NE(plugin->getBypassParameter(), nullptr);
        plugin->prepareToPlay(sampleRate, blockSize);
        plugin->getBypassParameter()->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);

        // Different positions per channel, so that a swap or a mix of the channels shows.
        const int impulseAt[] = {100, 300};
        // Six blocks, 3072 samples, leave room for the later impulse at 300 + 1024 = 1324.
        juce::AudioBuffer<float> audio(2, 6 * blockSize);
        audio.clear();
        for (int channel = 0; channel < 2; ++channel)
            audio.setSample(channel, impulseAt[channel], amplitude);

        processInBlocks(*plugin, audio, blockSize);

        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE("channel " + std::to_string(channel));
            const float* out = audio.getReadPointer(channel);
            ASSERT_TRUE(
                std::all_of(out, out + audio.getNumSamples(), [](float x) { return std::isfinite(x); }));

            const int expectedAt = impulseAt[channel] + expectedLatency;
            // Largest by magnitude; on ties max_element returns the first, so an earlier echo of
            // equal size would show as a wrong position.
            const auto peak = std::max_element(out, out + audio.getNumSamples(),
                                               [](float a, float b) { return std::abs(a) < std::abs(b); });
            EXPECT_EQ(peak - out, expectedAt);
            EXPECT_NEAR(out[expectedAt], expectedPeak, 1.0e-7);
            std::cout << formatName(GetParam()) << (bypassed ? " bypassed" : " active") << " channel "
                      << channel << ": peak at " << (peak - out) << " = " << std::setprecision(9) << *peak
                      << std::endl;
        }
    }
}

TEST_P(HostedPlugin, StateRestoresIntoAFreshInstance)
{
    auto source = load();
    ASSERT_NE(source, nullptr);
    source->prepareToPlay(sampleRate, blockSize);

    // Normalised values: Punch halfway, Leveler on, Output at three quarters of its range.
    const std::pair<const char*, float> changes[] = {{"Punch", 0.5f}, {"Leveler", 1.0f}, {"Output", 0.75f}};
    for (const auto& [name, value] : changes)
    {
        auto* parameter = findParameter(*source, name);
        ASSERT_NE(parameter, nullptr) << name;
        parameter->setValueNotifyingHost(value);
    }
    // An LV2 plug-in and its host exchange parameter values as messages while it runs, as in a live session.
    processSilence(*source, 1);

    juce::MemoryBlock state;
    source->getStateInformation(state);
    // An empty state would make the restore below trivially pass.
    ASSERT_GT(state.getSize(), 0u);

    auto restored = load();
    ASSERT_NE(restored, nullptr);
    restored->prepareToPlay(sampleRate, blockSize);
    restored->setStateInformation(state.getData(), (int)state.getSize());
    // An LV2 host learns the restored values from the plug-in's messages during the next block.
    processSilence(*restored, 1);

    for (const auto& [name, value] : changes)
    {
        auto* parameter = findParameter(*restored, name);
        ASSERT_NE(parameter, nullptr) << name;
        EXPECT_NEAR(parameter->getValue(), value, 1.0e-4f) << name;
    }
    // Beyond the changed values, every own parameter must match the source in value and in
    // displayed text.
    for (const auto& name : ownParameterNames)
    {
        SCOPED_TRACE(name);
        EXPECT_NEAR(findParameter(*restored, name)->getValue(), findParameter(*source, name)->getValue(),
                    1.0e-4f);
        EXPECT_EQ(findParameter(*restored, name)->getCurrentValueAsText(),
                  findParameter(*source, name)->getCurrentValueAsText());
    }
}

// The instantiations are named "VST3" and "LV2" after formatName, so the test names show which
// host ran.
INSTANTIATE_TEST_SUITE_P(Formats, HostedPlugin, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& testInfo) { return formatName(testInfo.param).toStdString(); });
} // namespace
