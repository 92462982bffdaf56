// The norm walks' settings, per walk set (simd/settings.h).
#pragma once

#include <cstdint>

#include "simd/caches.h"
#include "simd/settings.h"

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


// Indexed by WalkSet.
constexpr NormSettings kNormSettings[] = {
    // generic
    {{8, 4, 2, 1}, {8, 4, 2, 1}, 0, 0, 0, 0, 4, {8, 8, 8, 8}, {12, 12, 8, 12}, {0, 0, 0, 0}, 0, 8, 0, 0, {8, 8, 8, 8}, 32768, false, 0, 0, true, false, 0, 0, 0, 0, 0},
    // zen3
    {{8, 4, 2, 1}, {8, 4, 2, 1}, 0, 0, 0, 0, 4, {8, 8, 8, 8}, {12, 12, 8, 12}, {0, 0, 0, 0}, 0, 8, 0, 0, {8, 8, 8, 8}, 32768, false, 0, 0, true, false, 0, 0, 0, 0, 0},
    // zen5
    {{8, 4, 2, 1}, {8, 4, 2, 2}, 131072, 40, 64, 6144, 4, {8, 8, 8, 8}, {12, 12, 8, 16}, {0, 0, 0, 16}, 8192, 8, 16384, 2097152, {8, 8, 8, 4}, 32768, true, 8192, 1024, true, true, 6, 16, 3, 1024, 8192},
    // neon
    {{8, 4, 2, 1}, {8, 4, 2, 1}, 0, 0, 0, 0, 4, {8, 8, 8, 8}, {12, 12, 8, 12}, {0, 0, 0, 0}, 0, 8, 0, 0, {8, 8, 8, 8}, 32768, false, 0, 0, true, false, 0, 0, 0, 0, 0},
};

constexpr const NormSettings& NormSettingsOf(WalkSet set) { return kNormSettings[static_cast<int>(set)]; }
