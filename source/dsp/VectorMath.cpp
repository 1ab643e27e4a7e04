// Compiled with -ffast-math so that the loops below use the C library's vector variants; nothing
// else lives in this file. Each function also has an AVX2 clone, chosen at load time where the
// processor has it.
#include "dsp/VectorMath.h"
#include "dsp/VectorClones.h"

#include <math.h>

namespace vectormath
{
QV_WITH_AVX2_CLONE void tanh(float* data, int count) noexcept
{
#pragma omp simd
    for (int i = 0; i < count; ++i)
        data[i] = tanhf(data[i]);
}

QV_WITH_AVX2_CLONE void pow(float* data, float exponent, int count) noexcept
{
#pragma omp simd
    for (int i = 0; i < count; ++i)
        data[i] = powf(data[i], exponent);
}
} // namespace vectormath
