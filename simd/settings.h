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
    // EuclidRuns over at most cachedRunValues values in all (an input the
    // caches hold; 0: never) in runs of at least cachedRunLength values:
    // cachedRunGroups registers side by side. Runs shorter than
    // cachedPartsRunLength, and all runs of an input of at most
    // level1Values values (below), take the next runs of the same parts, so
    // that no more streams are read than lanes, each lane's runs adjacent;
    // longer runs take the groups from distant parts, each lane reading one
    // run after another of a part of its own. Either only where its streams
    // do not crowd a set of the level-1 cache (see RunLayoutOf).
    PerWidth cachedRunGroups;
    std::int64_t cachedRunValues;
    int cachedRunLength;
    int cachedPartsRunLength;
    // Inputs of at most level1Values values are read from the level-1 cache.
    std::int64_t level1Values;
    // Runs of two and three values: parts of the runs walked side by side,
    // each in memory order.
    int shortRunParts;
    // EuclidStrided and EuclidSliceSweep: adjacent output vectors per block.
    PerWidth blockVectors;
    // Windows narrower than a block: registers of sums of slabs from
    // distant parts of the input, their windows packed end to end.
    PerWidth narrowSlabVectors;
    // Windows of a block up to wholeWindowVectors vectors in inputs of more
    // than wholeWindowValues and at most memoryValues values (read from the
    // level-2 or level-3 cache): summed as one block, the whole window in
    // registers, in one pass per slab that reads it in memory order (0: in
    // blocks of blockVectors).
    PerWidth wholeWindowVectors;
    std::int64_t wholeWindowValues;
    // EuclidSliceSweep over a window wider than a block: slices folded into
    // each pass (the window is loaded and stored once per group of them),
    // but one slice per pass for a window of at most plainSweepSlots slots
    // (which then stays in the level-1 cache) in an input of more than
    // memoryValues values, in blocks of sweepBlockVectors vectors.
    int foldedSlices;
    std::int64_t plainSweepSlots;
    // Inputs of more than memoryValues values are read from memory rather
    // than the caches: only they take the plain sweep (above) and the lane
    // set of half the width for large slabs (below). From the caches,
    // folding slices and the full width are faster.
    std::int64_t memoryValues;
    PerWidth sweepBlockVectors;
    // A slab of at most this many values is summed in registers, a block at
    // a time, with a single store per slot.
    std::int64_t wholeSlabValues;
    // EuclidSliceSweep: the first block of a window ends where the next
    // slot's address is a multiple of 64 bytes when the window starts on an
    // 8-byte boundary (a head block of fewer slots), so that the loads of
    // the whole blocks of a stride of a multiple of 8 slots are aligned.
    bool alignBlocks;
    // Software prefetch, in bytes ahead of a block's loads along their own
    // stream (0: none): in the slice sweep's passes of one slice each (X read
    // as one stream), and in blocks summed whole over a slab larger than
    // wholeSlabValues (a stream per slice).
    int sweepAheadBytes;
    int wholeAheadBytes;
    // Windows narrower than one vector of eight lanes: summed on the lane set
    // of half the width inside the eight-lane path (AVX2's inside AVX-512's),
    // which packs windows of four to seven slots end to end rather than one
    // to a register.
    bool narrowOnHalfLanes;
    // Windows of at least a block in slabs larger than wholeSlabValues, in
    // inputs of more than memoryValues values: summed on the lane set of half
    // the width inside the eight-lane path, whose 32-byte loads and stores
    // draw more of the memory on some processors.
    bool largeSlabsOnHalfLanes;
    // Of those slabs, the ones EuclidStrided sums whole with at least
    // quarterLaneSlices slices (0: none) go to the two-lane set inside the
    // eight-lane path instead, in blocks of quarterBlockVectors vectors: with
    // six or more streams side by side, its 16-byte loads drew more of the
    // memory than the 32-byte ones on the Zen 5 class processor.
    int quarterLaneSlices;
    int quarterBlockVectors;
    // EuclidRuns with at most fewLongRuns runs of at least two blocks of
    // chainBlockValues values: each run's chain takes a block of squares at
    // a time wherever that gives the chain's own bits, one run after another
    // (0: every chain a value at a time). A few runs leave too few chains to
    // overlap, and one chain alone runs at the adder's latency. Its loads are
    // preceded by prefetches chainAheadBytes ahead (0: none).
    int fewLongRuns;
    int chainBlockValues;
    int chainAheadBytes;
};

