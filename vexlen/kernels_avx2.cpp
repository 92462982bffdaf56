// The norm kernels on four AVX2 lanes, without FMA. This unit is compiled
// for AVX2, so its kernels run only once the processor and the operating
// system are known to support it.
#include "vexlen/kernel_sets.h"

#if defined(ARBUSK_X86_64)

#include "simd/lanes_avx2.h"
#include "vexlen/kernel_table.h"

extern const NormWalkTables kAvx2NormWalks = vexlen::TablesOf<simd::Avx2Lanes, SimdPath::Avx2>();

#endif
