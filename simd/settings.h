// What the walks do besides the arithmetic, per processor: one named set of
// settings per core family, chosen once with the path (ChooseSimdPath), as
// BLAS libraries choose their kernels per core type. The walks take a set as
// a template argument, so every set of the table is compiled for every path
// and held to the same bits by the tests; the settings move work between
// outputs and never change the order of additions within one output.
//
// A processor that no set names gets the generic set, the one that is never
// slower than the plain walk on any processor in the benchmark record
// (bench/results).
#pragma once

#include <cstdint>

#include "simd/paths.h"

enum class WalkSet : int {
    Generic = 0,  // any processor no other set names
    Zen3 = 1,     // AMD family 25 (Zen 3 / Zen 4 class)
    Zen5 = 2,     // AMD family 26 (Zen 5 class)
    Neon = 3,     // 64-bit ARM
};

constexpr WalkSet kWalkSets[] = {WalkSet::Generic, WalkSet::Zen3, WalkSet::Zen5, WalkSet::Neon};

// A value per lane width: one, two, four or eight doubles per vector.
struct PerWidth {
    int one;
    int two;
    int four;
    int eight;
    constexpr int Of(int lanes) const { return lanes == 1 ? one : lanes == 2 ? two : lanes == 4 ? four : eight; }
};

// The norm walks' settings (vexlen/norm_walks.h). None of them changes which
// values an output's chain adds or in which order.
struct NormSettings {
    // EuclidRuns: registers of runs (one run per lane) summed side by side,
    // each lane's run from a part of the runs of its own.
    PerWidth runGroups;
    // Runs of two and three values: parts of the runs walked side by side,
    // each in memory order.
    int shortRunParts;
    // EuclidStrided and EuclidSliceSweep: adjacent output vectors per block.
    PerWidth blockVectors;
    // Windows narrower than a block: registers of sums of slabs from
    // distant parts of the input, their windows packed end to end.
    PerWidth narrowSlabVectors;
    // EuclidSliceSweep over a window wider than a block: slices folded into
    // each pass (the window is loaded and stored once per group of them),
    // but one slice per pass for a window of at most plainSweepSlots slots
    // (which then stays in the level-1 cache), in blocks of
    // sweepBlockVectors vectors.
    int foldedSlices;
    std::int64_t plainSweepSlots;
    PerWidth sweepBlockVectors;
    // A slab of at most this many values is summed in registers, a block at
    // a time, with a single store per slot.
    std::int64_t wholeSlabValues;
    // EuclidSliceSweep: the first block of a window ends where the next
    // slot's address is a multiple of 64 bytes when the window starts on an
    // 8-byte boundary (a head block of fewer slots), so that the loads of
    // the whole blocks of a stride of a multiple of 8 slots are aligned.
    bool alignBlocks;
};

// The block scan's settings (tornquil/scan_walk.h).
struct ScanSettings {
    // Rows per chunk: the group's rows of a chunk stay in the level-1 cache
    // while every tile of a panel passes over them.
    int chunkRows;
    // Members per panel (a multiple of every tile's member count).
    int panelMembers;
};

struct WalkSettings {
    const char* name;
    NormSettings norm;
    ScanSettings scan;
};

// Indexed by WalkSet.
constexpr WalkSettings kWalkSettings[] = {
    {"generic", {{8, 4, 2, 1}, 4, {8, 8, 8, 8}, {12, 12, 8, 12}, 8, 0, {8, 8, 8, 8}, 32768, false}, {128, 32}},
    {"zen3", {{8, 4, 2, 1}, 4, {8, 8, 8, 8}, {12, 12, 8, 12}, 8, 0, {8, 8, 8, 8}, 32768, false}, {128, 32}},
    {"zen5", {{8, 4, 2, 1}, 4, {8, 8, 8, 8}, {12, 12, 8, 16}, 8, 4096, {8, 8, 8, 2}, 32768, true}, {128, 32}},
    {"neon", {{8, 4, 2, 1}, 4, {8, 8, 8, 8}, {12, 12, 8, 12}, 8, 0, {8, 8, 8, 8}, 32768, false}, {128, 32}},
};

constexpr const WalkSettings& SettingsOf(WalkSet set) { return kWalkSettings[static_cast<int>(set)]; }

// The set for a processor running `path`.
WalkSet WalkSetFor(const ProcessorId& processor, SimdPath path);

// The path and the set a plug-in runs: ChooseSimdPathFor and WalkSetFor on
// this processor. `*chosen` is the plug-in's module variable, zero (Scalar,
// Generic) before the first call and `known` false until the choice is made;
// the first call makes the choice and later calls reuse it.
struct SimdChoice {
    bool known;
    SimdPath path;
    WalkSet set;
};
SimdPath ChooseSimdPath(SimdChoice* chosen, SimdPath pinned);