// The level-1 data caches of the processors in the record: 64 sets of
// 64-byte lines, so addresses 4 KiB apart share a set. Eight streams that
// share one (the eight lanes of one group of runs 512 values long) still
// run at full speed there.
constexpr std::int64_t kCacheLineBytes = 64;
constexpr std::int64_t kCacheWayBytes = 4096;
constexpr int kStreamsPerCacheSet = 8;

// The most of `lanes` x `groups` streams, lane l of group g starting at
// l * laneStride + g * groupStride doubles, that start in one set of the
// level-1 cache.
constexpr int MostStreamsPerCacheSet(int lanes, int groups, std::int64_t laneStride, std::int64_t groupStride) {
    constexpr std::int64_t kSets = kCacheWayBytes / kCacheLineBytes;
    int streams[kSets] = {};
    int most = 0;
    for (int l = 0; l < lanes; ++l) {
        for (int g = 0; g < groups; ++g) {
            const std::int64_t bytes = (l * laneStride + g * groupStride) * 8;
            const int same = ++streams[bytes % kCacheWayBytes / kCacheLineBytes];
            most = same > most ? same : most;
        }
    }
    return most;
}

// How EuclidRuns puts the runs into the lanes: runGroups registers of runs
// from distant parts, or cachedRunGroups registers of the next runs of the
// same parts (adjacent) or of distant parts.
enum class RunLayout : int { Parts, CachedAdjacent, CachedParts };

// The layout of EuclidRuns over n values in runs of len values on `lanes`
// lanes: cachedRunGroups for a small input of runs long enough, laid out as
// the run length and the input's size say, but not where that layout puts
// more streams into one set of the level-1 cache than it holds at full
// speed. (Runs of 512 or 1024 values put the 16 streams of two adjacent
// groups of eight lanes into one set, and ran at 0.77 to 0.82 of one group;
// 200 runs of 128 values from distant parts likewise, at 0.84.)
constexpr RunLayout RunLayoutOf(const NormSettings& norm, int lanes, std::int64_t n, std::int64_t len) {
    if (n > norm.cachedRunValues || len < norm.cachedRunLength) return RunLayout::Parts;
    const int groups = norm.cachedRunGroups.Of(lanes);
    const std::int64_t part = n / len / (groups * lanes);
    if (len >= norm.cachedPartsRunLength && n > norm.level1Values) {
        const int most = MostStreamsPerCacheSet(lanes, groups, part * len, lanes * part * len);
        return most <= kStreamsPerCacheSet ? RunLayout::CachedParts : RunLayout::Parts;
    }
    const int most = MostStreamsPerCacheSet(lanes, groups, groups * part * len, len);
    return most <= kStreamsPerCacheSet ? RunLayout::CachedAdjacent : RunLayout::Parts;
}

constexpr bool SameWidths(const PerWidth& a, const PerWidth& b) {
    return a.one == b.one && a.two == b.two && a.four == b.four && a.eight == b.eight;
}

