#pragma once

// The "Punch" compressor: hard knee at -26 dBFS, ratio 1 + 3·amount, on the RMS of sub-blocks.
class Compressor
{
public:
    void reset() noexcept;

    // The ratio's slope for an amount (0..1): the fraction of the level above the knee removed.
    static double slopeFor(float amount) noexcept { return 1.0 - 1.0 / (1.0 + 3.0 * amount); }

    // The gain computer: the reduction in dB for a level in dBFS.
    static double reductionDb(float levelDb, double slope) noexcept;

    // Once per sub-block of dt seconds: follows the level and moves the reduction towards its
    // target. Returns the linear gain.
    float update(double rms, double dt, float amount, double slope) noexcept;

    // The current reduction, positive dB.
    double reduction() const noexcept { return currentDb; }

private:
    double envelope = 1.0e-5;
    double currentDb = 0.0;
};
