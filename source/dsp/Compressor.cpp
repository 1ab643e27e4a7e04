/*
 * Follows the sub-block RMS with a one-pole envelope, which is faster while the RMS rises, then
 * eases the reduction 35% of the way towards its target on each call.
 */
#include "dsp/Compressor.h"
#include "dsp/Decibels.h"
#include "dsp/OnePole.h"

#include <cmath>

void Compressor::reset() noexcept
{
    envelope = 1.0e-5;
    currentDb = 0.0;
}

double Compressor::reductionDb(float levelDb, double slope) noexcept
{
    // At -16 dBFS with an amount of 1 (a slope of 0.75), this gives (−16 + 26) × 0.75 = 7.5 dB.
    return levelDb > -26.0f ? ((double)levelDb + 26.0) * slope : 0.0;
}

float Compressor::update(double rms, double dt, float amount, double slope) noexcept
{
    envelope += (rms - envelope) * onePoleCoefficient(dt, rms > envelope ? 0.008 : 0.15);

    double target = 0.0;
    const auto level = (float)envelope;
    if (amount > 0.001f && level > 0.0f)
    {
        const float levelDb = 20.0f * std::log10(level);
        if (levelDb > -90.0f)
            target = reductionDb(levelDb, slope);
    }

    currentDb += (target - currentDb) * 0.35;
    return decibelsToGain(-(float)currentDb);
}
