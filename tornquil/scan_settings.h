// The block scan's settings, per walk set (simd/settings.h): the generic set
// is the base, and each core family's set names the fields it changes, each
// with why and the record that shows it (bench/results; the measurements in
// full: bench/tuning-scan.md). The settings that no set changes are
// constants of the walk (tornquil/scan_plan.h). Sets that give the same code
// on a path share one build of it (ScanBuildOf below).
#pragma once

#include "simd/paths.h"
#include "simd/settings.h"

// The tile of a wide path as a set may change it: the vectors of sums a tile
// keeps in registers (a multiple of the widest group's vectors); member
// lanes, where a block of at most memberLanes members (at most the path's
// lanes; 0: never) whose probe is not packed whole is scanned with its
// members in the lanes, memberColumns probe columns at a time, rather than
// packing the probe anew for each block; the software prefetch, in bytes
// ahead along each probe column, of the packing that a scan does for itself
// when the whole probe does not fit the block (0: none); and column lanes,
// where a block of one member whose probe is not packed whole and does not
// fit the member lanes is scanned with two or more probe columns in the
// lanes, each block of rows transposed as it is read, rather than packed
// anew for each block; and trial lanes, where such blocks of one member
// (whose rows do not fit the block transposed for a full scan of member
// lanes) are scanned with the blocks of successive trials in the lanes, one
// trial's member in each, their rows transposed as they are read, against
// the probe as it stands (any number of columns; a scan of one block then
// goes on column lanes where the tile has them).
struct ScanTile {
    int sumVectors;
    int memberLanes;
    int memberColumns;
    int packAheadBytes;
    bool columnLanes;
    bool trialLanes;
};

struct ScanSettings {
    // Probe column counts up to this one run on the scalar lanes, where a
    // wide vector would hold mostly padding (0: never).
    int scalarColumns;
    // Blocks of at most chunkRows rows whose probe is packed whole: the
    // blocks of this many successive trials scanned at once in the packed
    // layout, one after another within each group, so that they share the
    // scan's set-up (1: a block at a time). At most 8.
    int packedBlocksPerScan;
#if defined(ARBUSK_X86_64)
    // Pool row counts up to this one run on AVX2 when the path chosen is
    // AVX-512 (0: never): a tile's rows then cost less than its start and
    // end, which AVX2 does in fewer steps.
    int shortRows;
    // The tiles of the wide paths; SSE2's and the scalar lanes' are
    // kPlainTile in every set.
    ScanTile avx2;
    ScanTile avx512;
#endif
};

// The builds of each path's scan: a set runs the build ScanBuildOf names for
// it, and sets whose settings the path's walk reads alike share one.
enum class ScanBuild : int {
    Generic = 0,
    Zen3 = 1,  // the AVX-512 path only
    Zen5 = 2,
};

