/*
 * Designs the four clarity sections from one amount and copies each design into both channels'
 * filters.
 */
#include "dsp/ClarityEqualiser.h"

#include <cmath>

void ClarityEqualiser::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // Any amount from 0 to 1 differs from -1 by at least 1, so the first setAmount after prepare
    // always recomputes.
    lastAmount = -1.0f;
    clearState();
}

void ClarityEqualiser::clearState() noexcept
{
    for (auto& section : eq)
        for (auto& channel : section)
            channel.clearState();
}

void ClarityEqualiser::setAmount(float newAmount) noexcept
{
    if (std::abs(newAmount - lastAmount) < 0.002f)
        return;
    lastAmount = newAmount;

    // At an amount of 1 this gives a 105 Hz low-cut, -6 dB at 300 Hz, +4.5 dB at 3.5 kHz and a
    // +3.5 dB shelf. At 0 it leaves only a 60 Hz low-cut.
    const double c = newAmount;
    const std::array<BiquadCoefficients, numSections> designs{
        cookbook::highPass(60.0 + 45.0 * c, sampleRate, 1.42),
        cookbook::peaking(300.0, sampleRate, 2.2, -6.0 * c),
        cookbook::peaking(3500.0, sampleRate, 1.8, 4.5 * c),
        cookbook::highShelf(11000.0, sampleRate, 1.42, 3.5 * c),
    };

    for (size_t s = 0; s < numSections; ++s)
        for (auto& channel : eq[s])
            channel.setCoefficients(designs[s]);
}
