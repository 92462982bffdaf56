// The norm kernels on two SSE2 lanes, for every x86-64 processor.
#include "vexlen/kernel_sets.h"

#if defined(ARBUSK_X86_64)

#include "simd/lanes_sse2.h"
#include "vexlen/kernel_table.h"

extern const NormWalkTables kSse2NormWalks = vexlen::TablesOf<simd::Sse2Lanes, SimdPath::Sse2>();

#endif
