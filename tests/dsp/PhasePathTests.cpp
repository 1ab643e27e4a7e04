#include "dsp/PhasePath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double pointsPerFrame = 960.0;
constexpr std::size_t frames = 4000; // 80 s of 20-ms frames

// A phase that runs at 50 Hz plus a wander of `wander` Hz over a cycle of 60 s, in points of a
// 960-point period, at the start of frame k.
double trueWanderingPhase(double k, double wander)
{
    const double seconds = k * 0.02;
    return pointsPerFrame * k +
           960.0 * wander * 60.0 / (2.0 * pi) * (1.0 - std::cos(2.0 * pi * seconds / 60.0));
}

// Measured in every third frame from frame 30 on, with noise of 0.4 points.
std::vector<PhaseMeasurement> measure(double wander)
{
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 0.4);
    std::vector<PhaseMeasurement> measured;
    for (std::size_t k = 30; k < frames; k += 3)
        measured.push_back({(double)k, trueWanderingPhase((double)k, wander) + noise(rng)});
    return measured;
}
} // namespace

// The path follows the measured phase closely everywhere, before the first measurement too, and
// tells a wandering hum from a steady one.
TEST(PhasePath, FollowsTheMeasuredPhaseAndTellsWanderingFromSteady)
{
    for (const double wander : {0.0, 0.005, 0.02})
    {
        SCOPED_TRACE(wander);
        const auto measured = measure(wander);
        const auto path = fitPhasePath(measured, frames, pointsPerFrame, 300.0);
        ASSERT_EQ(path.size(), frames);
        double worst = 0.0;
        for (std::size_t k = 0; k < frames; ++k)
            worst = std::max(worst, std::abs(path[k] - trueWanderingPhase((double)k, wander)));
        EXPECT_LT(worst, 0.5);
        EXPECT_EQ(wandersFromLine(measured, path, 0.5), wander > 0.0);
    }
}

// Too few measurements to fit: the line of the frequency given, and nothing wanders.
TEST(PhasePath, KeepsToTheLineWithoutEnoughMeasurements)
{
    const std::vector<PhaseMeasurement> measured{{10.0, 9700.0}, {20.0, 19300.0}};
    const auto path = fitPhasePath(measured, 100, pointsPerFrame, 300.0);
    EXPECT_DOUBLE_EQ(path[99], 99.0 * pointsPerFrame);
    EXPECT_FALSE(wandersFromLine(measured, path, 0.5));
}
