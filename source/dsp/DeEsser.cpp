#include "dsp/Decibels.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// 20·log10 of an envelope taken in single precision, floored at -90 dB.
double envelopeDb(double envelope) noexcept
{
    const auto e = (float)envelope;
    return e > 0.0f ? std::max(-90.0f, 20.0f * std::log10(e)) : -90.0f;
}
} // namespace

// Turns down the 5.5 kHz shelf when the 6.5 kHz band comes within 2 dB of the full-band level.
void QuillonVoiceProcessor::updateDeEsser(double rmsBand, double rmsFull, double dt, float amount,
                                          const ShelfConstants& shelf) noexcept
{
    bandEnv += (rmsBand - bandEnv) * onePoleCoefficient(dt, bandEnv < rmsBand ? 0.002 : 0.06);
    fullEnv += (rmsFull - fullEnv) * onePoleCoefficient(dt, fullEnv < rmsFull ? 0.05 : 0.4);

    double target = 0.0;
    if (amount > 0.001f)
    {
        const double bandDb = envelopeDb(bandEnv);
        const double fullDb = envelopeDb(fullEnv) - 2.0;
        const double x = (bandDb - fullDb) * 1.6 * amount;
        target = x < 0.0 ? 0.0 : std::min(14.0 * amount, x);
    }

    deEssDb += (target - deEssDb) * 0.5;
    deEssReduction.store((float)deEssDb, std::memory_order_relaxed);

    BiquadCoefficients coefficients;
    if (shelf.realisable)
        coefficients = cookbook::highShelf(shelf.cosW0, shelf.alpha, std::pow(10.0, -deEssDb / 40.0));
    for (auto& section : deEssShelf)
        section.setCoefficients(coefficients);
}
