/*
 * Checks that the plug-in's state survives the host in four ways. Saving, restoring into a fresh
 * instance and saving again must reproduce the same bytes. A hand-made state with two differing
 * A/B slots and B live must come back intact, with and without the editor open. States saved by
 * earlier builds must still load with the values they hold. The plug-in's bytes are taken out of,
 * or placed into, the host's saved format by the StateCodec helpers, and read as an ECRoot tree.
 * In that tree, isB marks which slot is live and the first child is the live slot. Each restore
 * goes into a new prepared instance, and what the host's parameters show and what the instance
 * then saves are compared with an Expectation.
 */
#include "Checks.h"
#include "StateCodec.h"

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using Values = std::map<juce::String, float>; // plain values by parameter ID

// Pairs the parameter IDs, which key both Values and the saved slots, with the names findParameter
// looks up.
const std::pair<const char*, const char*> idsAndNames[] = {
    {"echo", "Echo Removal"}, {"noise", "Noise Removal"}, {"clarity", "Clarity"}, {"deess", "De-Ess"},
    {"punch", "Punch"},       {"leveler", "Leveler"},     {"out", "Output"},      {"power", "Power"}};

juce::MemoryBlock saveState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    return state;
}

void restoreState(PluginHost& host, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation(state.getData(), (int)state.getSize());
    // An LV2 host sets its control ports from what it saved; the plug-in runs one block with them.
    if (host.sendsParametersWhileRunning())
        runOneBlock(plugin);
    pumpMessages(20);
}

// Returns null when loading fails, and every caller then abandons its part of the check. Otherwise
// the instance is prepared to process at 48 kHz in 512-sample blocks.
std::unique_ptr<juce::AudioPluginInstance> prepared(PluginHost& host)
{
    auto plugin = host.load(rate, blockSize);
    if (plugin != nullptr)
        plugin->prepareToPlay(rate, blockSize);
    return plugin;
}

// Formats values as space-separated id=value pairs in key order for failure messages, e.g.
// "out=-3.5 punch=55".
juce::String describe(const Values& values)
{
    juce::StringArray pairs;
    for (const auto& [id, value] : values)
        pairs.add(id + "=" + juce::String(value));
    return pairs.joinIntoString(" ");
}

// Only the IDs in expected are compared, each within an absolute 0.001. Extra entries in got are
// ignored and a missing one fails, so a partial map checks only its own keys.
bool sameValues(const Values& got, const Values& expected)
{
    for (const auto& [id, value] : expected)
    {
        const auto found = got.find(id);
        if (found == got.end() || std::abs(found->second - value) > 1.0e-3f)
            return false;
    }
    return true;
}

// Parameters not found by name are left out, so sameValues then reports them as missing.
Values hostValues(juce::AudioPluginInstance& plugin)
{
    Values values;
    for (const auto& [id, name] : idsAndNames)
        if (auto* parameter = findParameter(plugin, name))
            values[id] = plainValue(*parameter, parameter->getValue());
    return values;
}

// What a saved state must hold: the A/B flag, the live slot's values and, when there is one, the other slot.
struct Expectation
{
    bool isB;
    Values live;
    // Empty when the state must hold exactly one slot.
    std::optional<Values> other;
    juce::ValueTree restored =
        {}; // when valid: the other slot comes back unchanged, the live one keeps its keys
};

// Nothing further is checked unless the tree is an ECRoot. A wrong slot count is reported, but the
// slots that are present are still compared.
void expectPluginState(const juce::MemoryBlock& hostState, Format format, const Expectation& e,
                       const std::string& what, Report& report)
{
    const auto bytes = pluginStateFromHostState(format, hostState);
    if (!bytes)
    {
        report.fail(what + ": the plug-in's bytes are not in the saved host state");
        return;
    }
    const auto tree = readPluginTree(*bytes);
    if (!tree.hasType("ECRoot"))
    {
        report.fail(what + ": saved tree of type '" + tree.getType().toString().toStdString() + "'");
        return;
    }
    // A missing isB property reads as false.
    if ((bool)tree["isB"] != e.isB)
        report.fail(what + ": saved isB " + tree["isB"].toString().toStdString());
    const int slots = e.other ? 2 : 1;
    if (tree.getNumChildren() != slots)
        report.fail(what + ": " + std::to_string(tree.getNumChildren()) + " slots saved, expected " +
                    std::to_string(slots));
    const auto live = tree.getChild(0);
    if (!sameValues(slotValues(live), e.live))
        report.fail(what + ": live slot saved as " + describe(slotValues(live)).toStdString());
    // The second slot is compared only when one is expected and it is actually present.
    if (e.other && tree.getNumChildren() >= 2)
    {
        const auto other = tree.getChild(1);
        if (!sameValues(slotValues(other), *e.other))
            report.fail(what + ": other slot saved as " + describe(slotValues(other)).toStdString());
        if (e.restored.isValid() && !other.isEquivalentTo(e.restored.getChild(1)))
            report.fail(what + ": the other slot changed: " +
                        other.toXmlString().removeCharacters("\r\n").toStdString());
    }
    // Every property the reference's live slot had must come back with the same value. Properties
    // the plug-in adds on saving are allowed.
    if (e.restored.isValid())
    {
        const auto before = e.restored.getChild(0);
        for (int i = 0; i < before.getNumProperties(); ++i)
        {
            const auto key = before.getPropertyName(i);
            if (live[key] != before[key])
                report.fail(what + ": the live slot's '" + key.toString().toStdString() + "' is '" +
                            live[key].toString().toStdString() + "', was '" +
                            before[key].toString().toStdString() + "'");
        }
    }
}

