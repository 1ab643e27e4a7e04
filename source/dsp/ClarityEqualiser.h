#pragma once

#include "dsp/Biquad.h"

#include <array>
#include <cstddef>

// Low-cut, mud cut, presence and air, all driven by one amount (0..1); the same four sections on
// each of up to two channels.
class ClarityEqualiser
{
public:
    static constexpr size_t numSections = 4;
    static constexpr size_t maxChannels = 2;
    using Sections = std::array<std::array<Biquad, maxChannels>, numSections>;

    // An amount at or below this leaves the signal untouched.
    static bool isOn(float amount) noexcept { return amount > 0.001f; }

    // Takes the sample rate; the next amount recomputes the sections, whose states are cleared.
    void prepare(double sampleRate) noexcept;
    void clearState() noexcept;

    // Recomputes the sections when the amount has moved by 0.002 or more since they were computed.
    void setAmount(float amount) noexcept;

    float amount() const noexcept { return lastAmount; }
    const Sections& sections() const noexcept { return eq; }
    Sections& sections() noexcept { return eq; }

private:
    Sections eq{};
    float lastAmount = -1.0f;
    double sampleRate = 44100.0;
};
