/*
 * Stresses the plug-in from three threads at once for three seconds. An audio thread processes
 * blocks, a second thread moves parameters at random, and the calling thread restores and saves
 * states and opens the editor. The restored states are built from the plug-in's own saved state
 * through the state codec: two A/B toggles, a slot copy and a single slot. All three threads share
 * the plug-in and a set of atomic counters. The stop flag ends both worker threads, which are
 * joined before the plug-in's resources are released. Faulty output, an audio thread that
 * processed nothing, or an empty saved state fails the report.
 */
#include "Checks.h"
#include "StateCodec.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr auto runFor = std::chrono::seconds(3);

// Host states for the message thread to restore in turn: A/B toggles, a slot copy, a single slot.
std::vector<juce::MemoryBlock> slotStates(Format format, const juce::MemoryBlock& saved)
{
    // If the plug-in's bytes cannot be found in the host state, no state is built and the caller
    // sees fewer than four.
    const auto bytes = pluginStateFromHostState(format, saved);
    if (!bytes)
        return {};
    // The first slot of the saved tree is the template, so every built slot keeps the plug-in's
    // full parameter set.
    const auto template_ = readPluginTree(*bytes).getChild(0);
    const auto a =
        withValues(template_, {{"echo", 60.0f}, {"punch", 80.0f}, {"out", -12.0f}, {"leveler", 1.0f}});
    const auto b = withValues(template_, {{"noise", 90.0f}, {"deess", 70.0f}, {"out", 12.0f}});

    // Each slot is appended as a copy, which lets one slot appear twice in a tree, as in {b, b}.
    auto root = [](bool isB, std::initializer_list<juce::ValueTree> slots)
    {
        juce::ValueTree tree("ECRoot");
        tree.setProperty("isB", isB, nullptr);
        for (const auto& slot : slots)
            tree.appendChild(slot.createCopy(), nullptr);
        return tree;
    };
    std::vector<juce::MemoryBlock> states;
    // The four trees are: A live with B, B live with A after a toggle, B copied over A, and A
    // alone. A tree that cannot be written back into a host state is dropped.
    for (const auto& tree : {root(false, {a, b}), root(true, {b, a}), root(true, {b, b}), root(false, {a})})
        if (auto state = hostStateWithPluginState(format, saved, writePluginTree(tree)))
            states.push_back(*state);
    return states;
}
} // namespace

void checkThreads(PluginHost& host, Report& report)
{
    auto plugin = host.load(rate, blockSize);
    if (plugin == nullptr)
        return;
    // prepareToPlay comes before the first save and before any of the audio thread's processBlock
    // calls.
    plugin->prepareToPlay(rate, blockSize);
    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);
    const auto states = slotStates(host.format(), saved);
    // All four states are needed, because the restore loop cycles through them round by round.
    if (states.size() != 4)
    {
        report.fail("could not build the A/B states");
        return;
    }

    std::atomic<bool> stop{false};
    std::atomic<long> audioBlocks{0};
    std::atomic<long> parameterMoves{0};
    std::atomic<int> faultyBlocks{0};

    std::thread audio(
        [&]
        {
            // The test signal lasts 64 blocks and is replayed in a loop. Block n starts at (n %
            // 64) × 256, so block 65 starts at sample 256.
            const auto signal = makeTestSignal(2, 64 * blockSize, rate, 9);
            juce::AudioBuffer<float> block(2, blockSize);
            juce::MidiBuffer midi;
            for (long n = 0; !stop.load(); ++n)
            {
                const int start = (int)(n % 64) * blockSize;
                for (int channel = 0; channel < 2; ++channel)
                    block.copyFrom(channel, 0, signal, channel, start, blockSize);
                // processBlock runs at the same time as the message thread's restores and saves
                // and the mover's setValue calls; that overlap is what this check provokes.
                plugin->processBlock(block, midi);
                // A block counts once as faulty, however many of its samples are bad.
                if (findFaults(block).any())
                    ++faultyBlocks;
                ++audioBlocks;
            }
        });

    std::thread mover(
        [&]
        {
            // Power and the host's bypass stay on and off, so that the whole chain keeps running.
            juce::Random random(17);
            auto parameters = ownParameters(*plugin);
            parameters.erase(
                std::remove(parameters.begin(), parameters.end(), findParameter(*plugin, "Power")),
                parameters.end());
            while (!stop.load())
            {
                // A random parameter gets a random value between 0 and 1. The 200 µs pause caps
                // this at about 5000 moves a second.
                parameters[(size_t)random.nextInt((int)parameters.size())]->setValue(random.nextFloat());
                ++parameterMoves;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    // The message thread: saves, restores, and opens and closes the editor, in turn.
    int restores = 0, saves = 0, editors = 0;
    const auto until = std::chrono::steady_clock::now() + runFor;
    // The loop runs for three seconds of wall time, however many rounds fit into it.
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round)
    {
        setStep("restoring a state");
        // Round r restores state r % 4, so the four states come back in turn.
        const auto& state = states[(size_t)round % states.size()];
        plugin->setStateInformation(state.getData(), (int)state.getSize());
        ++restores;

        setStep("saving the state");
        juce::MemoryBlock current;
        plugin->getStateInformation(current);
        ++saves;
        // Each round whose save returns no bytes adds its own failure to the report.
        if (current.isEmpty())
            report.fail("an empty state was saved while running");

        // The editor is opened only on every third round and only when there is a display; the
        // OpenEditor object covers a single open and close within this block.
        if (host.hasDisplay() && round % 3 == 0)
        {
            setStep("opening and closing the editor");
            OpenEditor editor(*plugin);
            editors += editor.isOpen() ? 1 : 0;
        }
        setStep("running the message loop");
        pumpMessages(10);
    }

    setStep("stopping the audio and parameter threads");
    // Both workers poll stop, so each finishes its current block or move and then exits. Joining
    // them before releaseResources keeps processBlock from running on a released plug-in.
    stop.store(true);
    audio.join();
    mover.join();
    plugin->releaseResources();
    setStep("finished");

    if (faultyBlocks.load() > 0)
        report.fail(std::to_string(faultyBlocks.load()) +
                    " audio blocks with non-finite or subnormal output");
    if (audioBlocks.load() == 0)
        report.fail("the audio thread processed no block");

    report.note("A/B toggles and slot copies arrive as state restores: they are no host operations");
    if (!host.hasDisplay())
        report.note("no display: the editor was not opened");
    report.summary(
        std::to_string(audioBlocks.load()) + " audio blocks while another thread moved parameters " +
        std::to_string(parameterMoves.load()) + " times and the message thread restored " +
        std::to_string(restores) + " A/B states and saved " + std::to_string(saves) +
        (host.hasDisplay() ? ", opening and closing the editor " + std::to_string(editors) + " times" : "") +
        "; no crash, no hang");
}