namespace {

// 8 vectors of sums, no member lanes, no prefetch.
constexpr ScanTile kPlainTile{8, 0, 0, 0, false, false};

// The base, for every processor no other set names.
constexpr ScanSettings GenericSet() {
    ScanSettings s{};
    // One probe column: the scalar lanes ran 512 x 4 x 1 at 1.2 to 1.6
    // times each wider path on both processors (amd-25-unknown.md, amd-26-2.md).
    s.scalarColumns = 1;
    s.packedBlocksPerScan = 1;
#if defined(ARBUSK_X86_64)
    s.avx2 = kPlainTile;
    // zen5's AVX-512 walk, which only AVX-512 processors run: 4000 x 4 x 200
    // at 3.4 times and 8 x 16 x 8 at 1.17 times without it (amd-26-2.md);
    // and blocks of one member against a probe packed anew for each block on
    // column lanes: 100000 rows against 2, 9 and 16 columns at 46, 93 and
    // 120 us a trial against 85, 181 and 209; and such blocks of successive
    // trials on trial lanes: 100000 rows against 1, 2, 9 and 16 columns at
    // 12 to 16, 15 to 20, 31 to 34 and 44 to 46 us a trial against 60, 51,
    // 111 and 134 on column lanes and the scalar lanes (bench/tuning-scan.md).
    s.shortRows = 16;
    s.avx512 = ScanTile{16, 8, 16, 0, true, true};
#endif
    return s;
}

// AMD family 25 (Zen 3, and Zen 4 with AVX-512).
constexpr ScanSettings Zen3Set() {
    ScanSettings s = GenericSet();
#if defined(ARBUSK_X86_64)
    // The AVX-512 walk as it was before zen5's: not measured on Zen 4, the
    // one processor of the family with AVX-512 (amd-25-unknown.md has no AVX-512).
    s.shortRows = 0;
    s.avx512 = kPlainTile;
#endif
    return s;
}

// AMD family 26 (Zen 5).
constexpr ScanSettings Zen5Set() {
    ScanSettings s = GenericSet();
    // Pools of at most a chunk of rows, probe packed whole: four trials share
    // a scan, 64 x 8 x 8 at 1.30 to 1.42 times one at a time (amd-26-2.md).
    s.packedBlocksPerScan = 4;
#if defined(ARBUSK_X86_64)
    // Blocks of up to four members on AVX2's lanes, 8 columns at a time:
    // 4000 x 4 x 200 at 1.4 times packing the probe per block (amd-26-2.md).
    s.avx2.memberLanes = 4;
    s.avx2.memberColumns = 8;
    // ... and a block of one member on column lanes, as on AVX-512: 100000
    // rows against 2, 9 and 16 columns at 47, 115 and 128 us a trial
    // against 73, 187 and 246 (bench/tuning-scan.md).
    s.avx2.columnLanes = true;
    // ... and of successive trials on trial lanes, as on AVX-512: 1, 2, 9
    // and 16 columns at 16, 20 to 22, 68 to 71 and 100 to 116 us a trial
    // against 61, 52, 148 and 151 (bench/tuning-scan.md).
    s.avx2.trialLanes = true;
    // A probe packed per scan waits on the level-3 cache: prefetched 512
    // bytes ahead on AVX-512 (on AVX2 and SSE2 it gained nothing; amd-26-2.md).
    s.avx512.packAheadBytes = 512;
#endif
    return s;
}

// 64-bit ARM.
constexpr ScanSettings NeonSet() {
    ScanSettings s = GenericSet();
    // No ARM processor in the record: one probe column stays on NEON.
    s.scalarColumns = 0;
    return s;
}

// The settings of `set`; a set that no processor of this machine can have
// (the x86 sets on 64-bit ARM, the NEON set on x86-64) gives the base.
constexpr ScanSettings ScanSettingsOf(WalkSet set) {
    switch (set) {
#if defined(ARBUSK_X86_64)
        case WalkSet::Zen3: return Zen3Set();
        case WalkSet::Zen5: return Zen5Set();
#endif
#if defined(ARBUSK_AARCH64)
        case WalkSet::Neon: return NeonSet();
#endif
        default: break;
    }
    return GenericSet();
}

// The tile that `path`'s walk reads in `settings`.
constexpr ScanTile ScanTileOf(SimdPath path, const ScanSettings& settings) {
#if defined(ARBUSK_X86_64)
    if (path == SimdPath::Avx2) return settings.avx2;
    if (path == SimdPath::Avx512) return settings.avx512;
#endif
    static_cast<void>(path);
    static_cast<void>(settings);
    return kPlainTile;
}

// The build of `path`'s scan that `set` runs. zen3 changes only AVX-512's
// tile (and the route to AVX2, taken before any build runs): on the other
// paths it runs generic's build. neon changes only the route to the scalar
// lanes: generic's build. zen5 differs from generic on every path (the packed
// blocks per scan). A machine of one set has one build.
constexpr ScanBuild ScanBuildOf(SimdPath path, WalkSet set) {
#if !defined(ARBUSK_X86_64)
    // One set on this machine.
    static_cast<void>(path);
    static_cast<void>(set);
    return ScanBuild::Generic;
#else
    switch (set) {
        case WalkSet::Zen5: return ScanBuild::Zen5;
        case WalkSet::Zen3: return path == SimdPath::Avx512 ? ScanBuild::Zen3 : ScanBuild::Generic;
        case WalkSet::Generic:
        case WalkSet::Neon: break;
    }
    return ScanBuild::Generic;
#endif
}

// The set whose settings a build compiles.
constexpr WalkSet SetOfBuild(ScanBuild build) {
    switch (build) {
        case ScanBuild::Zen3: return WalkSet::Zen3;
        case ScanBuild::Zen5: return WalkSet::Zen5;
        case ScanBuild::Generic: break;
    }
    return WalkSet::Generic;
}

}  // namespace
