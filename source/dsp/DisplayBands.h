#pragma once

// The 64 display bands of the spectral cleanup's removal reading: band j spans the transform bins
// from displayBandEdge(j) to displayBandEdge(j + 1) (bin 0 in none; neighbours share their edge).
namespace displayBands
{
inline constexpr int count = 64;

// The band edge as a fractional bin; its whole part is the edge bin.
inline constexpr double edge(int band) noexcept
{
    return 1.0 + 511.0 * band / count;
}

inline constexpr int edgeBin(int band) noexcept
{
    return (int)edge(band);
}
} // namespace displayBands
