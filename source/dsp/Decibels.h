#pragma once

#include <cmath>

// 10^(dB/20), taken as 0 at or below -100 dB.
template <typename T> T decibelsToGain(T decibels) noexcept
{
    return decibels > T(-100) ? std::pow(T(10), decibels / T(20)) : T(0);
}

// 10^(0.05·dB) in single precision, taken as 0 at or below -100 dB: the form of the output trim
// and the leveler.
inline float decibelsToGainTrim(float decibels) noexcept
{
    return decibels > -100.0f ? std::pow(10.0f, 0.05f * decibels) : 0.0f;
}
