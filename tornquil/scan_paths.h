// The block scan of BlockMaxSearch, one instantiation of the walk in
// scan_walk.h per vector-unit path and walk-settings set. search.cpp picks
// one pair of these once per call; the trial loop around them is written
// once, there.
#pragma once

#include <cstdint>

#include "simd/settings.h"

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
// scan, `capacity` doubles from `packed` (64-byte aligned). `whole`: the
// block holds the whole packed probe (PackProbe below); otherwise the scan
// packs one group of columns at a time, and of a group too large for the
// block a panel of rows at a time, into the block's start.
struct ProbeBlock {
    const double* probe;
    double* packed;
    std::int64_t capacity;
    bool whole;
};

// One path's pair, for one set of walk settings.
//
// pack: copies the n probe columns of m rows into `packed` in the order of
// the path's scan when they fit in `capacity` doubles, and says whether they
// did; it writes nothing otherwise.
//
// scan: the scan of one block (its member 0 at `block`, members m values
// apart) against the probe: members 0 .. members-1, probe columns 0 .. n-1,
// with the exact result of the plain scan in order (probe column outer,
// member inner, strict >, from -2147483648.0). It may overwrite the block's
// packed columns when they are not `whole`.
//
// blocksPerScan: how many blocks of `members` members scanBlocks takes at
// once with this probe and pool row count (1: one block at a time, by scan).
//
// scanBlocks: the scans of blocks[0 .. count-1], count at most
// blocksPerScan, their results to best[0 .. count-1], each exactly the one
// that scan gives for that block alone.
struct ScanFunctions {
    bool (*pack)(const double* probe, std::int64_t m, std::int32_t n, double* packed,
                 std::int64_t capacity);
    ScanBest (*scan)(const double* block, const ProbeBlock& probe, std::int64_t m, std::int32_t n,
                     std::int64_t members);
    void (*scanBlocks)(const double* const* blocks, int count, const ProbeBlock& probe, std::int64_t m,
                       std::int32_t n, std::int64_t members, ScanBest* best);
    int (*blocksPerScan)(const ProbeBlock& probe, std::int64_t m, std::int64_t members);
};

ScanFunctions ScanFunctionsScalar(WalkSet set);
#if defined(ARBUSK_X86_64)
ScanFunctions ScanFunctionsSse2(WalkSet set);
ScanFunctions ScanFunctionsAvx2(WalkSet set);
ScanFunctions ScanFunctionsAvx512(WalkSet set);
#endif
#if defined(ARBUSK_AARCH64)
ScanFunctions ScanFunctionsNeon(WalkSet set);
#endif
