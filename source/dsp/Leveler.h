#pragma once

#include <optional>

// Slow gain ride towards -20 dBFS RMS within ±10 dB, held in pauses; back to 0 dB when off.
class Leveler
{
public:
    void reset() noexcept;

    // The gain computer: the gain in dB that a level in dBFS asks for, or none in a pause (the
    // gain is held).
    static std::optional<float> targetDb(float levelDb) noexcept;

    // Once per sub-block of dt seconds. Returns the linear gain.
    float update(double rms, double dt, bool on) noexcept;

    // The current gain, signed dB.
    double gain() const noexcept { return currentDb; }

private:
    double envelope = 1.0e-4;
    double currentDb = 0.0;
};
