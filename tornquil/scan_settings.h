// The block scan's settings, per walk set (simd/settings.h), and the tiles
// they give each path (tornquil/scan_walk.h).
#pragma once

#include <cstdint>

#include "simd/paths.h"
#include "simd/settings.h"

// A tile of the scan on one path: the widest group of probe columns, in
// vectors (a power of two), the vectors of sums a tile keeps in registers
// (a multiple of it), and the most members of a tile (a power of two). A
// tile is min(sumVectors / V, maxMembers) members by V vectors of columns,
// for a group of V vectors.
//
// Member lanes: a block of at most memberLanes members (at most the path's
// lanes; 0: never) whose probe does not fit the probe block whole is
// scanned with its members in the lanes, memberColumns probe columns at a
// time read straight from the probe, rather than packing the probe anew
// for each block. A block of at most half the lanes takes the lane set of
// half the width where the path has one (AVX2's inside AVX-512's).
struct ScanTile {
    int groupVectors;
    int sumVectors;
    int maxMembers;
    int memberLanes;
    int memberColumns;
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
    // Indexed by SimdPath: software prefetch, in bytes ahead along each probe
    // column, in the packing that a scan does for itself when the whole
    // probe does not fit the block (0: none). That packing reads a short
    // run of rows of many columns at a time, too short for the hardware's
    // stream detection to reach ahead of it.
    int packAheadBytes[5];
    // Blocks of at most half a path's member lanes: the blocks of up to
    // this many successive trials scanned at once on member lanes, each
    // block in lanes of its own, so that one pass over the probe serves
    // them all (1: a block at a time). Needs a generator that can look
    // ahead (DrawSource::peek); at most 8.
    int blocksPerScan;
    // Blocks of at most chunkRows rows whose probe is packed whole: the
    // blocks of this many successive trials scanned at once in the packed
    // layout, one after another within each group, so that they share the
    // scan's set-up (1: a block at a time). Needs a generator that can look
    // ahead; at most 8.
    int packedBlocksPerScan;
};

// Indexed by WalkSet: tiles {groupVectors, sumVectors, maxMembers,
// memberLanes, memberColumns} of the paths scalar, sse2, avx2, avx512 and
// neon; chunkRows, panelMembers, probeBlockDoubles (512 KiB),
// probePanelRows; scalarColumns; shortRows and shortRowsPath;
// packAheadBytes per path; blocksPerScan; packedBlocksPerScan.
constexpr ScanSettings kScanSettings[] = {
    // Scan, generic: the Zen 3 tiles; one probe column on the scalar lanes
    // (on both processors of the record the scalar lanes ran 512 rows, 4
    // members, 1 column at 1.2 to 1.6 times each wider path); on AVX-512
    // tiles of 4 members x 32 columns (8 x 8 for the narrowest groups), and
    // the AVX-512 settings of zen5: pools of up to 16 rows on AVX2, blocks
    // of up to eight members on member lanes, 16 probe columns at a time,
    // and up to eight trials sharing a scan on them (on the Zen 5 class
    // processor AVX-512 with generic then ran 4000 rows, 4 members, 200
    // columns at 3.4 times, and 8 rows, 16 members, 8 columns at 1.17
    // times what it did without them).
    {{{4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 16, 8, 8, 16}, {4, 8, 8, 0, 0}}, 128, 32, 65536, 128, 1, 16, SimdPath::Avx2,
      {0, 0, 0, 0, 0}, 8, 1},
    // Scan, zen3: 2 members x 16 columns on AVX2, as tuned on Zen 3 (no
    // AVX-512); one probe column on the scalar lanes (3.67 G/s there, against
    // 3.02 on AVX2, in the Zen 3 class record).
    {{{4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}}, 128, 32, 65536, 128, 1, 0, SimdPath::Scalar,
      {0, 0, 0, 0, 0}, 1, 1},
    // Scan, zen5: 4 x 32 on AVX-512 (16 sums, two adders of latency 2 kept
    // busy); one probe column on the scalar lanes, and pools of up to 16
    // rows on AVX2, where the AVX-512 tile's start and end outweigh its rows;
    // a probe packed for each scan is prefetched 512 bytes ahead on AVX-512
    // (its eight columns at a time wait on the level-3 cache otherwise; on
    // AVX2 and SSE2 it gained nothing); blocks of up to eight members on
    // AVX-512 and four on AVX2 whose probe is not packed whole go on member
    // lanes, 16 and 8 probe columns at a time (4000 rows, 200 columns: 21 to
    // 23 G/s at 4 members and 30 to 32 at 8, against 15 and 22 packing the
    // probe for each block; on SSE2 two members gained nothing); the
    // blocks of up to eight trials share a scan on member lanes where they
    // fit them (4000 rows, 4 members, 200 columns: two blocks in the eight
    // lanes of AVX-512 ran 1.85 to 2.27 times as fast as one block in four);
    // with the probe packed whole and pools of at most 128 rows, the blocks
    // of four trials share a scan (64 rows, 8 members, 8 columns: 1.30 to
    // 1.42 times as fast as one block at a time on AVX-512, where a scan's
    // set-up costs about two thirds of its 64 rows, against 0.92 to 1.17 for
    // two blocks in the same runs; from 64 to 128 rows and 16 to 32 members
    // four blocks ran as fast as one; eight gained a little more on the
    // smallest blocks and lost a little on the larger; with more rows two
    // blocks crowd the level-1 cache, and at 256 and 1000 rows ran up to
    // 9 % slower).
    {{{4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 4, 8}, {4, 16, 8, 8, 16}, {4, 8, 8, 0, 0}}, 128, 32, 65536, 128, 1, 16, SimdPath::Avx2,
      {0, 0, 0, 512, 0}, 8, 4},
    // Scan, neon: the SSE2 tiles (two lanes).
    {{{4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}}, 128, 32, 65536, 128, 0, 0, SimdPath::Scalar,
      {0, 0, 0, 0, 0}, 1, 1},
};

constexpr const ScanSettings& ScanSettingsOf(WalkSet set) { return kScanSettings[static_cast<int>(set)]; }
