// The norm kernels on one double at a time, for any processor.
#include "vexlen/kernel_sets.h"

#include "simd/lanes_scalar.h"
#include "vexlen/kernel_table.h"

extern const NormWalkTables kScalarNormWalks = vexlen::TablesOf<simd::ScalarLanes, SimdPath::Scalar>();
