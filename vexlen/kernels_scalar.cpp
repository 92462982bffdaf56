// The norm kernels on one double at a time, for any processor.
#include "vexlen/kernel_sets.h"

#include "simd/lanes_scalar.h"
#include "vexlen/norm_walks.h"

extern const NormKernelSet kScalarNormKernels = {
    &vexlen::EuclidRunsWalk<simd::ScalarLanes>,
    &vexlen::EuclidTriplesWalk<simd::ScalarLanes>,
    &vexlen::EuclidThreeColumnsWalk<simd::ScalarLanes>,
    &vexlen::EuclidStridedWalk<simd::ScalarLanes>,
    &vexlen::EuclidSliceSweepWalk<simd::ScalarLanes>,
    &vexlen::AbsCopyWalk<simd::ScalarLanes>,
};
