/*
 * Wraps the framework's plug-in hosting for the validator. The PluginHost constructor picks the
 * format whose name matches the options and builds one plug-in description, from a folder scan for
 * LV2 or from the bundle for VST3. load creates instances from that description; any failure is
 * reported, and load then returns null. Free helpers find parameters by name, convert plain and
 * normalised values with fixed per-name ranges, and run a silent block. Others scan buffers for
 * non-finite and subnormal samples, build a test signal, and show an editor in a window.
 */
#include "Host.h"
#include "PluginHosting.h"

#include <cfloat>
#include <cmath>

#include "compat/FrameworkCompat.h"

juce::String formatName(Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

PluginHost::PluginHost(const Options& optionsIn, Report& reportIn) : options(optionsIn), report(reportIn)
{
    compat::addDefaultFormats(formats);
    // If several formats share the name, the last one matched wins.
    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (formats.getFormat(i)->getName() == name())
            pluginFormat = formats.getFormat(i);
    if (pluginFormat == nullptr)
    {
        report.fail("this host has no " + name().toStdString() + " support");
        return;
    }

    if (options.format == Format::lv2)
    {
        // LV2 plug-ins are known by URI once the folder that holds the bundle has been scanned, and
        // the URI is all a description needs. (Looking one up by URI, JUCE 8 also tries the URI as
        // a file path, and its assertion would count against the plug-in.)
        const auto folder = juce::File(options.plugin).getParentDirectory();
        const auto uris =
            pluginFormat->searchPathsForPlugins(juce::FileSearchPath(folder.getFullPathName()), true);
        if (!uris.contains(options.lv2Uri))
        {
            report.fail("no plug-in " + options.lv2Uri.toStdString() + " in " +
                        folder.getFullPathName().toStdString() +
                        " (found: " + uris.joinIntoString(", ").toStdString() + ")");
            return;
        }
        description.pluginFormatName = pluginFormat->getName();
        description.fileOrIdentifier = options.lv2Uri;
        found = true;
        return;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    pluginFormat->findAllTypesForFile(types, options.plugin);
    // No type or several types in the bundle both fail, and found stays false.
    if (types.size() != 1)
    {
        report.fail("expected one plug-in in " + options.plugin.toStdString() + ", found " +
                    std::to_string(types.size()));
        return;
    }
    description = *types[0];
    found = true;
}

// Returns null in two cases: when the constructor found nothing, with no new report, and when
// creation fails, with a report.
std::unique_ptr<juce::AudioPluginInstance> PluginHost::load(double sampleRate, int blockSize)
{
    if (!found)
        return nullptr;
    juce::String error;
    auto instance = formats.createPluginInstance(description, sampleRate, blockSize, error);
    if (instance == nullptr)
        report.fail("could not load the plug-in: " + error.toStdString());
    return instance;
}

// The bypass is told apart by pointer, as returned by getBypassParameter.
std::vector<juce::AudioProcessorParameter*> ownParameters(juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> own;
    for (auto* parameter : plugin.getParameters())
        if (parameter != plugin.getBypassParameter())
            own.push_back(parameter);
    return own;
}

// Compares names of up to 100 characters exactly; the first match wins, and null means there is
// none.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(100) == name)
            return parameter;
    return nullptr;
}

namespace
{
// The range each parameter has in the plug-in; the framework's hosted parameters are normalised.
juce::NormalisableRange<float> plainRange(const juce::AudioProcessorParameter& parameter)
{
    // Ranges are chosen by name alone, and any name not listed gets 0 to 100. For example, Output
    // at 12 dB normalises to (12 + 24) / 48 = 0.75, and Punch at 60 to 0.6.
    const auto name = parameter.getName(100);
    if (name == "Output")
        return {-24.0f, 24.0f};
    if (name == "Leveler" || name == "Power" || name == "Bypass")
        return {0.0f, 1.0f};
    return {0.0f, 100.0f};
}
} // namespace

float normalisedFor(const juce::AudioProcessorParameter& parameter, float plain)
{
    return plainRange(parameter).convertTo0to1(plain);
}

float plainValue(const juce::AudioProcessorParameter& parameter, float normalised)
{
    return plainRange(parameter).convertFrom0to1(normalised);
}

void setPlainValue(juce::AudioProcessorParameter& parameter, float plain)
{
    parameter.setValue(normalisedFor(parameter, plain));
}

void runOneBlock(juce::AudioProcessor& plugin, int blockSize)
{
    // At least one channel, or the larger of the input and output counts, so a plug-in with no
    // channels still gets a buffer.
    juce::AudioBuffer<float> silence(
        std::max(1, std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels())),
        blockSize);
    // A newly sized AudioBuffer holds undefined data, so it is cleared to make the block silent.
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(silence, midi);
}

