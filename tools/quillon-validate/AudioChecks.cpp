/*
 * Three checks on a loaded plug-in's audio path: a grid of sample rates, block sizes and layouts,
 * a latency and transparency test, and a run of random parameter changes. Each check loads a fresh
 * instance per channel count from channelCounts and fixes matching input and output buses with
 * useChannels. It feeds that instance makeTestSignal audio, which is processed in place, and scans
 * the result with findFaults for non-finite and subnormal samples. Parameter values go in by name
 * as plain values through applySetting. A failed load or a refused layout ends the whole check at
 * once, because the loops return rather than continue.
 */
#include "Checks.h"
#include "PluginHosting.h"

#include <cmath>

#include "compat/FrameworkCompat.h"

namespace
{
// The delay in samples that every rate must report, and the shift applied to the input in the
// transparency tests.
constexpr int expectedLatency = 1024;
// Ten rates from 8 kHz to 384 kHz; the grid runs each one against every block size, giving ten
// times five runs per layout and release mode.
const double sampleRates[] = {8000.0,  11025.0, 16000.0, 22050.0,  44100.0,
                              48000.0, 88200.0, 96000.0, 192000.0, 384000.0};
// 1 and 17 give the smallest and an odd, non-power-of-two length; 4096 is the largest size
// announced.
const int blockSizes[] = {1, 17, 480, 1024, 4096};

// Stereo first, then mono when the format carries it, so the last instance a loop loads is the
// mono one whenever mono runs.
std::vector<int> channelCounts(const PluginHost& host)
{
    return host.carriesMono() ? std::vector<int>{2, 1} : std::vector<int>{2};
}

std::string layoutName(int numChannels)
{
    return numChannels == 1 ? "mono" : "stereo";
}

// Asks for one bus each way with the canonical set for the count (1 gives mono, 2 stereo); a
// refusal is recorded as a failure, and the caller then gives up on the check.
bool useChannels(juce::AudioPluginInstance& plugin, int numChannels, Report& report)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet(numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (plugin.setBusesLayout(layout))
        return true;
    report.fail(layoutName(numChannels) + " layout refused");
    return false;
}

// Formats the rate in kHz with trailing zeros and a bare point dropped: 44100 reads "44.1 kHz" and
// 48000 reads "48 kHz". Block size and layout follow.
std::string where(double rate, int blockSize, int numChannels)
{
    return juce::String(rate / 1000.0, 3).trimCharactersAtEnd("0").trimCharactersAtEnd(".").toStdString() +
           " kHz, " + std::to_string(blockSize) + "-sample blocks, " + layoutName(numChannels);
}

// Plain values by parameter name; anything not named keeps its value.
using Setting = std::map<juce::String, float>;

// The neutral setting: every amount, the output gain and bypass at 0, with power on; the other
// settings change only some of these names.
const Setting defaults{{"Echo Removal", 0.0f}, {"Noise Removal", 0.0f}, {"Clarity", 0.0f},
                       {"De-Ess", 0.0f},       {"Punch", 0.0f},         {"Leveler", 0.0f},
                       {"Output", 0.0f},       {"Power", 1.0f},         {"Bypass", 0.0f}};

// Names with no matching parameter are skipped without a report; setPlainValue converts each plain
// value to a normalised one.
void applySetting(juce::AudioPluginInstance& plugin, const Setting& setting)
{
    for (const auto& [name, value] : setting)
        if (auto* parameter = findParameter(plugin, name))
            setPlainValue(*parameter, value);
}
} // namespace

