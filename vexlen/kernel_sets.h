// The walks of the vector-unit paths, one table per translation unit:
// kernels_scalar.cpp, kernels_sse2.cpp, kernels_avx2.cpp and
// kernels_avx512.cpp (these three on x86-64 only) and kernels_neon.cpp (on
// 64-bit ARM only), each holding one entry per build of the walk settings.
// A table is a path's only export. Constant-initialised: nothing but function
// pointers and the path's lane count.
#pragma once

#include <cstdint>

#include "vexlen/norm_plan.h"
#include "vexlen/norm_settings.h"

// One path's walks under one build. runs and slabs execute the plan that
// the baseline unit made for the call (kernels.cpp), for n > 0 (runs takes
// the run count from the plan); the others
// have one route and take the kernels' own arguments.
struct NormWalks {
    int lanes;
    void (*runs)(const double* X, std::int64_t len, const NormPlan& plan, double* Y);
    void (*triples)(const double* X, std::int32_t n, double* Y);
    void (*threeColumns)(const double* X, std::int32_t rows, double* Y);
    void (*slabs)(const double* X, std::int64_t width, std::int64_t n, std::int64_t len, const NormPlan& plan,
                  double* Y);
    void (*absCopy)(const double* X, std::int32_t n, double* Y);
};

// Indexed by NormBuild.
struct NormWalkTables {
    NormWalks byBuild[kNormBuildCount];
};

extern const NormWalkTables kScalarNormWalks;
#if defined(ARBUSK_X86_64)
extern const NormWalkTables kSse2NormWalks;
extern const NormWalkTables kAvx2NormWalks;
extern const NormWalkTables kAvx512NormWalks;
#endif
#if defined(ARBUSK_AARCH64)
extern const NormWalkTables kNeonNormWalks;
#endif
