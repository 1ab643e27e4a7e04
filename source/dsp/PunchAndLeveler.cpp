/*
 * Two gain stages for one block of the voice processor, each driven by the full-band RMS. Each
 * stage keeps its own one-pole envelope and a dB gain in members between calls. The compressor
 * turns the envelope's excess over -26 dBFS into a reduction. The leveler rides a boost or cut
 * towards -20 dBFS. Both publish their dB through relaxed atomics and return a linear gain.
 */
#include "dsp/Decibels.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

// Hard-knee compressor at -26 dBFS with ratio 1 + 3·amount; returns the linear gain.
float QuillonVoiceProcessor::updateCompressor(double rmsFull, double dt, float amount, double slope) noexcept
{
    // The envelope follows a rising RMS with time constant 0.008 and a falling one with 0.15.
    compEnv += (rmsFull - compEnv) * onePoleCoefficient(dt, rmsFull > compEnv ? 0.008 : 0.15);

    double reduction = 0.0;
    const auto envelope = (float)compEnv;
    if (amount > 0.001f && envelope > 0.0f)
    {
        const float level = 20.0f * std::log10(envelope);
        // Example: the envelope is at -16 dB and slope is 0.5, so the reduction is 10 × 0.5 = 5
        // dB.
        if (level > -90.0f && level > -26.0f)
            reduction = ((double)level + 26.0) * slope;
    }

    // The reduction is smoothed by a fixed 0.35 per call, whatever dt is.
    compDb += (reduction - compDb) * 0.35;
    compReduction.store((float)compDb, std::memory_order_relaxed);
    return decibelsToGain(-(float)compDb);
}

// Slow gain ride towards -20 dBFS RMS within ±10 dB, held in pauses; returns the linear gain.
float QuillonVoiceProcessor::updateLeveler(double rmsFull, double dt, bool on) noexcept
{
    levelEnv += (rmsFull - levelEnv) * onePoleCoefficient(dt, rmsFull > levelEnv ? 0.4 : 1.2);

    if (on)
    {
        const auto envelope = (float)levelEnv;
        if (envelope > 0.0f)
        {
            const float level = 20.0f * std::log10(envelope);
            // At -45 dB or below, levelDb is left as it is, so the gain holds through pauses.
            if (level > -90.0f && level > -45.0f)
            {
                // Example: a level of -26 dB gives +6 dB. A level of -35 dB would need +15 dB and
                // is clamped to +10.
                const double target = std::clamp(-20.0f - level, -10.0f, 10.0f);
                levelDb += (target - levelDb) * onePoleCoefficient(dt, 1.5);
            }
        }
    }
    else
    {
        // When the leveler is off, its gain relaxes back to 0 dB.
        levelDb += (0.0 - levelDb) * onePoleCoefficient(dt, 0.3);
    }

    levelerGain.store((float)levelDb, std::memory_order_relaxed);
    return decibelsToGainTrim((float)levelDb);
}
