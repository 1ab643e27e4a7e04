#pragma once

// Single-precision transcendental functions over arrays, vectorised through the C library's
// vector maths (a few ulp from the scalar functions).
namespace vectormath
{
// data[i] = tanh(data[i])
void tanh(float* data, int count) noexcept;
// data[i] = pow(data[i], exponent), for data[i] > 0
void pow(float* data, float exponent, int count) noexcept;
} // namespace vectormath
