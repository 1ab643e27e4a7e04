#pragma once

// Coefficients of one second-order section, normalised so that a0 = 1.
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// One second-order IIR section in transposed direct form II, double precision.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double process(double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void setCoefficients(const BiquadCoefficients& c) noexcept
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }

    void clearState() noexcept { z1 = z2 = 0.0; }
};

// Section designs after the RBJ Audio EQ Cookbook, with alpha = sin(w0) / twoQ.
// A corner at or above 0.45 times the sample rate cannot be realised; such a section is switched
// out (the identity), and a band-pass there passes nothing.
namespace cookbook
{
bool isRealisable(double f0, double sampleRate) noexcept;
double angularFrequency(double f0, double sampleRate) noexcept;

BiquadCoefficients highPass(double f0, double sampleRate, double twoQ) noexcept;
BiquadCoefficients peaking(double f0, double sampleRate, double twoQ, double gainDb) noexcept;
BiquadCoefficients highShelf(double f0, double sampleRate, double twoQ, double gainDb) noexcept;
// Constant 0 dB peak gain band-pass.
BiquadCoefficients bandPass(double f0, double sampleRate, double twoQ) noexcept;

// The high shelf from a precomputed cos(w0) and alpha, with A = 10^(gain/40).
BiquadCoefficients highShelf(double cosW0, double alpha, double A) noexcept;
} // namespace cookbook
