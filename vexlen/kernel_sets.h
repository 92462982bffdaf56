// The kernel tables of the vector-unit paths, one per translation unit:
// kernels_scalar.cpp, kernels_sse2.cpp, kernels_avx2.cpp and
// kernels_avx512.cpp (these three on x86-64 only) and kernels_neon.cpp (on
// 64-bit ARM only), each holding one table per walk set.
// Constant-initialised: nothing but function pointers.
#pragma once

#include <iterator>

#include "simd/settings.h"
#include "vexlen/kernels.h"


// One path's kernels, per walk set (indexed by WalkSet).
struct NormKernelTables {
    NormKernelSet bySet[kWalkSetCount];
};

extern const NormKernelTables kScalarNormKernels;
#if defined(ARBUSK_X86_64)
extern const NormKernelTables kSse2NormKernels;
extern const NormKernelTables kAvx2NormKernels;
extern const NormKernelTables kAvx512NormKernels;
#endif
#if defined(ARBUSK_AARCH64)
extern const NormKernelTables kNeonNormKernels;
#endif
