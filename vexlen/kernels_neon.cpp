// The norm kernels on two NEON lanes, for every 64-bit ARM processor.
#include "vexlen/kernel_sets.h"

#if defined(ARBUSK_AARCH64)

#include "simd/lanes_neon.h"
#include "vexlen/kernel_table.h"

extern const NormWalkTables kNeonNormWalks = vexlen::TablesOf<simd::NeonLanes, SimdPath::Neon>();

#endif
