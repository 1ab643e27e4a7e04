#pragma once

#include <cmath>

// Samples beyond +60 dBFS, or not finite, carry no audio: the chain takes them as silence.
inline constexpr float maxInputMagnitude = 1000.0f;

inline bool isOutOfRange(float sample) noexcept
{
    return !(std::abs(sample) <= maxInputMagnitude);
}

inline float inRangeOrSilence(float sample) noexcept
{
    return isOutOfRange(sample) ? 0.0f : sample;
}
