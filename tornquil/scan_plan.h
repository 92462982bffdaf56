// The plan of one search's scans: which path's code runs, which build of it,
// and the route its scans take, decided once per call from the shape of the
// search and the walk set (PlanScan, in the baseline unit search.cpp) and
// carried out by the walk (tornquil/scan_walk.h) as it stands. With the
// constants of the walk, the settings that no set changes, and the sizes at
// which a plan changes course, so that a test can reach both sides of each.
#pragma once

#include <cstdint>

#include "simd/paths.h"
#include "simd/settings.h"
#include "tornquil/scan_settings.h"

// The walk's constants (see tornquil/scan_walk.h). A group of probe columns
// is at most kGroupVectors vectors wide, then half that, ..., 1 vector
// (kGroupKinds kinds); a tile has at most kTileMostMembers members. Rows go
// in chunks of kChunkRows, whose rows of a group stay in the level-1 cache
// while every tile of a panel passes over them; members in panels of
// kPanelMembers (a multiple of every tile's members). The packed probe block
// holds at most kProbeBlockDoubles (512 KiB): the whole probe once per call
// when it fits, else one group at a time, packed again for each block; of a
// group too large for it, kProbePanelRows rows at a time (a whole number of
// chunks) where the block has no more members than a panel, as many rows as
// the block holds where it has more (a group is then packed again for each
// panel of members). On member lanes, the blocks of up to
// kMemberLaneBlocksPerScan successive trials share a scan, each in lanes of
// its own. Pools of few rows (ShortRowsOf) run on kShortRowsPath.
constexpr int kGroupVectors = 4;
constexpr int kGroupKinds = 3;
constexpr int kTileMostMembers = 8;
constexpr std::int64_t kChunkRows = 128;
constexpr std::int64_t kPanelMembers = 32;
constexpr std::int64_t kProbeBlockDoubles = 65536;
constexpr std::int64_t kProbePanelRows = 128;
constexpr int kMemberLaneBlocksPerScan = 8;
constexpr SimdPath kShortRowsPath = SimdPath::Avx2;

// How a block is scanned: in tiles of the packed probe, with its members in
// the lanes against the probe as it stands (ScanTile::memberLanes), or, for
// a block of one member whose probe is neither packed whole nor fits the
// member lanes, with the probe's columns in the lanes, each block of rows
// transposed as it is read (ColumnLanes), or with the blocks of successive
// trials in the lanes, one member each, their rows transposed as they are
// read (TrialLanes: ScanTile::trialLanes, for the blocks whose rows do not
// fit a full scan of member lanes).
enum class ScanRoute : int { PackedTiles = 0, MemberLanes = 1, ColumnLanes = 2, TrialLanes = 3 };

struct ScanPlan {
    // The code that runs: the scalar lanes for probes of few columns, the
    // short-rows path for pools of few rows, else the path chosen; and its
    // build for the set.
    SimdPath path;
    ScanBuild build;
    // The whole packed probe fits the probe block: packed once per call.
    bool probeWhole;
    ScanRoute route;
    // The most blocks of successive trials one scan takes (1: a block at a
    // time): on member lanes and trial lanes, as many as fill the lanes;
    // with the probe packed whole and rows of one chunk, the set's
    // packedBlocksPerScan.
    int blocksPerScan;
    // On member lanes and trial lanes: scans of up to this many blocks take
    // the lane set of half the width (0: none, or no such lane set).
    int halfLaneBlocks;
    // In packed tiles, for groups of kGroupVectors, half that, ..., 1
    // vectors: the rows of a probe panel packed at a time (m: one panel,
    // packed once for the block, or not at all when the probe is whole).
    std::int64_t panelRows[kGroupKinds];
    // Software prefetch of the packing a scan does for itself, in bytes
    // ahead along each probe column (0: none).
    int packAheadBytes;
};

namespace {

// The doubles in a vector of each path.
constexpr int ScanLanesOf(SimdPath path) {
    switch (path) {
        case SimdPath::Sse2:
        case SimdPath::Neon: return 2;
        case SimdPath::Avx2: return 4;
        case SimdPath::Avx512: return 8;
        case SimdPath::Scalar: break;
    }
    return 1;
}

// The lanes of the lane set of half the width within a path's (AVX2's
// inside AVX-512's), or 0.
constexpr int HalfLanesOf(SimdPath path) { return path == SimdPath::Avx512 ? 4 : 0; }

// The tile and the packed blocks per scan that a build of `path` compiles.
constexpr ScanTile BuildTileOf(SimdPath path, ScanBuild build) {
    return ScanTileOf(path, ScanSettingsOf(SetOfBuild(build)));
}
constexpr int PackedBlocksOf(ScanBuild build) { return ScanSettingsOf(SetOfBuild(build)).packedBlocksPerScan; }

// The members of a tile for groups of `vectors` vectors.
constexpr int TileMembersOf(const ScanTile& tile, int vectors) {
    return tile.sumVectors / vectors < kTileMostMembers ? tile.sumVectors / vectors : kTileMostMembers;
}

// Where a set leaves the path chosen: probes of at most ScalarColumnsOf
// columns run on the scalar lanes, and pools of at most ShortRowsOf rows on
// kShortRowsPath when the path chosen is wider.
constexpr int ScalarColumnsOf(WalkSet set) { return ScanSettingsOf(set).scalarColumns; }
constexpr int ShortRowsOf(WalkSet set) {
#if defined(ARBUSK_X86_64)
    return ScanSettingsOf(set).shortRows;
#else
    static_cast<void>(set);
    return 0;
#endif
}

}  // namespace

// The plan of a search of m pool rows, n probe columns and blocks of
// `members` members on `path` (which the processor supports) with `set`.
// Only for searches that scan (n and members at least 1).
ScanPlan PlanScan(SimdPath path, WalkSet set, std::int64_t m, std::int32_t n, std::int64_t members);
