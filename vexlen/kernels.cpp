// The kernel table of a vector-unit path and a walk set.
#include "vexlen/kernels.h"

#include "vexlen/kernel_sets.h"

namespace {

const NormKernelTables& TablesFor(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: break;
#if defined(ARBUSK_X86_64)
        case SimdPath::Sse2: return kSse2NormKernels;
#if defined(ARBUSK_NO_WIDE_PATHS)
        case SimdPath::Avx2:
        case SimdPath::Avx512: return kSse2NormKernels;
#else
        case SimdPath::Avx2: return kAvx2NormKernels;
        case SimdPath::Avx512: return kAvx512NormKernels;
#endif
#else
        case SimdPath::Sse2:
        case SimdPath::Avx2:
        case SimdPath::Avx512: break;
#endif
#if defined(ARBUSK_AARCH64)
        case SimdPath::Neon: return kNeonNormKernels;
#else
        case SimdPath::Neon: break;
#endif
    }
    return kScalarNormKernels;
}

}  // namespace

const NormKernelSet& NormKernelsFor(SimdPath path, WalkSet set) {
    return TablesFor(path).bySet[static_cast<int>(set)];
}
