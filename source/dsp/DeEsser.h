#pragma once

#include "dsp/Biquad.h"

#include <array>
#include <cstddef>

// Turns down a 5.5 kHz shelf when the 6.5 kHz band comes within 2 dB of the full-band level.
// The detector runs on the mono mix; the shelf is one section per channel, applied by the caller.
class DeEsser
{
public:
    static constexpr size_t maxChannels = 2;

    DeEsser() noexcept;

    // The detector and the shelf's corner at this rate; envelopes and filter states start afresh.
    void prepare(double sampleRate) noexcept;
    void clearFilters() noexcept;

    // One sample of the mono mix through the sibilance band-pass.
    float detect(float mix) noexcept { return (float)detector.process(mix); }

    // Once per sub-block of dt seconds, from the RMS of the band and of the full mix: follows both
    // levels, moves the reduction towards its target and sets the shelf. Returns the reduction in dB.
    double update(double rmsBand, double rmsFull, double dt, float amount) noexcept;

    // The gain computer: the reduction in dB that the band level asks for against the full-band level.
    static double targetReductionDb(double bandDb, double fullDb, float amount) noexcept;

    std::array<Biquad, maxChannels>& shelf() noexcept { return shelfSections; }
    const std::array<Biquad, maxChannels>& shelf() const noexcept { return shelfSections; }
    const Biquad& detectorSection() const noexcept { return detector; }

private:
    void setShelfCorner(double sampleRate) noexcept;

    Biquad detector;
    std::array<Biquad, maxChannels> shelfSections{};
    double bandEnv = 1.0e-5;
    double fullEnv = 1.0e-4;
    double reductionDb = 0.0;
    bool shelfRealisable = true;
    double shelfCosW0 = 1.0;
    double shelfAlpha = 0.0;
};
