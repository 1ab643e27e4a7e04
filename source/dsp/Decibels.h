#pragma once

#include <cmath>

// 10^(dB/20), taken as 0 at or below -100 dB.
template <typename T> T decibelsToGain(T decibels) noexcept
{
    return decibels > T(-100) ? std::pow(T(10), decibels / T(20)) : T(0);
}

// Coefficient of a one-pole follower with time constant tau, updated every dt seconds.
inline double onePoleCoefficient(double dt, double tau) noexcept
{
    return 1.0 - std::exp(-dt / tau);
}
