// The kernel tables of the vector-unit paths, one per translation unit:
// kernels_scalar.cpp, kernels_sse2.cpp and kernels_avx2.cpp (these two on
// x86-64 only) and kernels_neon.cpp (on 64-bit ARM only). Constant-initialised: nothing but function pointers.
#pragma once

#include "vexlen/kernels.h"

#if defined(__x86_64__) || defined(_M_X64)
#define VEXLEN_X86_PATHS 1
#endif
#if defined(__aarch64__)
#define VEXLEN_ARM_PATHS 1
#endif

extern const NormKernelSet kScalarNormKernels;
#if defined(VEXLEN_X86_PATHS)
extern const NormKernelSet kSse2NormKernels;
extern const NormKernelSet kAvx2NormKernels;
#endif
#if defined(VEXLEN_ARM_PATHS)
extern const NormKernelSet kNeonNormKernels;
#endif
