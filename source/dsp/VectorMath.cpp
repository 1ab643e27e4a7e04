// Compiled with -ffast-math so that the loops below use the C library's vector variants; nothing
// else lives in this file. Each function also has an AVX2 clone, chosen at load time where the
// processor has it.
#include "dsp/VectorMath.h"

#include <math.h>

// The processor-specific clones are chosen by a resolver that runs before any sanitizer runtime
// starts, so sanitizer builds go without them.
#if QV_VECTOR_CLONES
#define QV_WITH_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define QV_WITH_AVX2_CLONE
#endif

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
