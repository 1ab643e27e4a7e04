// The post chain's gain computers as tables: input level against the gain the stage asks for, at
// the knees, caps and floors.

#include "dsp/Compressor.h"
#include "dsp/DeEsser.h"
#include "dsp/Leveler.h"

#include <gtest/gtest.h>

// The table expects no reduction up to -26 dB, then a straight line whose slope the amount sets:
// at amount 1, -16 dB is 10 dB over and gives 7.5 (0.75 dB per dB); at 0.5, -6 dB is 20 over and
// gives 12 (0.6 per dB); at 0.2 the slope is 0.375.
TEST(GainComputers, CompressorReductionAboveTheKnee)
{
    struct Case
    {
        float amount, levelDb;
        double reductionDb;
    };
    const Case cases[] = {
        {1.0f, -60.0f, 0.0}, {1.0f, -26.0f, 0.0}, {1.0f, -25.0f, 0.75}, {1.0f, -16.0f, 7.5},
        {1.0f, 0.0f, 19.5},  {0.5f, -6.0f, 12.0}, {0.2f, -16.0f, 3.75}, {0.0f, 0.0f, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount << ", level " << c.levelDb);
        EXPECT_NEAR(Compressor::reductionDb(c.levelDb, Compressor::slopeFor(c.amount)), c.reductionDb, 1e-6);
    }
}

TEST(GainComputers, LevelerRidesTowardsMinusTwentyWithinTenDecibelsAndHoldsInPauses)
{
    struct Case
    {
        float levelDb;
        bool held;
        float targetDb;
    };
    // Outside pauses the target is -20 minus the level, clamped to ±10 dB: -25 gives +5, -12.5
    // gives -7.5, and -30 stops at +10; from -45 down there is no target, so the gain holds.
    const Case cases[] = {
        {-90.0f, true, 0.0f},   {-45.0f, true, 0.0f},    {-44.9f, false, 10.0f},
        {-30.0f, false, 10.0f}, {-25.0f, false, 5.0f},   {-20.0f, false, 0.0f},
        {-12.5f, false, -7.5f}, {-10.0f, false, -10.0f}, {0.0f, false, -10.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "level " << c.levelDb);
        const auto target = Leveler::targetDb(c.levelDb);
        ASSERT_EQ(!target.has_value(), c.held);
        if (target)
        {
            EXPECT_NEAR(*target, c.targetDb, 1e-5f);
        }
    }
}

TEST(GainComputers, DeEsserReducesWhenTheBandComesWithinTwoDecibelsUpToItsCap)
{
    struct Case
    {
        float amount;
        double bandDb, fullDb, reductionDb;
    };
    // Reduction starts 2 dB under the full level and rises 1.6 dB per dB, scaled by amount and
    // capped at 14: -15 is 7 dB in and gives 11.2, while -10 would give 19.2.
    const Case cases[] = {
        {1.0f, -30.0, -20.0, 0.0},  {1.0f, -22.0, -20.0, 0.0},   {1.0f, -20.0, -20.0, 3.2},
        {1.0f, -15.0, -20.0, 11.2}, {1.0f, -10.0, -20.0, 14.0},  {0.5f, -10.0, -20.0, 7.0},
        {0.5f, -20.0, -20.0, 1.6},  {0.001f, -10.0, -20.0, 0.0}, {0.0f, 0.0, -20.0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "amount " << c.amount << ", band " << c.bandDb << ", full " << c.fullDb);
        EXPECT_NEAR(DeEsser::targetReductionDb(c.bandDb, c.fullDb, c.amount), c.reductionDb, 1e-6);
    }
}
