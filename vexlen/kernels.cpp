// The kernel table of a vector-unit path.
#include "vexlen/kernels.h"

#include "vexlen/kernel_sets.h"

const NormKernelSet& NormKernelsFor(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: break;
#if defined(VEXLEN_X86_PATHS)
        case SimdPath::Sse2: return kSse2NormKernels;
#if defined(ARBUSK_NO_WIDE_PATHS)
        case SimdPath::Avx2:
        case SimdPath::Avx512: return kSse2NormKernels;
#else
        case SimdPath::Avx2:
        case SimdPath::Avx512: return kAvx2NormKernels;
#endif
#else
        case SimdPath::Sse2:
        case SimdPath::Avx2:
        case SimdPath::Avx512: break;
#endif
#if defined(VEXLEN_ARM_PATHS)
        case SimdPath::Neon: return kNeonNormKernels;
#else
        case SimdPath::Neon: break;
#endif
    }
    return kScalarNormKernels;
}
