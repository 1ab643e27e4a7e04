/*
 * Tests the factory preset table and applyFactoryPreset on a ProcessorFixture. The table must hold
 * its names in a fixed order and be one shared object. Applying an index should put every
 * parameter back to its default, set the preset's own values, and record the index and name in the
 * processor state. An index outside the table should return false and leave both the parameters
 * and the state as they were.
 */
#include "ProcessorFixture.h"
#include "editor/FactoryPresets.h"

#include <gtest/gtest.h>

TEST(FactoryPresets, TableInOrder)
{
    const char* names[] = {"Init",        "Podcast Standard", "Echoey Room", "Call Rescue",
                           "Radio Punch", "Gentle Touch",     "Max Cleanup", "Warm Voice"};
    const auto& presets = factoryPresets();
    ASSERT_EQ(presets.size(), 8u);
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_STREQ(presets[i].name, names[i]);
    // Init carries no values, so applying it leaves every parameter at its default; Gentle Touch
    // carries five.
    EXPECT_TRUE(presets[0].values.empty());
    EXPECT_EQ(presets[5].values.size(), 5u);
    // Each call must return the same table object, since callers may keep the reference.
    EXPECT_EQ(&factoryPresets(), &presets);
}

TEST(FactoryPresets, ApplyingResetsEverythingThenSetsThePresetAndRecordsIt)
{
    struct Case
    {
        int index;
        float echo, noise, clarity, deess, punch, leveler;
    };
    const Case cases[] = {
        {4, 20, 30, 60, 35, 70, 1}, // "Radio Punch"
        {0, 0, 0, 0, 0, 0, 0},      // "Init"
        {5, 20, 25, 25, 15, 20, 0}, // "Gentle Touch" turns the leveler off
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        ProcessorFixture fixture;
        // Leveler, power, out and punch start away from the preset values, so each case shows the
        // reset; out is never set by these presets and must come back to 0, and power to 1.
        fixture.set("leveler", 1.0f);
        fixture.set("power", 0.0f);
        fixture.set("out", -7.5f);
        fixture.set("punch", 99.0f);

        ASSERT_TRUE(applyFactoryPreset(*fixture.processor, c.index));
        EXPECT_FLOAT_EQ(fixture.get("echo"), c.echo);
        EXPECT_FLOAT_EQ(fixture.get("noise"), c.noise);
        EXPECT_FLOAT_EQ(fixture.get("clarity"), c.clarity);
        EXPECT_FLOAT_EQ(fixture.get("deess"), c.deess);
        EXPECT_FLOAT_EQ(fixture.get("punch"), c.punch);
        EXPECT_FLOAT_EQ(fixture.get("leveler"), c.leveler);
        EXPECT_FLOAT_EQ(fixture.get("out"), 0.0f);
        EXPECT_FLOAT_EQ(fixture.get("power"), 1.0f);

        const auto& state = fixture.processor->apvts.state;
        EXPECT_EQ((int)state["presetIdx"], c.index);
        // The recorded name is the table entry's name at that index, so index and name always
        // agree.
        EXPECT_EQ(state["presetName"].toString(), factoryPresets()[(size_t)c.index].name);
    }
}

TEST(FactoryPresets, IndexOutsideTheTableChangesNothing)
{
    ProcessorFixture fixture;
    fixture.set("echo", 12.0f);
    // -1 is below the table and 8 is one past the last of its eight entries.
    for (int index : {-1, 8, 100})
        EXPECT_FALSE(applyFactoryPreset(*fixture.processor, index));
    EXPECT_FLOAT_EQ(fixture.get("echo"), 12.0f);
    // A failed apply must not write presetIdx at all, not just leave it unchanged.
    EXPECT_FALSE(fixture.processor->apvts.state.hasProperty("presetIdx"));
}
