// The norm kernels on two SSE2 lanes, for every x86-64 processor.
#include "vexlen/kernel_sets.h"

#if defined(VEXLEN_X86_PATHS)

#include "simd/lanes_sse2.h"
#include "vexlen/norm_walks.h"

extern const NormKernelSet kSse2NormKernels = {
    &vexlen::EuclidRunsWalk<simd::Sse2Lanes>,
    &vexlen::EuclidTriplesWalk<simd::Sse2Lanes>,
    &vexlen::EuclidThreeColumnsWalk<simd::Sse2Lanes>,
    &vexlen::EuclidStridedWalk<simd::Sse2Lanes>,
    &vexlen::EuclidSliceSweepWalk<simd::Sse2Lanes>,
    &vexlen::AbsCopyWalk<simd::Sse2Lanes>,
};

#endif