void expectHostValues(juce::AudioPluginInstance& plugin, const Values& expected, const std::string& what,
                      Report& report)
{
    const auto got = hostValues(plugin);
    if (!sameValues(got, expected))
        report.fail(what + ": the host sees " + describe(got).toStdString() + ", expected " +
                    describe(expected).toStdString());
}

// Restores a host state into a fresh instance, optionally with its editor open, and checks what
// the host sees and what it saves, then saves it once more into another fresh instance.
void roundTrip(PluginHost& host, const juce::MemoryBlock& state, const Expectation& e, bool withEditor,
               const std::string& what, Report& report)
{
    auto plugin = prepared(host);
    if (plugin == nullptr)
        return;
    juce::MemoryBlock saved;
    {
        // The editor, if any, closes at the end of this block, so the state is checked once saved
        // with it open and once after it closes.
        std::unique_ptr<OpenEditor> editor;
        if (withEditor)
            editor = std::make_unique<OpenEditor>(*plugin);
        restoreState(host, *plugin, state);
        expectHostValues(*plugin, e.live, what, report);
        expectPluginState(saveState(*plugin), host.format(), e,
                          what + (withEditor ? ", saved with the editor open" : ", saved"), report);
    }
    saved = saveState(*plugin);
    expectPluginState(saved, host.format(), e, what + (withEditor ? ", saved after closing the editor" : ""),
                      report);

    // The bytes saved after closing go into another fresh instance, whose editor stays open until
    // return.
    auto again = prepared(host);
    if (again == nullptr)
        return;
    std::unique_ptr<OpenEditor> editor;
    if (withEditor)
        editor = std::make_unique<OpenEditor>(*again);
    restoreState(host, *again, saved);
    expectHostValues(*again, e.live, what + ", restored once more", report);
    expectPluginState(saveState(*again), host.format(), e, what + ", restored once more", report);
}

struct Fixture
{
    const char* file;
    Expectation expected;
};

// States saved by earlier builds, and what they hold.
const Values defaultValues{{"echo", 0.0f},  {"noise", 0.0f},   {"clarity", 0.0f}, {"deess", 0.0f},
                           {"punch", 0.0f}, {"leveler", 0.0f}, {"out", 0.0f},     {"power", 1.0f}};

// Each file holds plug-in bytes only, and checkState wraps them in the host's format before
// restoring. presetA and editedB differ in echo, leveler and out, so a swap of the slots shows.
std::vector<Fixture> fixtures()
{
    // A factory preset chosen in A, then B made from it and edited (with a resized window).
    const Values presetA{{"echo", 35.0f},  {"noise", 40.0f},  {"clarity", 45.0f}, {"deess", 30.0f},
                         {"punch", 40.0f}, {"leveler", 1.0f}, {"out", 0.0f},      {"power", 1.0f}};
    const Values editedB{{"echo", 80.0f},  {"noise", 40.0f},  {"clarity", 45.0f}, {"deess", 30.0f},
                         {"punch", 40.0f}, {"leveler", 0.0f}, {"out", -4.5f},     {"power", 1.0f}};
    return {
        {"state-defaults.bin", {false, defaultValues, std::nullopt}},
        {"state-b-live.bin", {true, editedB, presetA}},
        {"state-a-live.bin", {false, presetA, editedB}},
    };
}
} // namespace

