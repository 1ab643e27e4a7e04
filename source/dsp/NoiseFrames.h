#pragma once

#include <cmath>
#include <vector>

// Frame geometry shared by the noise profile and the noise remover: power-of-two frames of 20..32 ms
// (256 samples at 8 kHz, 1024 at 48 kHz, 8192 at 384 kHz), square-root Hann windows.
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
} // namespace noiseframes
