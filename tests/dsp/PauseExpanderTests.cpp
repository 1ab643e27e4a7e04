#include "dsp/PauseExpander.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The level in dB RMS that the expander makes of a steady sine at `levelDb` RMS, once settled.
double settledLevelDb(double levelDb, const PauseExpander::Settings& settings)
{
    constexpr double rate = 48000.0;
    PauseExpander expander;
    expander.prepare(rate, settings);
    std::vector<float> samples((size_t)rate);
    const double amplitude = std::sqrt(2.0) * std::pow(10.0, levelDb / 20.0);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float)(amplitude * std::sin(2.0 * 3.141592653589793 * 1000.0 * (double)i / rate));
    float* channel = samples.data();
    expander.process(&channel, 1, (int)samples.size());
    const size_t settled = samples.size() / 2;
    double sum = 0.0;
    for (size_t i = settled; i < samples.size(); ++i)
        sum += (double)samples[i] * samples[i];
    return 10.0 * std::log10(sum / (double)(samples.size() - settled));
}
} // namespace

// Under the threshold each dB becomes `ratio` dB, down to the range; above it nothing changes.
TEST(PauseExpander, StretchesWhatLiesUnderTheThresholdWithinItsRange)
{
    const struct
    {
        double inDb;
        PauseExpander::Settings settings;
        double outDb;
    } cases[] = {
        {-20.0, {-40.0, 2.0, 20.0}, -20.0}, // the voice: above the threshold
        {-50.0, {-40.0, 2.0, 20.0}, -60.0}, // room tone 10 dB under: 20 dB under
        {-45.0, {-40.0, 3.0, 30.0}, -55.0}, // 5 dB under at 3:1: 15 dB under
        {-70.0, {-40.0, 2.0, 20.0}, -90.0}, // the range holds: 20 dB at most
    };
    for (const auto& c : cases)
        EXPECT_NEAR(settledLevelDb(c.inDb, c.settings), c.outDb, 0.3) << c.inDb << " dB in";
}