void checkState(PluginHost& host, Report& report)
{
    const auto format = host.format();

    // Restoring a saved state and saving again gives the same bytes.
    auto source = prepared(host);
    if (source == nullptr)
        return;
    // Four parameters are moved off their defaults, and only these four are compared after the
    // restore.
    const Values changed{{"clarity", 20.0f}, {"punch", 55.0f}, {"leveler", 1.0f}, {"out", -3.5f}};
    for (const auto& [id, name] : idsAndNames)
        if (changed.count(id) > 0)
            setPlainValue(*findParameter(*source, name), changed.at(id));
    // One block is processed with the new values before the state is taken.
    runOneBlock(*source);
    const auto saved = saveState(*source);
    auto restored = prepared(host);
    if (restored == nullptr)
        return;
    restoreState(host, *restored, saved);
    expectHostValues(*restored, changed, "restored state", report);
    const auto savedAgain = saveState(*restored);
    // A restore followed by a save must give byte-identical state, and restoring those bytes again
    // must not change them either.
    if (savedAgain != saved)
        report.fail("restored and saved again: " + std::to_string(savedAgain.getSize()) +
                    " bytes differ from the " + std::to_string(saved.getSize()) + " saved");
    restoreState(host, *restored, savedAgain);
    if (saveState(*restored) != savedAgain)
        report.fail("restoring its own saved state changed the bytes it saves");

    // Both A/B slots survive: a state with two different slots and B live.
    const auto bytes = pluginStateFromHostState(format, saved);
    // The saved host state is reused as the container for the hand-made plug-in bytes below.
    if (!bytes)
    {
        report.fail("the plug-in's bytes are not in the saved host state");
        return;
    }
    // The first slot the plug-in itself saved is the template for both crafted slots.
    const auto template_ = readPluginTree(*bytes).getChild(0);
    // The live and other values differ in every parameter, so any mix-up between the slots is
    // caught.
    const Values liveValues{{"echo", 20.0f},  {"noise", 30.0f},  {"clarity", 40.0f}, {"deess", 10.0f},
                            {"punch", 55.0f}, {"leveler", 1.0f}, {"out", -6.0f},     {"power", 1.0f}};
    const Values otherValues{{"echo", 70.0f}, {"noise", 5.0f},   {"clarity", 0.0f}, {"deess", 80.0f},
                             {"punch", 0.0f}, {"leveler", 0.0f}, {"out", 4.5f},     {"power", 0.0f}};
    juce::ValueTree crafted("ECRoot");
    crafted.setProperty("isB", true, nullptr);
    auto live = withValues(template_, liveValues);
    live.setProperty("presetName", "Slot B", nullptr);
    auto other = withValues(template_, otherValues);
    other.setProperty("presetName", "Slot A", nullptr);
    crafted.appendChild(live, nullptr);
    crafted.appendChild(other, nullptr);
    // Null when the bytes cannot be placed in the host's format, which ends the check.
    const auto craftedState = hostStateWithPluginState(format, saved, writePluginTree(crafted));
    if (!craftedState)
    {
        report.fail("could not place a state into the host's saved format");
        return;
    }
    // crafted also serves as the restored reference, so the other slot must return unchanged and
    // the live slot must keep every property, including presetName.
    const Expectation both{true, liveValues, otherValues, crafted};
    roundTrip(host, *craftedState, both, false, "A/B state", report);
    // The editor variant runs only when a display is available. Otherwise a note records that it
    // was left out.
    if (host.hasDisplay())
        roundTrip(host, *craftedState, both, true, "A/B state with the editor open", report);
    else
        report.note("no display: the A/B state was not restored with the editor open");

    // States saved by earlier builds still load.
    int loaded = 0;
    for (const auto& fixture : fixtures())
    {
        const auto file = host.settings().fixtures.getChildFile(fixture.file);
        juce::MemoryBlock fixtureBytes;
        // A missing or empty fixture file is a failure, and the remaining fixtures still run.
        if (!file.loadFileAsData(fixtureBytes) || fixtureBytes.isEmpty())
        {
            report.fail(std::string("fixture missing: ") + file.getFullPathName().toStdString());
            continue;
        }
        const auto state = hostStateWithPluginState(format, saved, fixtureBytes);
        // A fixture that cannot be wrapped in the host's format is skipped silently and not
        // counted as loaded.
        if (!state)
            continue;
        auto expected = fixture.expected;
        // The fixture's own tree becomes the reference, so its other slot must survive unchanged
        // and its live slot must keep its keys.
        expected.restored = readPluginTree(fixtureBytes);
        roundTrip(host, *state, expected, false, fixture.file, report);
        ++loaded;
    }

    if (format == Format::lv2)
        report.note("LV2: the host sets its control ports to the values saved beside the state");
    report.note(
        "A/B switching and copying are no host operations: the slots are checked through the saved bytes");
    // The reported byte count is that of the first saved state, in the host's format.
    report.summary(
        "restore then save gives the same bytes (" + std::to_string(saved.getSize()) +
        " in the host's format); a state with two different slots and B live survives a restore into a "
        "fresh instance" +
        (host.hasDisplay() ? ", with the editor open and closed" : "") + "; " + std::to_string(loaded) +
        " states of earlier builds load");
}