// For each channel count the grid runs twice, once without and once with releaseResources before
// each preparation, on one instance per pass. Each rate and block-size pair applies the next of
// three settings, re-prepares, then processes one block, an empty block and the rest. With mono
// this gives 2 x 2 x 10 x 5 = 200 runs; with stereo only, 100.
void checkProcessingGrid(PluginHost& host, Report& report)
{
    // The three settings cycle in order: neutral, every amount at its top with +24 dB output, and
    // a middle mix with -24 dB output.
    const Setting settings[] = {
        defaults,
        {{"Echo Removal", 100.0f},
         {"Noise Removal", 100.0f},
         {"Clarity", 100.0f},
         {"De-Ess", 100.0f},
         {"Punch", 100.0f},
         {"Leveler", 1.0f},
         {"Output", 24.0f},
         {"Power", 1.0f}},
        {{"Echo Removal", 50.0f},
         {"Noise Removal", 35.0f},
         {"Clarity", 60.0f},
         {"De-Ess", 40.0f},
         {"Punch", 70.0f},
         {"Leveler", 1.0f},
         {"Output", -24.0f},
         {"Power", 1.0f}},
    };

    int runs = 0;
    for (const int numChannels : channelCounts(host))
    {
        for (const bool release : {false, true})
        {
            auto plugin = host.load();
            if (plugin == nullptr || !useChannels(*plugin, numChannels, report))
                return;
            // A first preparation, so the first setting can be delivered by runOneBlock before the
            // grid's own preparation; 512 is recorded as the announced size.
            plugin->prepareToPlay(48000.0, 512);
            int preparedBlockSize = 512;
            size_t settingIndex = 0;
            for (const double rate : sampleRates)
            {
                for (const int blockSize : blockSizes)
                {
                    // settingIndex restarts at 0 for each instance, so run n of an instance uses
                    // setting n mod 3.
                    applySetting(*plugin, settings[settingIndex++ % std::size(settings)]);
                    // Delivers the values, in a block no longer than the one announced.
                    runOneBlock(*plugin, std::min(64, preparedBlockSize));
                    // Remembered for the next run's delivery block: after a preparation at 1
                    // sample, the next delivery is min(64, 1) = 1 sample.
                    preparedBlockSize = blockSize;
                    if (release)
                        plugin->releaseResources();
                    plugin->prepareToPlay(rate, blockSize);

                    // At least three blocks and at least a quarter second: 8 kHz with 4096-sample
                    // blocks gives 12288 samples, and 48 kHz with 480-sample blocks gives 12000.
                    const int numSamples = std::max(3 * blockSize, (int)(0.25 * rate));
                    // The run count seeds the signal, so each run gets different noise.
                    auto audio = makeTestSignal(numChannels, numSamples, rate, (juce::uint32)runs);
                    juce::MidiBuffer midi;
                    // A view on the first blockSize samples, so processing writes straight into
                    // audio, which is the buffer findFaults scans afterwards.
                    juce::AudioBuffer<float> first(audio.getArrayOfWritePointers(), numChannels, 0,
                                                   blockSize);
                    plugin->processBlock(first, midi);
                    // A zero-length block between the first block and the rest, which the summary
                    // reports as the empty block in each run.
                    juce::AudioBuffer<float> empty(numChannels, 0);
                    plugin->processBlock(empty, midi);
                    // The remainder starts right after the first block, so the whole signal is
                    // processed exactly once.
                    juce::AudioBuffer<float> rest(audio.getArrayOfWritePointers(), numChannels, blockSize,
                                                  numSamples - blockSize);
                    processInBlocks(*plugin, rest, blockSize);

                    const auto at =
                        where(rate, blockSize, numChannels) + (release ? ", after a release" : "");
                    // Faults take precedence; silence is reported only for fault-free output whose
                    // peak over all channels is exactly zero.
                    if (const auto faults = findFaults(audio); faults.any())
                        report.fail(at + ": " + faults.describe().toStdString());
                    else if (compat::exactlyEqual(audio.getMagnitude(0, audio.getNumSamples()), 0.0f))
                        report.fail(at + ": silent output");
                    // Counts every run, failed or not; the count also seeds the next run's signal.
                    ++runs;
                }
            }
            plugin->releaseResources();
        }
    }

    report.note(std::string("blocks larger than announced not sent: ") +
                (host.format() == Format::vst3
                     ? "the framework's VST3 wrapper copies them into buffers of the announced size"
                     : "the LV2 bundle requires bufs:boundedBlockLength"));
    if (!host.carriesMono())
        report.note("mono not run: " + host.name().toStdString() + " carries stereo only");
    report.summary(std::to_string(runs) + " runs (" + std::to_string(std::size(sampleRates)) + " rates x " +
                   std::to_string(std::size(blockSizes)) + " block sizes x " +
                   (host.carriesMono() ? "mono and stereo" : "stereo") +
                   " x with and without a release), an empty block in each: output finite, no subnormals");
}

