/*
 * Checks instance lifetime and bus layouts. checkLifecycle loads, prepares, processes and destroys
 * an instance twenty times, opening an editor every fifth cycle when a display exists. It then
 * runs two live instances side by side on the same input and requires byte-identical output.
 * checkBuses tries nine input and output layouts on one instance, expecting acceptance by format,
 * and processes audio in each accepted layout. It finally restores the default layout and checks
 * that it is stereo. Both functions use processed, which runs 3072 samples of test signal through
 * the plug-in in place.
 */
#include "Checks.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Six blocks of 512 samples, 3072 in all, with seed 7 and as many channels as asked for.
juce::AudioBuffer<float> processed(juce::AudioPluginInstance& plugin, int numChannels)
{
    auto audio = makeTestSignal(numChannels, 6 * blockSize, rate, 7);
    processInBlocks(plugin, audio, blockSize);
    return audio;
}

// Compares the sizes, then each channel byte for byte, so +0 and -0 differ, and two NaNs match
// only when their bits are the same.
bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp(a.getReadPointer(channel), b.getReadPointer(channel),
                        sizeof(float) * (size_t)a.getNumSamples()) != 0)
            return false;
    return true;
}

// Names only the first bus each way, as input -> output; an empty list reads "none".
juce::String describe(const juce::AudioProcessor::BusesLayout& layout)
{
    auto name = [](const juce::Array<juce::AudioChannelSet>& buses)
    { return buses.isEmpty() ? juce::String("none") : buses[0].getDescription(); };
    return name(layout.inputBuses) + " -> " + name(layout.outputBuses);
}
} // namespace

void checkLifecycle(PluginHost& host, Report& report)
{
    constexpr int cycles = 20;
    int editorsOpened = 0;
    juce::Rectangle<int> editorSize;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        auto plugin = host.load(rate, blockSize);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay(rate, blockSize);
        // With a display, cycles 0, 5, 10 and 15 open an editor, four in all; each one closes at
        // the end of this block, before the instance processes audio.
        if (host.hasDisplay() && cycle % 5 == 0)
        {
            OpenEditor editor(*plugin);
            editorsOpened += editor.isOpen() ? 1 : 0;
            // The size kept for the summary is that of the last editor opened in the cycles.
            editorSize = editor.editorBounds();
            if (!editor.isOpen() || editorSize.isEmpty())
                report.fail("cycle " + std::to_string(cycle) + ": no editor, or an empty one");
        }
        const auto out = processed(*plugin, 2);
        if (const auto faults = findFaults(out); faults.any())
            report.fail("cycle " + std::to_string(cycle) + ": " + faults.describe().toStdString());
        plugin->releaseResources();
    }

    // Two live instances share nothing: the same input gives the same output, block for block.
    auto first = host.load(rate, blockSize);
    auto second = host.load(rate, blockSize);
    if (first == nullptr || second == nullptr)
        return;
    first->prepareToPlay(rate, blockSize);
    second->prepareToPlay(rate, blockSize);
    // Punch is set to 60 on both instances, so the comparison runs with an amount above 0; a
    // missing parameter is skipped.
    for (auto* parameter : {findParameter(*first, "Punch"), findParameter(*second, "Punch")})
        if (parameter != nullptr)
            setPlainValue(*parameter, 60.0f);
    {
        std::unique_ptr<OpenEditor> editor;
        // Only the second instance gets an editor, so an open editor must not change what that
        // instance outputs.
        if (host.hasDisplay())
            editor = std::make_unique<OpenEditor>(*second);
        // Eight blocks of 512 samples with seed 3; b starts as a copy of a, so both instances get
        // the same input.
        auto a = makeTestSignal(2, 8 * blockSize, rate, 3);
        auto b = a;
        juce::MidiBuffer midi;
        // The two instances alternate block by block on matching slices, so any state they shared
        // would show as different output.
        for (int start = 0; start < a.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> blockA(a.getArrayOfWritePointers(), 2, start, blockSize);
            juce::AudioBuffer<float> blockB(b.getArrayOfWritePointers(), 2, start, blockSize);
            first->processBlock(blockA, midi);
            second->processBlock(blockB, midi);
        }
        if (!identical(a, b))
            report.fail("two instances alive at once gave different output for the same input");
        editorsOpened += editor != nullptr && editor->isOpen() ? 1 : 0;
    }
    // The instances are destroyed in creation order, not in reverse order.
    first.reset(); // not in reverse order of creation
    second.reset();

    std::string summary = std::to_string(cycles) + " create/prepare/process/destroy cycles; two instances " +
                          "alive at once gave identical output";
    if (host.hasDisplay())
        summary += "; editor (" + std::to_string(editorSize.getWidth()) + "x" +
                   std::to_string(editorSize.getHeight()) + ") opened and closed " +
                   std::to_string(editorsOpened) + " times";
    else
        report.note("no display: editors not opened");
    report.summary(summary);
}

