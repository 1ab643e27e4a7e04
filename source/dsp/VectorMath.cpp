// Compiled with -ffast-math so that the loops below use the C library's vector variants; nothing
// else lives in this file.
#include "dsp/VectorMath.h"

#include <math.h>

namespace vectormath
{
void tanh(float* data, int count) noexcept
{
#pragma omp simd
    for (int i = 0; i < count; ++i)
        data[i] = tanhf(data[i]);
}

void pow(float* data, float exponent, int count) noexcept
{
#pragma omp simd
    for (int i = 0; i < count; ++i)
        data[i] = powf(data[i], exponent);
}
} // namespace vectormath
