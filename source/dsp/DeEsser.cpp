/*
 * Sets the de-esser's sibilance band-pass and high shelf for a sample rate, then, once per
 * sub-block, follows the band and full-mix RMS levels. From those levels it computes a reduction
 * and rewrites both channels' shelf sections with a cut of that size.
 */
#include "dsp/DeEsser.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double shelfHz = 5500.0;
constexpr double sibilanceHz = 6500.0;
constexpr double twoQ = 1.6;

// 20·log10 of an envelope taken in single precision, floored at -90 dB.
double envelopeDb(double envelope) noexcept
{
    const auto e = (float)envelope;
    return e > 0.0f ? std::max(-90.0f, 20.0f * std::log10(e)) : -90.0f;
}
} // namespace

DeEsser::DeEsser() noexcept
{
    setShelfCorner(44100.0);
}

void DeEsser::setShelfCorner(double sampleRate) noexcept
{
    const double w0 = cookbook::angularFrequency(shelfHz, sampleRate);
    shelfRealisable = cookbook::isRealisable(shelfHz, sampleRate);
    shelfCosW0 = std::cos(w0);
    shelfAlpha = std::sin(w0) / twoQ;
}

void DeEsser::prepare(double sampleRate) noexcept
{
    setShelfCorner(sampleRate);
    detector.setCoefficients(cookbook::bandPass(sibilanceHz, sampleRate, twoQ));
    clearFilters();
    bandEnv = 1.0e-5;
    fullEnv = 1.0e-4;
    reductionDb = 0.0;
}

void DeEsser::clearFilters() noexcept
{
    detector.clearState();
    for (auto& section : shelfSections)
        section.clearState();
}

double DeEsser::targetReductionDb(double bandDb, double fullDb, float amount) noexcept
{
    // Written as a negation so that a NaN amount also returns no reduction.
    if (!(amount > 0.001f))
        return 0.0;
    const double threshold = fullDb - 2.0;
    // With full-band at -18 dB the threshold is -20. A band at -15 dB with an amount of 1 gives 5
    // × 1.6 = 8 dB, below the 14 dB cap.
    const double x = (bandDb - threshold) * 1.6 * amount;
    return x < 0.0 ? 0.0 : std::min(14.0 * amount, x);
}

double DeEsser::update(double rmsBand, double rmsFull, double dt, float amount) noexcept
{
    bandEnv += (rmsBand - bandEnv) * onePoleCoefficient(dt, bandEnv < rmsBand ? 0.002 : 0.06);
    fullEnv += (rmsFull - fullEnv) * onePoleCoefficient(dt, fullEnv < rmsFull ? 0.05 : 0.4);

    const double target = targetReductionDb(envelopeDb(bandEnv), envelopeDb(fullEnv), amount);
    // Moves half the remaining distance on each sub-block, so a jump of 8 dB reaches 4, then 6,
    // then 7.
    reductionDb += (target - reductionDb) * 0.5;

    BiquadCoefficients coefficients;
    // When the corner cannot be realised, the coefficients stay at the identity and the shelf
    // passes the signal unchanged.
    if (shelfRealisable)
        coefficients = cookbook::highShelf(shelfCosW0, shelfAlpha, std::pow(10.0, -reductionDb / 40.0));
    for (auto& section : shelfSections)
        section.setCoefficients(coefficients);
    return reductionDb;
}