// Every field alike: the norm walks of the two sets are the same code.
constexpr bool SameNormSettings(const NormSettings& a, const NormSettings& b) {
    return SameWidths(a.runGroups, b.runGroups) && SameWidths(a.cachedRunGroups, b.cachedRunGroups) &&
           a.cachedRunValues == b.cachedRunValues && a.cachedRunLength == b.cachedRunLength &&
           a.cachedPartsRunLength == b.cachedPartsRunLength && a.level1Values == b.level1Values &&
           a.shortRunParts == b.shortRunParts &&
           SameWidths(a.blockVectors, b.blockVectors) && SameWidths(a.narrowSlabVectors, b.narrowSlabVectors) &&
           SameWidths(a.wholeWindowVectors, b.wholeWindowVectors) && a.wholeWindowValues == b.wholeWindowValues &&
           a.foldedSlices == b.foldedSlices && a.plainSweepSlots == b.plainSweepSlots &&
           a.memoryValues == b.memoryValues &&
           SameWidths(a.sweepBlockVectors, b.sweepBlockVectors) && a.wholeSlabValues == b.wholeSlabValues &&
           a.alignBlocks == b.alignBlocks && a.sweepAheadBytes == b.sweepAheadBytes &&
           a.wholeAheadBytes == b.wholeAheadBytes && a.narrowOnHalfLanes == b.narrowOnHalfLanes &&
           a.largeSlabsOnHalfLanes == b.largeSlabsOnHalfLanes && a.quarterLaneSlices == b.quarterLaneSlices &&
           a.quarterBlockVectors == b.quarterBlockVectors && a.fewLongRuns == b.fewLongRuns &&
           a.chainBlockValues == b.chainBlockValues && a.chainAheadBytes == b.chainAheadBytes;
}

// The block scan's settings (tornquil/scan_walk.h).
//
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

struct WalkSettings {
    const char* name;
    NormSettings norm;
    ScanSettings scan;
};

