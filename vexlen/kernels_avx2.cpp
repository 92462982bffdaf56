// The norm kernels on four AVX2 lanes, without FMA. This unit is compiled
// for AVX2, so its kernels run only once the processor and the operating
// system are known to support it.
#include "vexlen/kernel_sets.h"

#if defined(VEXLEN_X86_PATHS)

#include "simd/lanes_avx2.h"
#include "vexlen/norm_walks.h"

extern const NormKernelSet kAvx2NormKernels = {
    &vexlen::EuclidRunsWalk<simd::Avx2Lanes>,
    &vexlen::EuclidTriplesWalk<simd::Avx2Lanes>,
    &vexlen::EuclidThreeColumnsWalk<simd::Avx2Lanes>,
    &vexlen::EuclidStridedWalk<simd::Avx2Lanes>,
    &vexlen::EuclidSliceSweepWalk<simd::Avx2Lanes>,
    &vexlen::AbsCopyWalk<simd::Avx2Lanes>,
};

#endif
