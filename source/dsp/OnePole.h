#pragma once

#include <cmath>

// Coefficient of a one-pole follower with time constant tau, updated every dt seconds.
inline double onePoleCoefficient(double dt, double tau) noexcept
{
    return 1.0 - std::exp(-dt / tau);
}
