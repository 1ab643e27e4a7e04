#pragma once

#include <cmath>
#include <cstdint>

// Deterministic test material.
namespace signals
{
// A uniform value in -1..1 from an integer, the same on every platform.
inline float hashNoise(std::uint32_t n)
{
    n = (n ^ 61u) ^ (n >> 16);
    n *= 9u;
    n ^= n >> 4;
    n *= 0x27d4eb2du;
    n ^= n >> 15;
    return (float)n / 2147483648.0f - 1.0f;
}

inline float sine(double frequency, double rate, int index, float amplitude)
{
    return amplitude * (float)std::sin(2.0 * 3.14159265358979323846 * frequency * index / rate);
}

// Voiced syllables with harmonics, hiss, sibilant bursts, room-like decay and pauses.
inline float voiceLike(int channel, int index, double rate = 48000.0)
{
    const double t = index / rate;
    const double syllable = std::fmod(t, 0.45);
    const float envelope = syllable < 0.3 ? (float)std::sin(3.14159265358979 * syllable / 0.3) : 0.0f;
    float voiced = 0.0f;
    for (int h = 1; h <= 8; ++h)
        voiced += (float)std::sin(2.0 * 3.14159265358979 * 140.0 * h * t) / (float)h;
    const bool sibilant = std::fmod(t, 1.35) > 1.2;
    const float hiss = 0.01f * hashNoise((std::uint32_t)index * 2u + (std::uint32_t)channel);
    const float ess = sibilant ? 0.2f * hashNoise((std::uint32_t)index * 7u + 3u) : 0.0f;
    return 0.25f * envelope * voiced * (channel == 0 ? 1.0f : 0.8f) + hiss + ess;
}
} // namespace signals
