#include "ui/SpectrumEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The tilt that band j adds: +4.5 dB per octave around 1 kHz at the band's geometric centre.
float tilt(int j)
{
    const double centre = 20.0 * std::pow(1000.0, (j + 0.5) / 240.0);
    return 4.5f * (float)std::log2(centre / 1000.0);
}

// A ring whose newest 4096 samples are signal(0..4095), oldest first, written across the wrap.
struct RingFixture
{
    explicit RingFixture(const std::function<float(int)>& signal)
    {
        ring.writeIndex.store(6000);
        ring.push(4096, signal);
    }

    AnalyzerRing ring;
};

float binSine(double bin, int i)
{
    return (float)std::sin(2.0 * pi * bin * i / 4096.0);
}

void settle(SpectrumEngine& engine, const AnalyzerRing& ring, double rate, int updates = 60)
{
    for (int n = 0; n < updates; ++n)
        engine.update(ring, rate);
}
} // namespace

TEST(SpectrumEngine, StartsSilent)
{
    SpectrumEngine engine;
    for (float band : engine.bands)
        ASSERT_EQ(band, -120.0f);
    EXPECT_EQ(engine.lowE + engine.midE + engine.highE, 0.0f);
}

// A full-scale sine at a bin centre reads 0 dB before the tilt; halfway between bins it loses the
// Hann window's 1.42 dB of scalloping.
TEST(SpectrumEngine, FullScaleSineReadsZeroDecibelsBeforeTheTilt)
{
    struct Case
    {
        double bin;
        double rate;
        float expected;
    };
    for (const auto& c : {Case{85.0, 48000.0, 0.0f}, Case{12.0, 48000.0, 0.0f}, Case{1000.0, 44100.0, 0.0f},
                          Case{85.5, 48000.0, -1.42f}})
    {
        SCOPED_TRACE(c.bin);
        RingFixture fixture([&](int i) { return binSine(c.bin, i); });
        SpectrumEngine engine;
        const double hz = c.bin * c.rate / 4096.0;
        const int j = (int)std::floor(240.0 * std::log10(hz / 20.0) / 3.0);

        // The first update covers 60 % of the way up from -120 dB.
        engine.update(fixture.ring, c.rate);
        EXPECT_NEAR(engine.bands[(size_t)j], -120.0f + 0.6f * (c.expected + tilt(j) + 120.0f), 0.05f);

        settle(engine, fixture.ring, c.rate);
        EXPECT_NEAR(engine.bands[(size_t)j] - tilt(j), c.expected, 0.03f);
        // Far from the tone the spectrum stays well down.
        const int far = j < 120 ? 230 : 10;
        EXPECT_LT(engine.bands[(size_t)far] - tilt(far), -60.0f);
    }
}

TEST(SpectrumEngine, SilenceSettlesAtTheFloorPlusTilt)
{
    RingFixture silence([](int) { return 0.0f; });
    SpectrumEngine engine;

    // Every target lies below -120 dB, so every band falls by 12 % of its distance.
    engine.update(silence.ring, 48000.0);
    for (int j : {0, 100, 239})
        EXPECT_NEAR(engine.bands[(size_t)j], -120.0f + 0.12f * (-140.0f + tilt(j) + 120.0f), 1e-3f) << j;

    settle(engine, silence.ring, 48000.0, 200);
    EXPECT_NEAR(engine.bands[0], -165.3f, 0.1f);
    EXPECT_NEAR(engine.bands[239], -120.6f, 0.1f);
    EXPECT_EQ(engine.lowE + engine.midE + engine.highE, 0.0f);
}

