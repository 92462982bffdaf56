// The norm kernels on eight AVX-512 lanes (F, DQ, VL, BW), without FMA.
// This unit is compiled for AVX-512, so its kernels run only once the
// processor and the operating system are known to support it.
#include "vexlen/kernel_sets.h"

#if defined(ARBUSK_X86_64)

#include "simd/lanes_avx512.h"
#include "vexlen/kernel_table.h"

extern const NormWalkTables kAvx512NormWalks = vexlen::TablesOf<simd::Avx512Lanes, SimdPath::Avx512>();

#endif
