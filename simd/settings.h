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

// The norm walks' settings (vexlen/norm_walks.h).
struct NormSettings {
    // EuclidSliceSweep over a window wider than a block: slices folded into
    // each pass (the window is loaded and stored once per group of them).
    int foldedSlices;
    // A slab of at most this many values is summed in registers, a block at
    // a time, with a single store per slot.
    std::int64_t wholeSlabValues;
};

// The block scan's settings (tornquil/scan_walk.h).
//
// A tile of the scan on one path: the widest group of probe columns, in
// vectors (a power of two), the vectors of sums a tile keeps in registers
// (a multiple of it), and the most members of a tile (a power of two). A
// tile is min(sumVectors / V, maxMembers) members by V vectors of columns,
// for a group of V vectors.
struct ScanTile {
    int groupVectors;
    int sumVectors;
    int maxMembers;
};

struct ScanSettings {
    // Indexed by SimdPath: the tile of each path.
    ScanTile tile[5];
    // Rows per chunk: the group's rows of a chunk stay in the level-1 cache
    // while every tile of a panel passes over them.
    int chunkRows;
    // Members per panel (a multiple of every tile's member count).
    int panelMembers;
    // The packed probe block, in doubles: the whole probe once per call when
    // it fits, else one group of columns (and of rows, a whole number of
    // chunks) at a time, packed again for each block scanned. At least the
    // widest group of every path times chunkRows.
    std::int64_t probeBlockDoubles;
    // Rows of a group packed at a time when the whole probe does not fit and
    // the block has no more members than a panel (a multiple of chunkRows;
    // a panel that fits the level-1 cache is scanned straight after it is
    // packed). A block of more members packs as many rows as the block holds,
    // as a group is packed again for each panel of members.
    int probePanelRows;
    // Probe column counts up to this one run on the scalar lanes, where a
    // wide vector would hold mostly padding (0: never).
    int scalarColumns;
    // Pool row counts up to this one run on shortRowsPath when the path
    // chosen is wider (0: never): a tile's rows then cost less than the
    // tile's start and end, which the narrower path does in fewer steps. A
    // wider path's processor check implies the narrower's (x86-64), and
    // the NEON path is no wider than any x86 path but SSE2's equal.
    int shortRows;
    SimdPath shortRowsPath;
};

struct WalkSettings {
    const char* name;
    NormSettings norm;
    ScanSettings scan;
};

// Indexed by WalkSet.
constexpr WalkSettings kWalkSettings[] = {
    // Scan: tiles {groupVectors, sumVectors, maxMembers} of the paths scalar,
    // sse2, avx2, avx512 and neon; chunkRows, panelMembers,
    // probeBlockDoubles (512 KiB), probePanelRows; scalarColumns; shortRows
    // and shortRowsPath.
    //
    // generic: the Zen 3 tiles, and on AVX-512 tiles of 4 members x 32
    // columns (8 x 8 for the narrowest groups), no other path.
    {"generic", {8, 32768},
     {{{4, 8, 8}, {4, 8, 8}, {4, 8, 8}, {4, 16, 8}, {4, 8, 8}}, 128, 32, 65536, 128, 0, 0, SimdPath::Scalar}},
    // zen3: 2 members x 16 columns on AVX2, as tuned on Zen 3 (no AVX-512).
    {"zen3", {8, 32768},
     {{{4, 8, 8}, {4, 8, 8}, {4, 8, 8}, {4, 8, 8}, {4, 8, 8}}, 128, 32, 65536, 128, 0, 0, SimdPath::Scalar}},
    // zen5: 4 x 32 on AVX-512 (16 sums, two adders of latency 2 kept busy);
    // one probe column on the scalar lanes, and pools of up to 16 rows on
    // AVX2, where the AVX-512 tile's start and end outweigh its rows.
    {"zen5", {8, 32768},
     {{{4, 8, 8}, {4, 8, 8}, {4, 8, 8}, {4, 16, 8}, {4, 8, 8}}, 128, 32, 65536, 128, 1, 16, SimdPath::Avx2}},
    // neon: the SSE2 tiles (two lanes).
    {"neon", {8, 32768},
     {{{4, 8, 8}, {4, 8, 8}, {4, 8, 8}, {4, 8, 8}, {4, 8, 8}}, 128, 32, 65536, 128, 0, 0, SimdPath::Scalar}},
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