// For each channel count, one instance is prepared at every rate with 512-sample blocks, and its
// reported latency must be 1024. Three modes then run: with every amount at 0 the output must be
// tanh of the input delayed by 1024, within 1e-5. With power off or host bypass the output must
// equal the delayed input bit for bit.
void checkLatency(PluginHost& host, Report& report)
{
    enum class Mode
    {
        chain,
        powerOff,
        hostBypass
    };
    const std::pair<Mode, const char*> modes[] = {
        {Mode::chain, "every amount at 0"}, {Mode::powerOff, "power off"}, {Mode::hostBypass, "host bypass"}};
    constexpr int blockSize = 512;
    double worstChainError = 0.0;
    // Holds the latency seen right after the last load for the closing note; that is the mono
    // instance's whenever mono runs.
    int latencyAtLoad = -1;

    for (const int numChannels : channelCounts(host))
    {
        auto plugin = host.load();
        if (plugin == nullptr || !useChannels(*plugin, numChannels, report))
            return;
        latencyAtLoad = plugin->getLatencySamples();
        for (const double rate : sampleRates)
        {
            const auto at = where(rate, blockSize, numChannels);
            plugin->prepareToPlay(rate, blockSize);
            // Under VST3 the plug-in's own answer is checked as well, separately from what the
            // host reports.
            if (host.format() == Format::vst3)
                if (const int own = vst3PluginLatency(*plugin); own != expectedLatency)
                    report.fail(at + ": the plug-in answers latency " + std::to_string(own));
            // An LV2 plug-in reports its latency through a port only once a block has run.
            if (host.reportsLatencyOnlyWhileRunning())
                runOneBlock(*plugin);
            if (const int latency = plugin->getLatencySamples(); latency != expectedLatency)
                report.fail(at + ": the host sees latency " + std::to_string(latency));

            for (const auto& [mode, modeName] : modes)
            {
                auto setting = defaults;
                // Power and Bypass are the only names varied; every amount stays at the neutral 0.
                setting["Power"] = mode == Mode::powerOff ? 0.0f : 1.0f;
                setting["Bypass"] = mode == Mode::hostBypass ? 1.0f : 0.0f;
                applySetting(*plugin, setting);
                runOneBlock(*plugin); // delivers the values before the fresh start below
                // Re-preparing after the delivery block gives the comparison a fresh start, with
                // nothing from that block left in the delay.
                plugin->prepareToPlay(rate, blockSize);

                // 1024 + 8 x 512 = 5120 samples with seed 11, so every sample past the first 1024
                // has an input sample to compare with.
                const auto input = makeTestSignal(numChannels, expectedLatency + 8 * blockSize, rate, 11);
                auto output = input;
                processInBlocks(*plugin, output, blockSize);

                int mismatches = 0;
                int firstMismatch = -1;
                double worst = 0.0;
                for (int channel = 0; channel < numChannels; ++channel)
                {
                    for (int i = 0; i < output.getNumSamples(); ++i)
                    {
                        // The first 1024 output samples must be zero; output sample i after that
                        // must match input sample i - 1024.
                        const float delayed =
                            i < expectedLatency ? 0.0f : input.getSample(channel, i - expectedLatency);
                        const float got = output.getSample(channel, i);
                        if (mode == Mode::chain)
                        {
                            const double error = std::abs((double)got - std::tanh((double)delayed));
                            worst = std::max(worst, error);
                            // Written as a negated comparison so that a NaN error also counts as a
                            // mismatch.
                            if (!(error <= 1.0e-5))
                                ++mismatches;
                        }
                        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit on purpose
                        else if (std::memcmp(&got, &delayed, sizeof(float)) != 0)
                        {
                            // The bytes are compared, so +0 and -0 count as different, and two
                            // NaNs match only when their bits are the same.
                            ++mismatches;
                            // Keeps the index within its channel of the first difference met
                            // across the channel loop; it is shown only for the bit-exact modes.
                            if (firstMismatch < 0)
                                firstMismatch = i;
                        }
                    }
                }
                if (mode == Mode::chain)
                    worstChainError = std::max(worstChainError, worst);
                if (mismatches > 0)
                    report.fail(at + ", " + modeName + ": " + std::to_string(mismatches) +
                                " samples differ from " +
                                (mode == Mode::chain ? "tanh of the input delayed by 1024 (worst " +
                                                           juce::String(worst, 7).toStdString() + ")"
                                                     : "the input delayed by 1024, first at sample " +
                                                           std::to_string(firstMismatch)));
            }
        }
    }

    const auto atLoad = " (the host showed " + std::to_string(latencyAtLoad) + " right after loading)";
    if (host.format() == Format::vst3)
        report.note(
            "VST3: latency read after prepare, when the framework's host takes it, and from the plug-in" +
            atLoad);
    else
        report.note("LV2: latency read from its output port after one processed block" + atLoad);
    report.summary("latency 1024 at " + std::to_string(std::size(sampleRates)) +
                   " rates; amounts at 0 give tanh of the input delayed by 1024 (worst error " +
                   juce::String(worstChainError, 9).toStdString() +
                   "); power off and host bypass give the input delayed by 1024, bit-exact" +
                   (host.carriesMono() ? "; mono and stereo" : "; stereo"));
}

