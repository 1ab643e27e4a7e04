#pragma once

#include <cstdint>
#include <cstring>

// Base-2 logarithm (absolute error 2e-4) and power (relative error 1e-5) for per-bin loops: only
// bit operations and arithmetic, no conversions between floats and integers, so that the loops
// vectorise. For normal, positive floats; exp2 for arguments in -126..127.
namespace fastlog
{
inline float fromBits(std::uint32_t bits) noexcept
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

inline std::uint32_t toBits(float x) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// a where pick is true, else b, by masking bits: a branch or a conditional move on floats keeps loops
// from vectorising unless traps are off.
inline float select(bool pick, float a, float b) noexcept
{
    const std::uint32_t mask = 0u - (std::uint32_t)pick;
    return fromBits((toBits(a) & mask) | (toBits(b) & ~mask));
}

inline float min(float a, float b) noexcept
{
    return select(b < a, b, a);
}

inline float max(float a, float b) noexcept
{
    return select(a < b, b, a);
}

inline float log2(float x) noexcept
{
    const std::uint32_t bits = toBits(x);
    // 2^23 + biased exponent, as a float, minus both.
    const float exponent = fromBits((bits >> 23) | 0x4b000000u) - 8388735.0f;
    // log2 of the mantissa m in [1, 2): least-squares quartic in (m - 1).
    const float t = fromBits((bits & 0x007fffffu) | 0x3f800000u) - 1.0f;
    return exponent + t * (1.4385479f + t * (-0.6780895f + t * (0.3236463f + t * -0.0842947f)));
}

inline float exp2(float x) noexcept
{
    // Adding 1.5 * 2^23 rounds x to the nearest integer n, held in the low bits.
    const float shifted = x + 12582912.0f;
    const float f = x - (shifted - 12582912.0f);
    const std::uint32_t scaleBits = (toBits(shifted) + 127u) << 23;
    // 2^f on [-0.5, 0.5]: least-squares quartic through 2^0 = 1, so that exp2(0) == 1 exactly.
    const float p = 1.0f + f * (0.6931273f + f * (0.2402231f + f * (0.0558755f + f * 0.0096673f)));
    return p * fromBits(scaleBits);
}
} // namespace fastlog