void checkBuses(PluginHost& host, Report& report)
{
    auto plugin = host.load(rate, blockSize);
    if (plugin == nullptr)
        return;
    const auto initial = plugin->getBusesLayout();

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input;
        Set output;
        bool byVst3;
        bool byLv2; // fixed stereo ports
    };
    // A VST3 host may switch buses off as it likes: the framework's wrapper then feeds silence or
    // drops the output, whatever the plug-in answers.
    const Case cases[] = {
        {Set::mono(), Set::mono(), true, false},
        {Set::stereo(), Set::stereo(), true, true},
        {Set::mono(), Set::stereo(), false, false},
        {Set::stereo(), Set::mono(), false, false},
        {Set::disabled(), Set::stereo(), true, false},
        {Set::stereo(), Set::disabled(), true, false},
        {Set::createLCR(), Set::createLCR(), false, false},
        {Set::quadraphonic(), Set::quadraphonic(), false, false},
        {Set::create5point1(), Set::create5point1(), false, false},
    };
    // Selects the expected column. VST3 expects four of the nine cases: mono, stereo, and the two
    // with a switched-off bus. LV2 expects only stereo -> stereo.
    const bool vst3 = host.format() == Format::vst3;

    int accepted = 0;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        const auto what = describe(layout).toStdString();
        const bool expected = vst3 ? c.byVst3 : c.byLv2;
        // Read for each case, because an earlier accepted case has already changed the layout.
        const auto before = plugin->getBusesLayout();

        // The query and the actual set are judged separately, so each can fail on its own.
        if (plugin->checkBusesLayoutSupported(layout) != expected)
            report.fail(what + (expected ? ": refused by the check" : ": accepted by the check"));
        const bool set = plugin->setBusesLayout(layout);
        if (set != expected)
            report.fail(what + (expected ? ": refused" : ": accepted"));
        if (set)
        {
            ++accepted;
            if (plugin->getBusesLayout() != layout)
                report.fail(what + ": accepted but the layout reads " +
                            describe(plugin->getBusesLayout()).toStdString());
            plugin->prepareToPlay(rate, blockSize);
            // A disabled set has 0 channels, so the buffer takes the other side's count, e.g. 2
            // for disabled -> stereo.
            const auto out = processed(*plugin, std::max(c.input.size(), c.output.size()));
            if (const auto faults = findFaults(out); faults.any())
                report.fail(what + ": " + faults.describe().toStdString());
            plugin->releaseResources(); // a host changes layouts only while stopped
        }
        else if (plugin->getBusesLayout() != before)
        {
            report.fail(what + ": refused but the layout changed to " +
                        describe(plugin->getBusesLayout()).toStdString());
        }
    }

    // The layout read at load must be accepted again and must read back equal.
    if (!plugin->setBusesLayout(initial) || plugin->getBusesLayout() != initial)
        report.fail("the default layout " + describe(initial).toStdString() + " could not be restored");
    // The default layout must also be stereo in and stereo out.
    if (initial.getMainInputChannelSet() != Set::stereo() ||
        initial.getMainOutputChannelSet() != Set::stereo())
        report.fail("the default layout is " + describe(initial).toStdString() + ", not stereo -> stereo");

    if (vst3)
        report.note(
            "VST3: a host may switch a bus off, so the format accepts that whatever the plug-in says");
    else
        report.note("LV2: the bundle declares fixed stereo ports, so mono -> mono is refused by the format");
    // accepted counts what the plug-in actually took, which differs from the expected count when a
    // case has failed.
    report.summary(std::to_string(accepted) + " of " + std::to_string(std::size(cases)) +
                   " layouts accepted (" + (vst3 ? "mono, stereo and switched-off buses" : "stereo") +
                   "), the rest refused, the default stereo -> stereo restored");
}
