// The block scan of BlockMaxSearch, one instantiation of the walk in
// scan_walk.h per vector-unit path and build (tornquil/scan_settings.h).
// search.cpp plans the scans once per call (tornquil/scan_plan.h) and picks
// the path and build the plan names; the trial loop around them is written
// once, there.
#pragma once

#include <cstdint>

#include "tornquil/scan_plan.h"

// The value every trial's best starts from: -2^31, finite, not -infinity.
constexpr double kStartValue = -2147483648.0;

// The best pair of one block's scan: its value (or kStartValue when no pair
// beat it) and its member and probe column, both counted from 1.
struct ScanBest {
    double value;
    std::int32_t member;
    std::int32_t probeColumn;
};

// The probe as a scan reads it: the caller's matrix (m x n, column-major)
// and the block that holds its columns packed in the order of the path's
// scan (64-byte aligned; ScanPlan::probeWhole: the whole packed probe, by
// pack below; otherwise the scan packs one group of columns at a time, and
// of a group too large for the block a panel of rows at a time, into the
// block's start).
struct ProbeBlock {
    const double* probe;
    double* packed;
};

// One path's pair, for one build.
//
// pack: copies the n probe columns of m rows into `packed` in the order of
// the path's scan, for a plan whose probe is packed whole.
//
// scan: the scans of blocks[0 .. count-1] (member 0 of each at blocks[b],
// members m values apart), count at most the plan's blocksPerScan, against
// the probe: members 0 .. members-1, probe columns 0 .. n-1, each result to
// best[b] with the exact result of the plain scan of that block alone in
// order (probe column outer, member inner, strict >, from -2147483648.0).
// It may overwrite the block's packed columns when the probe is not packed
// whole. The plan is PlanScan's for this path, build and shape.
struct ScanFunctions {
    void (*pack)(const double* probe, std::int64_t m, std::int32_t n, double* packed);
    void (*scan)(const ScanPlan& plan, const double* const* blocks, int count, const ProbeBlock& probe,
                 std::int64_t m, std::int32_t n, std::int64_t members, ScanBest* best);
};

// The entry points, one per path, each compiled with its path's flags.
ScanFunctions ScanFunctionsScalar(ScanBuild build);
#if defined(ARBUSK_X86_64)
ScanFunctions ScanFunctionsSse2(ScanBuild build);
ScanFunctions ScanFunctionsAvx2(ScanBuild build);
ScanFunctions ScanFunctionsAvx512(ScanBuild build);
#endif
#if defined(ARBUSK_AARCH64)
ScanFunctions ScanFunctionsNeon(ScanBuild build);
#endif