// Indexed by WalkSet.
constexpr WalkSettings kWalkSettings[] = {
    // Norm: see NormSettings. Scan: tiles {groupVectors, sumVectors,
    // maxMembers, memberLanes, memberColumns} of the paths scalar, sse2,
    // avx2, avx512 and neon;
    // chunkRows, panelMembers, probeBlockDoubles (512 KiB), probePanelRows;
    // scalarColumns; shortRows and shortRowsPath; packAheadBytes per path;
    // blocksPerScan; packedBlocksPerScan.
    //
    // Norm, generic, zen3 and neon: the walks tuned on Zen 3, and on AVX-512
    // strides under eight slots on the four-lane walk inside it, packed end
    // to end. On the one AVX-512 processor of the record the eight lanes, a
    // window to a register, ran 5 x 20 x 20000 d=2 at 0.68 of the four.
    // That walk runs with generic on AVX-512 processors no set names and
    // with zen3 on Zen 4 (AMD family 25 too; not measured, but its 512-bit
    // operations take two 256-bit halves, which favours the packed four
    // lanes the more); never on Zen 3 (no AVX-512) or NEON.
    //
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
    {"generic", {{8, 4, 2, 1}, {8, 4, 2, 1}, 0, 0, 0, 0, 4, {8, 8, 8, 8}, {12, 12, 8, 12}, {0, 0, 0, 0}, 0, 8, 0, 0, {8, 8, 8, 8}, 32768, false, 0, 0, true, false, 0, 0, 0, 0, 0},
     {{{4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 16, 8, 8, 16}, {4, 8, 8, 0, 0}}, 128, 32, 65536, 128, 1, 16, SimdPath::Avx2,
      {0, 0, 0, 0, 0}, 8, 1}},
    // Scan, zen3: 2 members x 16 columns on AVX2, as tuned on Zen 3 (no
    // AVX-512); one probe column on the scalar lanes (3.67 G/s there, against
    // 3.02 on AVX2, in the Zen 3 class record).
    {"zen3", {{8, 4, 2, 1}, {8, 4, 2, 1}, 0, 0, 0, 0, 4, {8, 8, 8, 8}, {12, 12, 8, 12}, {0, 0, 0, 0}, 0, 8, 0, 0, {8, 8, 8, 8}, 32768, false, 0, 0, true, false, 0, 0, 0, 0, 0},
     {{{4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}}, 128, 32, 65536, 128, 1, 0, SimdPath::Scalar,
      {0, 0, 0, 0, 0}, 1, 1}},
    // Norm, zen5: one stream draws as much of the memory as eight here, and
    // slices read side by side draw less, so in inputs of more than 16 MiB
    // (half the level-3 cache) windows of up to 16384 slots are swept one
    // slice per pass (blocks of four vectors on AVX-512), prefetching 8 KiB
    // ahead (from the caches, folding slices ran 1.1 to 2.3 times as fast:
    // 64 x 1000 to 4096 x 512; at 32 MiB the plain sweep was 1.3 to 1.8 times
    // as fast); blocks summed whole over a large slab prefetch 1 KiB ahead in
    // each slice; strides under eight slots take the four-lane walk inside
    // AVX-512, and so do windows in slabs beyond the whole-slab limit in
    // inputs of more than 16 MiB (its 32-byte loads and stores drew 10 to 25
    // % more of the memory there than the eight-lane walk's; from the caches,
    // 10000 x 4 ran at 0.67 of the eight lanes), except that slabs summed
    // whole with six or more slices take the two-lane walk, 16 vectors a
    // block (1.18 times the four lanes at 1e6 x 8 d=2, 1.34 at 5e5 x 16, 1.77
    // at 1e5 x 64, 1.02 to 1.04 at six and seven slices; at four and five
    // slices the four lanes ran 1.07 to 1.2 times as fast, and 8 vectors a
    // block on two lanes at 0.89 to 0.94 of 16); windows of 65 to 128 slots
    // in inputs of 64 KiB to 16 MiB are summed whole, 16 vectors in registers
    // at most, reading each slab once in memory order (1.1 to 1.9 times the
    // folded sweep from 72 x 100 to 127 x 4000; in inputs the level-1 cache
    // holds, and up to 64 KiB, the blocks ran up to 15 % faster); whole
    // blocks start on 64-byte boundaries; up to three long runs take their
    // chains 1024 values at a time, prefetching 8 KiB ahead (one chain value
    // by value ran at 1.5 G/s, the block walk at 3 to 3.8, the memory's
    // pace); runs of at least 40 values in inputs of up to 1 MiB (the level-2
    // cache) go two groups at a time on AVX-512 (one group's chains set the
    // pace there; runs of 8 to 24 values lost 4 to 9 % and keep one group):
    // the groups' runs adjacent in inputs of up to 48 KiB (the level-1 cache;
    // 3 to 5 % faster there than distant parts at 64 x 64) and in runs of
    // fewer than 64 values (40 to 56 values: 1.15 to 1.2 times one group,
    // distant parts 1.05 to 1.15), from distant parts otherwise (1.05 to 1.29
    // times one group from 72 x 200 to 1000 x 128, where adjacent runs of 72
    // to 104 values ran at 0.93 to 0.97 of one group); one group where the
    // layout's streams crowd a set of the level-1 cache (RunLayoutOf).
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
    {"zen5",
     {{8, 4, 2, 1}, {8, 4, 2, 2}, 131072, 40, 64, 6144, 4, {8, 8, 8, 8}, {12, 12, 8, 16}, {0, 0, 0, 16}, 8192, 8, 16384, 2097152, {8, 8, 8, 4}, 32768, true, 8192, 1024, true, true, 6, 16, 3, 1024, 8192},
     {{{4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 4, 8}, {4, 16, 8, 8, 16}, {4, 8, 8, 0, 0}}, 128, 32, 65536, 128, 1, 16, SimdPath::Avx2,
      {0, 0, 0, 512, 0}, 8, 4}},
    // Scan, neon: the SSE2 tiles (two lanes).
    {"neon", {{8, 4, 2, 1}, {8, 4, 2, 1}, 0, 0, 0, 0, 4, {8, 8, 8, 8}, {12, 12, 8, 12}, {0, 0, 0, 0}, 0, 8, 0, 0, {8, 8, 8, 8}, 32768, false, 0, 0, true, false, 0, 0, 0, 0, 0},
     {{{4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}, {4, 8, 8, 0, 0}}, 128, 32, 65536, 128, 0, 0, SimdPath::Scalar,
      {0, 0, 0, 0, 0}, 1, 1}},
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
