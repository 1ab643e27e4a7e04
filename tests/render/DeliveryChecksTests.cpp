#include "delivery/Delivery.h"

#include <gtest/gtest.h>

// A true peak over its ceiling reads as over (never as the ceiling itself, as -1.0 over -1.0 did),
// and the advice names what held it there: the limiter's cap, a lossy encoder, or neither.
TEST(DeliveryChecks, AMissedTruePeakReadsAsOverAndNamesItsCause)
{
    struct Case
    {
        const char* what;
        double truePeakDb;
        DeliveryPasses passes;
        const char* measured;
        const char* advice;
    };
    const Case cases[] = {
        {"a hair over, lossless", -0.96, {false, false}, "-0.96 dBTP", "set the ceiling 0.1 dB lower"},
        {"a hair over, lossy", -0.96, {false, true}, "-0.96 dBTP", "the encoder adds peaks of its own"},
        {"at the limiter's cap", -0.5, {true, false}, "-0.5 dBTP", "allow more limiting (--max-limiting)"},
        {"met", -1.02, {false, true}, "-1.02 dBTP", ""},
    };
    const auto target = *namedTarget("streaming");
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        const Levels written{-1.5, -14.0, 5.0, test.truePeakDb, -20.0, -60.0};
        const auto checks = checkTarget(target, 2, written, test.passes);
        const auto& peak = checks.getReference(1);
        ASSERT_TRUE(peak.rule.startsWith("true peak"));
        EXPECT_EQ(peak.measured, test.measured);
        EXPECT_EQ(peak.met, test.advice[0] == 0);
        EXPECT_TRUE(test.advice[0] == 0 ? peak.advice.isEmpty() : peak.advice.contains(test.advice))
            << peak.advice;
    }
}
