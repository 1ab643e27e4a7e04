#pragma once

// Marks a function to be compiled twice, plainly and for AVX2, the clone chosen at load time where
// the processor has it. The resolver runs before any sanitizer runtime starts, so sanitizer builds
// go without clones.
#if QV_VECTOR_CLONES
#define QV_WITH_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define QV_WITH_AVX2_CLONE
#endif