// Zones by band index: 0-61 feed lowE, 62-159 midE, 160-239 highE. One loud band is left in place
// and the ring is silent, so only that band is above -100 dB after the update.
TEST(SpectrumEngine, EachBandFeedsItsEnergyZone)
{
    RingFixture silence([](int) { return 0.0f; });
    struct Case
    {
        int band;
        int zone;
    };
    for (const auto& c : {Case{0, 0}, Case{61, 0}, Case{62, 1}, Case{159, 1}, Case{160, 2}, Case{239, 2}})
    {
        SCOPED_TRACE(c.band);
        SpectrumEngine engine;
        engine.bands[(size_t)c.band] = 0.0f;
        engine.update(silence.ring, 48000.0);

        const float level = std::pow(10.0f, engine.bands[(size_t)c.band] * 0.05f);
        const float energies[] = {engine.lowE, engine.midE, engine.highE};
        for (int zone = 0; zone < 3; ++zone)
            EXPECT_FLOAT_EQ(energies[zone], zone == c.zone ? 0.5f * level : 0.0f) << zone;
    }
}

TEST(SpectrumEngine, EnergyFallsByEightPercentOnceItsZoneIsQuiet)
{
    RingFixture tone([](int i) { return binSine(85.0, i); });
    RingFixture silence([](int) { return 0.0f; });
    SpectrumEngine engine;
    settle(engine, tone.ring, 48000.0);
    ASSERT_GT(engine.midE, 0.1f);

    // Falling 12 % per update, the tone's bands pass -100 dB after a dozen updates.
    settle(engine, silence.ring, 48000.0, 16);
    for (int j = 62; j < 160; ++j)
        ASSERT_LE(engine.bands[(size_t)j], -100.0f) << j;
    const float before = engine.midE;
    ASSERT_GT(before, 0.0f);
    engine.update(silence.ring, 48000.0);
    EXPECT_FLOAT_EQ(engine.midE, before * 0.92f);
}

// At 192 kHz bands 0-28 end below 46.9 Hz and read bin 1 only; band 29 reaches bin 2.
TEST(SpectrumEngine, LowestBandsClampToBinOneAtHighRates)
{
    RingFixture tone([](int i) { return binSine(2.0, i); });
    SpectrumEngine engine;
    settle(engine, tone.ring, 192000.0);
    // Bin 1 holds the Hann leakage of a tone centred on bin 2: half its amplitude.
    for (int j = 0; j <= 28; ++j)
        ASSERT_NEAR(engine.bands[(size_t)j] - tilt(j), -6.02f, 0.03f) << j;
    EXPECT_NEAR(engine.bands[29] - tilt(29), 0.0f, 0.03f);

    // At 48 kHz band 0 already reads bins 1 and 2.
    SpectrumEngine at48k;
    settle(at48k, tone.ring, 48000.0);
    EXPECT_NEAR(at48k.bands[0] - tilt(0), 0.0f, 0.03f);
}

// At 32 kHz the bands above 16 kHz read bin 2047 only, never the Nyquist bin above it. A signal
// alternating at Nyquist puts +6 dB into bin 2048 and 0 dB into its neighbour 2047.
TEST(SpectrumEngine, BandsAboveNyquistReadTheHighestBin)
{
    RingFixture nyquist([](int i) { return i % 2 == 0 ? 1.0f : -1.0f; });
    SpectrumEngine engine;
    settle(engine, nyquist.ring, 32000.0);
    for (int j = 233; j < 240; ++j)
        EXPECT_NEAR(engine.bands[(size_t)j] - tilt(j), 0.0f, 0.03f) << j;
}

TEST(SpectrumEngine, RateOfZeroOrBelowChangesNothing)
{
    RingFixture tone([](int i) { return binSine(85.0, i); });
    RingFixture other([](int i) { return binSine(600.0, i); });
    SpectrumEngine engine;
    settle(engine, tone.ring, 48000.0, 3);
    const auto bands = engine.bands;
    const float energies[] = {engine.lowE, engine.midE, engine.highE};

    for (double rate : {0.0, -48000.0, std::nan("")})
    {
        engine.update(other.ring, rate);
        EXPECT_EQ(engine.bands, bands) << rate;
        EXPECT_EQ(engine.lowE, energies[0]);
        EXPECT_EQ(engine.midE, energies[1]);
        EXPECT_EQ(engine.highE, energies[2]);
    }
}
