// The norm kernels on two NEON lanes, for every 64-bit ARM processor.
#include "vexlen/kernel_sets.h"

#if defined(VEXLEN_ARM_PATHS)

#include "simd/lanes_neon.h"
#include "vexlen/norm_walks.h"

extern const NormKernelSet kNeonNormKernels = {
    &vexlen::EuclidRunsWalk<simd::NeonLanes>,
    &vexlen::EuclidTriplesWalk<simd::NeonLanes>,
    &vexlen::EuclidThreeColumnsWalk<simd::NeonLanes>,
    &vexlen::EuclidStridedWalk<simd::NeonLanes>,
    &vexlen::EuclidSliceSweepWalk<simd::NeonLanes>,
    &vexlen::AbsCopyWalk<simd::NeonLanes>,
};

#endif