// Lists only the kinds that occurred, then the first position, e.g. "3 non-finite, 2 subnormal
// samples, first at channel 0 sample 17".
juce::String SampleFaults::describe() const
{
    juce::String text;
    if (nonFinite > 0)
        text << nonFinite << " non-finite";
    if (subnormal > 0)
        text << (text.isEmpty() ? "" : ", ") << subnormal << " subnormal";
    text << " samples, first at channel " << firstChannel << " sample " << firstIndex;
    return text;
}

SampleFaults findFaults(const juce::AudioBuffer<float>& audio)
{
    SampleFaults faults;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const float* samples = audio.getReadPointer(channel);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float x = samples[i];
            const bool nonFinite = !std::isfinite(x);
            // A subnormal value is finite, so each faulty sample adds to exactly one of the two
            // counts.
            const bool subnormal = std::fpclassify(x) == FP_SUBNORMAL;
            if (!nonFinite && !subnormal)
                continue;
            faults.nonFinite += nonFinite ? 1 : 0;
            faults.subnormal += subnormal ? 1 : 0;
            // Channels and samples are scanned in order, so the position kept is the first fault
            // met, in the lowest faulty channel.
            if (faults.firstIndex < 0 || (channel == faults.firstChannel && i < faults.firstIndex))
            {
                faults.firstChannel = channel;
                faults.firstIndex = i;
            }
        }
    }
    return faults;
}

juce::AudioBuffer<float> makeTestSignal(int numChannels, int numSamples, double sampleRate, juce::uint32 seed)
{
    juce::AudioBuffer<float> audio(numChannels, numSamples);
    juce::Random random((juce::int64)seed);
    // Burst and silence are fractions of the length: for 5120 samples the tenfold burst covers
    // samples 2048 to 2559, and silence starts at 3584.
    const int burstStart = numSamples * 4 / 10;
    const int burstEnd = numSamples / 2;
    const int silentFrom = numSamples * 7 / 10;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* out = audio.getWritePointer(channel);
        double phase = 0.3 * channel;
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            // Each channel's pitch is 25 Hz above the last, starting at 140 Hz on channel 0, with
            // a 3% vibrato at 5 Hz; each channel's phase starts 0.3 radians later than the last.
            const double f0 = (140.0 + 25.0 * channel) *
                              (1.0 + 0.03 * std::sin(2.0 * juce::MathConstants<double>::pi * 5.0 * t));
            phase += 2.0 * juce::MathConstants<double>::pi * f0 / sampleRate;
            double tone = 0.0;
            // Harmonics stop at the 12th, or sooner once they would reach 45% of the rate, so none
            // come near Nyquist.
            for (int k = 1; k <= 12 && k * f0 < 0.45 * sampleRate; ++k)
                tone += std::sin(k * phase) / k;
            // A tone with harmonics weighted 1/k plus uniform noise of up to 0.02; the burst's
            // tenfold gain is what takes the signal past full scale.
            double x = 0.12 * tone + 0.02 * (2.0 * random.nextDouble() - 1.0);
            if (i >= burstStart && i < burstEnd)
                x *= 10.0;
            out[i] = i < silentFrom ? (float)x : 0.0f;
        }
    }
    return audio;
}

void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

OpenEditor::OpenEditor(juce::AudioPluginInstance& plugin)
{
    // When the plug-in has no editor, window stays null and isOpen reports false.
    if (auto* editor = plugin.createEditorIfNeeded())
    {
        window = std::make_unique<juce::DocumentWindow>(plugin.getName(), juce::Colours::black, 0);
        // The window takes ownership of the editor and sizes itself to it; 150 ms of message loop
        // lets it appear and lay out.
        window->setContentOwned(editor, true);
        window->setVisible(true);
        pumpMessages(150);
    }
}

juce::Rectangle<int> OpenEditor::editorBounds() const
{
    auto* content = window != nullptr ? window->getContentComponent() : nullptr;
    return content != nullptr ? content->getBounds() : juce::Rectangle<int>();
}

OpenEditor::~OpenEditor()
{
    // Deleting the window deletes the editor, and the short pump lets messages from the closing
    // run before the plug-in can be destroyed.
    window.reset();
    pumpMessages(30);
}