// For each channel count, an instance prepared at 48 kHz with 32-sample blocks processes two
// seconds of signal in place, 3000 blocks. Parameter values change before every block, and the
// whole buffer is then checked for faults.
void checkAutomation(PluginHost& host, Report& report)
{
    constexpr double rate = 48000.0;
    constexpr int step = 32;
    int changes = 0;
    for (const int numChannels : channelCounts(host))
    {
        auto plugin = host.load(rate, step);
        if (plugin == nullptr || !useChannels(*plugin, numChannels, report))
            return;
        plugin->prepareToPlay(rate, step);
        // getParameters includes the host bypass, so bypass is switched along with the rest.
        const auto parameters = plugin->getParameters();

        // A fixed seed per channel count makes the sequence of values the same on every run.
        juce::Random random(42 + numChannels);
        auto audio = makeTestSignal(numChannels, (int)(2.0 * rate), rate, 5);
        juce::MidiBuffer midi;
        for (int start = 0, block = 0; start + step <= audio.getNumSamples(); start += step, ++block)
        {
            // Blocks 0, 97, 194 and so on up to 2910, 31 blocks in all, alternate between every
            // parameter at 0 and every parameter at 1.
            if (block % 97 == 0)
            {
                // Every parameter at one end of its range at once.
                const float end = (block / 97) % 2 == 0 ? 0.0f : 1.0f;
                for (auto* parameter : parameters)
                    parameter->setValue(end);
                // Each parameter set here counts as one change.
                changes += parameters.size();
            }
            else
            {
                for (auto* parameter : parameters)
                {
                    // Each parameter changes with chance 0.3; a change goes to 0 or to 1 with
                    // chance 0.15 each, and otherwise to a fresh random value.
                    if (random.nextFloat() > 0.3f)
                        continue;
                    const float r = random.nextFloat();
                    parameter->setValue(r < 0.15f ? 0.0f : r < 0.3f ? 1.0f : random.nextFloat());
                    ++changes;
                }
            }
            // Views over consecutive 32-sample slices of audio, each processed in place.
            juce::AudioBuffer<float> view(audio.getArrayOfWritePointers(), numChannels, start, step);
            plugin->processBlock(view, midi);
        }
        if (const auto faults = findFaults(audio); faults.any())
            report.fail(layoutName(numChannels) + ": " + faults.describe().toStdString());
        plugin->releaseResources();
    }
    report.summary(std::to_string(changes) + " random values (range ends included, host bypass too) every " +
                   std::to_string(step) + " samples over 2 s at 48 kHz" +
                   (host.carriesMono() ? ", mono and stereo" : ", stereo") +
                   ": output finite, no subnormals");
}
