#pragma once

#include "dsp/Decibels.h"

#include <algorithm>
#include <cmath>

// The per-bin gain rules of the spectral cleanup for one frame. echo and noise are amounts in
// 0..1; tail is how far the frame has fallen below the recent energy (0..1).
struct SpectralGainRules
{
    SpectralGainRules(float echo, float noise, float tail) noexcept
        : noiseOn(noise > 0.001f), echoOn(echo > 0.001f), noiseFloorGain(decibelsToGain(-24.0f * noise)),
          tailGain(decibelsToGain(-18.0f * echo * tail)), echoFloorGain(decibelsToGain(-30.0f * echo)),
          overSubtraction(1.0f + 2.0f * noise), echoExponent(3.0f * echo)
    {
    }

    // 0 while the frame carries at least 60 % of the recent energy, rising towards 1 below it.
    static float tail(float frameTotal, float energyEnvelope) noexcept
    {
        return std::clamp(1.0f - frameTotal / (0.6f * energyEnvelope + 1.0e-6f), 0.0f, 1.0f);
    }

    float noiseGain(float magnitude, float floor) const noexcept
    {
        if (!noiseOn)
            return 1.0f;
        return std::max(noiseFloorGain,
                        std::min(std::max(1.0f - overSubtraction * floor / magnitude, 0.0f), 1.0f));
    }

    // How far a bin has fallen below its recent peak (0..1); the echo gain raises it to echoExponent.
    static float echoRatio(float magnitude, float peak) noexcept
    {
        return std::clamp(magnitude / peak, 0.0f, 1.0f);
    }

    // The echo gain from echoRatio(...) raised to echoExponent.
    float echoGain(float shapedRatio) const noexcept
    {
        if (!echoOn)
            return 1.0f;
        return std::max(echoFloorGain, shapedRatio * tailGain);
    }

    bool noiseOn, echoOn;
    float noiseFloorGain, tailGain, echoFloorGain, overSubtraction, echoExponent;
};
