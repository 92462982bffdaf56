// The kernel tables of the vector-unit paths, one per translation unit:
// kernels_scalar.cpp, kernels_sse2.cpp, kernels_avx2.cpp and
// kernels_avx512.cpp (these three on x86-64 only) and kernels_neon.cpp (on
// 64-bit ARM only), each holding one table per walk set.
// Constant-initialised: nothing but function pointers.
#pragma once

#include <iterator>

#include "simd/settings.h"
#include "vexlen/kernels.h"

#if defined(__x86_64__) || defined(_M_X64)
#define VEXLEN_X86_PATHS 1
#endif
#if defined(__aarch64__)
#define VEXLEN_ARM_PATHS 1
#endif

constexpr int kWalkSetCount = static_cast<int>(std::size(kWalkSets));

// One path's kernels, per walk set (indexed by WalkSet).
struct NormKernelTables {
    NormKernelSet bySet[kWalkSetCount];
};

extern const NormKernelTables kScalarNormKernels;
#if defined(VEXLEN_X86_PATHS)
extern const NormKernelTables kSse2NormKernels;
extern const NormKernelTables kAvx2NormKernels;
extern const NormKernelTables kAvx512NormKernels;
#endif
#if defined(VEXLEN_ARM_PATHS)
extern const NormKernelTables kNeonNormKernels;
#endif
