/*
 * Rides the gain towards a level-dependent target in dB, through an envelope of the RMS that uses
 * coefficient argument 0.4 when rising and 1.2 when falling; when off, the gain eases back to 0
 * dB.
 */
#include "dsp/Leveler.h"
#include "dsp/Decibels.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

void Leveler::reset() noexcept
{
    envelope = 1.0e-4;
    currentDb = 0.0;
}

std::optional<float> Leveler::targetDb(float levelDb) noexcept
{
    if (!(levelDb > -45.0f))
        return std::nullopt;
    // For example, -25 dBFS asks for +5 dB, and -35 dBFS asks for +15, which is clamped to +10.
    return std::clamp(-20.0f - levelDb, -10.0f, 10.0f);
}

float Leveler::update(double rms, double dt, bool on) noexcept
{
    envelope += (rms - envelope) * onePoleCoefficient(dt, rms > envelope ? 0.4 : 1.2);

    if (on)
    {
        const auto level = (float)envelope;
        if (level > 0.0f)
        {
            const float levelDb = 20.0f * std::log10(level);
            // Envelopes at or below -90 dB leave the gain as it is, like the pauses do.
            if (levelDb > -90.0f)
                if (const auto target = targetDb(levelDb))
                    currentDb += ((double)*target - currentDb) * onePoleCoefficient(dt, 1.5);
        }
    }
    else
    {
        currentDb += (0.0 - currentDb) * onePoleCoefficient(dt, 0.3);
    }

    return decibelsToGainTrim((float)currentDb);
}
