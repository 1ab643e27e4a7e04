/*
 * Turns a corner frequency, twoQ and gain into second-order coefficients after the cookbook
 * formulas, divided through by a0 so that Biquad can use them as they come. Each design first
 * tests the corner against 0.45 times the sample rate. A high-pass, peak or shelf that fails the
 * test comes back as the default coefficients (the identity), but a failing band-pass comes back
 * as all zeros. The shelf is split into two overloads, so a caller that keeps cos(w0) and alpha
 * for a fixed corner can recompute it for a new gain alone.
 */
#include "dsp/Biquad.h"

#include <cmath>

namespace cookbook
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}
} // namespace

bool isRealisable(double f0, double sampleRate) noexcept
{
    // At 48 kHz the limit is 21600 Hz, and at 44.1 kHz it is 19845 Hz, so an 11 kHz shelf passes
    // at either rate.
    return f0 < 0.45 * sampleRate;
}

double angularFrequency(double f0, double sampleRate) noexcept
{
    return twoPi * f0 / sampleRate;
}

BiquadCoefficients highPass(double f0, double sampleRate, double twoQ) noexcept
{
    if (!isRealisable(f0, sampleRate))
        return {};
    const double w0 = angularFrequency(f0, sampleRate);
    const double cosW0 = std::cos(w0);
    const double alpha = std::sin(w0) / twoQ;
    return normalised((1.0 + cosW0) / 2.0, -(1.0 + cosW0), (1.0 + cosW0) / 2.0, 1.0 + alpha, -2.0 * cosW0,
                      1.0 - alpha);
}

BiquadCoefficients peaking(double f0, double sampleRate, double twoQ, double gainDb) noexcept
{
    if (!isRealisable(f0, sampleRate))
        return {};
    const double w0 = angularFrequency(f0, sampleRate);
    const double cosW0 = std::cos(w0);
    const double alpha = std::sin(w0) / twoQ;
    // A is the square root of the linear gain, so -6 dB gives A of about 0.708.
    const double A = std::pow(10.0, gainDb / 40.0);
    return normalised(1.0 + alpha * A, -2.0 * cosW0, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cosW0,
                      1.0 - alpha / A);
}

BiquadCoefficients highShelf(double f0, double sampleRate, double twoQ, double gainDb) noexcept
{
    if (!isRealisable(f0, sampleRate))
        return {};
    const double w0 = angularFrequency(f0, sampleRate);
    return highShelf(std::cos(w0), std::sin(w0) / twoQ, std::pow(10.0, gainDb / 40.0));
}

BiquadCoefficients highShelf(double cosW0, double alpha, double A) noexcept
{
    const double twoSqrtAAlpha = 2.0 * std::sqrt(A) * alpha;
    return normalised(
        A * ((A + 1.0) + (A - 1.0) * cosW0 + twoSqrtAAlpha), -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW0),
        A * ((A + 1.0) + (A - 1.0) * cosW0 - twoSqrtAAlpha), (A + 1.0) - (A - 1.0) * cosW0 + twoSqrtAAlpha,
        2.0 * ((A - 1.0) - (A + 1.0) * cosW0), (A + 1.0) - (A - 1.0) * cosW0 - twoSqrtAAlpha);
}

BiquadCoefficients bandPass(double f0, double sampleRate, double twoQ) noexcept
{
    // All zeros, unlike the identity that the other designs fall back to, so the band's output is
    // silence.
    if (!isRealisable(f0, sampleRate))
        return {0.0, 0.0, 0.0, 0.0, 0.0};
    const double w0 = angularFrequency(f0, sampleRate);
    const double alpha = std::sin(w0) / twoQ;
    return normalised(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos(w0), 1.0 - alpha);
}
} // namespace cookbook
