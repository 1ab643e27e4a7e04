#pragma once

#include <cmath>
#include <vector>

// Frame geometry shared by the noise profile and the noise remover: power-of-two frames of 20..32 ms
// (256 samples at 8 kHz, 1024 at 48 kHz, 8192 at 384 kHz), square-root Hann windows, bin powers.
namespace noiseframes
{
inline int order(double sampleRate)
{
    int result = 8;
    while ((double)(1 << result) < 0.02 * sampleRate && result < 13)
        ++result;
    return result;
}

// sin(pi i / size): squared, it is a periodic Hann window.
inline std::vector<float> sqrtHann(int size)
{
    std::vector<float> window((size_t)size);
    for (int i = 0; i < size; ++i)
        window[(size_t)i] = (float)std::sin(3.14159265358979323846 * i / size);
    return window;
}

// The power of each bin of an interleaved (re, im) spectrum: the scale that profiles and the remover
// share.
inline void powerOf(const float* spectrum, float* power, size_t numBins) noexcept
{
    for (size_t b = 0; b < numBins; ++b)
        power[b] = spectrum[2 * b] * spectrum[2 * b] + spectrum[2 * b + 1] * spectrum[2 * b + 1];
}
} // namespace noiseframes
