/*
 * Exercises how the processor saves and restores its A/B state: saveState and restore wrap
 * getStateInformation and setStateInformation, and streamOf serialises a bare ValueTree so tests
 * can feed hand-built roots. The saved root is an ECRoot that carries an isB flag and the live
 * QuillonVoice tree as its first child. Once a second slot exists, that slot is the root's second
 * child. The tests pin the round trip, the toggle and copy rules, what partial trees change, and
 * that malformed input leaves the saved bytes untouched.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
juce::MemoryBlock saveState(QuillonVoiceProcessor& p)
{
    // Starts from an empty block each time, so the result holds only the state; appending to
    // existing bytes is tested separately.
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

void restore(QuillonVoiceProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), (int)block.getSize());
}

juce::MemoryBlock streamOf(const juce::ValueTree& tree)
{
    // Writes the tree in the framework's binary form with nothing around it, as if a host handed
    // over exactly these bytes.
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream(block, false);
    tree.writeToStream(stream);
    return block;
}

float value(QuillonVoiceProcessor& p, const char* id)
{
    // Reads the raw value in the parameter's own units: deess set to normalised 0.42 reads back as
    // about 42.
    return p.apvts.getRawParameterValue(id)->load();
}
} // namespace

TEST(State, SavedStateHoldsTheFlagTheLiveTreeAndTheOtherSlot)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    fixture.set("echo", 40.0f);

    auto tree = juce::ValueTree::readFromData(saveState(p).getData(), saveState(p).getSize());
    EXPECT_TRUE(tree.hasType("ECRoot"));
    // A processor that was never toggled saves isB as false and holds only the live tree.
    EXPECT_FALSE((bool)tree.getProperty("isB"));
    ASSERT_EQ(tree.getNumChildren(), 1);
    EXPECT_TRUE(tree.getChild(0).hasType("QuillonVoice"));
    EXPECT_EQ((float)tree.getChild(0).getChildWithProperty("id", "echo").getProperty("value"), 40.0f);

    // Copying creates the other slot, which the saved root then carries as a second child.
    p.copyToOtherSlot();
    tree = juce::ValueTree::readFromData(saveState(p).getData(), saveState(p).getSize());
    EXPECT_EQ(tree.getNumChildren(), 2);

    // Restoring and saving again gives the same bytes.
    QuillonVoiceProcessor second;
    restore(second, saveState(p));
    // Byte equality shows that restore rebuilds both slots and the flag exactly as they were
    // saved.
    EXPECT_EQ(saveState(second), saveState(p));
}

TEST(State, AppendsToADestinationThatHoldsBytes)
{
    QuillonVoiceProcessor p;
    juce::MemoryBlock block("abc", 3);
    // getStateInformation appends after the three bytes already in the block rather than replacing
    // them.
    p.getStateInformation(block);
    const auto plain = saveState(p);
    ASSERT_EQ(block.getSize(), 3 + plain.getSize());
    EXPECT_EQ(std::memcmp(block.getData(), "abc", 3), 0);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(block.getData()) + 3, plain.getData(), plain.getSize()),
              0);
}

TEST(State, ToggleChangeSaveRestoreAndToggleBack)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    fixture.set("noise", 25.0f);
    p.apvts.state.setProperty("presetName", "Slot A", nullptr);

    p.toggleAB(); // first toggle: both slots hold A, B is live
    EXPECT_TRUE(p.isB.load());
    EXPECT_EQ(value(p, "noise"), 25.0f);
    fixture.set("noise", 70.0f);
    p.apvts.state.setProperty("presetName", "Slot B", nullptr);

    QuillonVoiceProcessor restored;
    // The saved state has B live with noise 70 and A's noise 25 in the other slot, so restore
    // brings back both, each with its own preset name.
    restore(restored, saveState(p));
    EXPECT_TRUE(restored.isB.load());
    EXPECT_EQ(value(restored, "noise"), 70.0f);
    EXPECT_EQ(restored.apvts.state["presetName"].toString(), "Slot B");

    restored.toggleAB();
    EXPECT_FALSE(restored.isB.load());
    EXPECT_EQ(value(restored, "noise"), 25.0f);
    EXPECT_EQ(restored.apvts.state["presetName"].toString(), "Slot A");

    // A second toggle returns to B's 70, so the restored slots swap in both directions.
    restored.toggleAB();
    EXPECT_EQ(value(restored, "noise"), 70.0f);
}

TEST(State, CopyThenToggleKeepsSettingsAndFlipsTheFlag)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    fixture.set("clarity", 33.0f);
    p.copyToOtherSlot();
    EXPECT_FALSE(p.isB.load());
    fixture.set("clarity", 50.0f);
    // Copying never switches slots; this second copy overwrites the first, so the toggle lands on
    // 50, not 33, and only the flag flips.
    p.copyToOtherSlot();
    p.toggleAB();
    EXPECT_TRUE(p.isB.load());
    EXPECT_EQ(value(p, "clarity"), 50.0f);
}

TEST(State, RestoringWithoutASecondSlotDropsTheOldOne)
{
    QuillonVoiceProcessor source;
    const auto oneSlot = saveState(source);

    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    fixture.set("punch", 10.0f);
    p.toggleAB();
    fixture.set("punch", 90.0f);
    ASSERT_TRUE(p.otherSlot.isValid());

    // The one-slot state from a fresh processor drops the other slot and clears isB.
    restore(p, oneSlot);
    EXPECT_FALSE(p.otherSlot.isValid());
    EXPECT_FALSE(p.isB.load());
    fixture.set("punch", 60.0f);
    // With no other slot, toggling keeps the live values (punch stays 60) and only sets isB, as
    // the first toggle does.
    p.toggleAB();
    EXPECT_EQ(value(p, "punch"), 60.0f);
    EXPECT_TRUE(p.isB.load());
}

TEST(State, BareLiveTreeChangesOnlyTheParameters)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    p.toggleAB();
    const auto other = p.otherSlot.createCopy();

    QuillonVoiceProcessor source;
    source.apvts.getParameter("deess")->setValueNotifyingHost(0.42f);
    // copyState gives the bare live tree without the ECRoot wrapper; it updates parameters but
    // leaves isB and the other slot alone.
    restore(p, streamOf(source.apvts.copyState()));

    EXPECT_NEAR(value(p, "deess"), 42.0f, 1e-4f);
    EXPECT_TRUE(p.isB.load());
    EXPECT_TRUE(p.otherSlot.isEquivalentTo(other));
}

TEST(State, RootWithoutChildrenKeepsParametersAndClearsTheOtherSlot)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    fixture.set("echo", 12.0f);
    p.copyToOtherSlot();

    juce::ValueTree root("ECRoot");
    root.setProperty("isB", true, nullptr);
    // A root with isB but no children keeps every parameter, drops the other slot and still takes
    // the flag.
    restore(p, streamOf(root));
    EXPECT_EQ(value(p, "echo"), 12.0f);
    EXPECT_FALSE(p.otherSlot.isValid());
    EXPECT_TRUE(p.isB.load());

    // Without the isB property, the flag reads back as false.
    restore(p, streamOf(juce::ValueTree("ECRoot")));
    EXPECT_FALSE(p.isB.load());
}

// Damaged bytes are refused quickly and leave the state exactly as it was.
TEST(State, MalformedBytesAreIgnored)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    fixture.set("echo", 61.0f);
    p.toggleAB();
    fixture.set("echo", 17.0f);
    const auto before = saveState(p);

    std::vector<juce::MemoryBlock> inputs;
    inputs.emplace_back();
    // Every strict prefix of a valid state, from one byte to one short of the whole, tests
    // truncation at each point; the empty block goes first.
    for (size_t length = 1; length < before.getSize(); ++length)
        inputs.emplace_back(before.getData(), length);

    const auto withBytes = [](std::initializer_list<int> bytes)
    {
        juce::MemoryBlock block;
        for (int b : bytes)
            block.append(&b, 1);
        return block;
    };
    // "ECRoot", no properties, then a child count of 2^31 - 1.
    inputs.push_back(withBytes({'E', 'C', 'R', 'o', 'o', 't', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f}));
    // One property whose binary value claims 2 GB.
    inputs.push_back(
        withBytes({'E', 'C', 'R', 'o', 'o', 't', 0, 1, 'x', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8, 0}));
    // One property holding an array that claims 2^31 - 1 elements.
    inputs.push_back(
        withBytes({'E', 'C', 'R', 'o', 'o', 't', 0, 1, 'x', 0, 1, 7, 7, 4, 0xff, 0xff, 0xff, 0x7f}));
    // A count encoded in more than four bytes, and a negative property count.
    inputs.push_back(withBytes({'Q', 0, 5, 1, 1, 1, 1, 1, 0}));
    inputs.push_back(withBytes({'E', 'C', 'R', 'o', 'o', 't', 0, 0x81, 1, 0}));
    // Invalid or non-canonical UTF-8 in a type name: a broken sequence, an overlong '2' and a
    // surrogate (the framework would write such names back with other lengths).
    inputs.push_back(withBytes({'E', 0xc3, 0x28, 0, 0, 0}));
    inputs.push_back(withBytes({'E', 'C', 0xc0, 0xb2, 0, 0, 0}));
    inputs.push_back(withBytes({'E', 0xed, 0xa0, 0x80, 0, 0, 0}));

    // Trees nested 100000 deep.
    juce::MemoryBlock deep;
    for (int i = 0; i < 100000; ++i)
        deep.append("ECRoot\0\0\1\1", 10);
    deep.append("ECRoot\0\0\0", 9);
    inputs.push_back(deep);

    // A fixed seed makes the 200 noise blocks, each 0 to 4095 bytes long, the same on every run.
    std::mt19937 random(1234);
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock noise((size_t)(random() % 4096));
        for (size_t k = 0; k < noise.getSize(); ++k)
            noise[k] = (char)random();
        inputs.push_back(noise);
    }

    // A tree of another type is well formed but not ours.
    inputs.push_back(streamOf(juce::ValueTree("SomethingElse")));

    for (const auto& input : inputs)
    {
        p.setStateInformation(input.getData(), (int)input.getSize());
        // Comparing the whole saved state shows that a refused input changed neither slot, nor the
        // flag, nor any parameter.
        ASSERT_EQ(saveState(p), before) << "input of " << input.getSize() << " bytes";
    }
    // A null pointer with zero size is refused in the same way.
    p.setStateInformation(nullptr, 0);
    EXPECT_EQ(saveState(p), before);
}

TEST(State, TextInAnyScriptSurvivesARoundTrip)
{
    QuillonVoiceProcessor source;
    // Building the name from UTF-8 escapes keeps its bytes independent of how the source file is
    // encoded.
    const auto name = juce::String::fromUTF8("Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9d\x84\x9e \xe4\xb8\xad");
    source.apvts.state.setProperty("presetName", name, nullptr);
    QuillonVoiceProcessor restored;
    restore(restored, saveState(source));
    EXPECT_EQ(restored.apvts.state["presetName"].toString(), name);
    // Equal re-saved bytes show that the text is written back in the same encoding it was read in.
    EXPECT_EQ(saveState(restored), saveState(source));
}
