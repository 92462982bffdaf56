// The norm walks' settings (vexlen/norm_walks.h), per walk set
// (simd/settings.h): the generic set, and each core family's set as the few
// fields it changes, with why and the benchmark record that measured it.
// The measurements themselves are in bench/tuning-norms.md. None of the
// settings changes which values an output's chain adds or in which order.
//
// From the settings, a lane width and the caches' sizes, NormTilesFor
// derives every size and threshold the walks use; the plan of a call
// (vexlen/norm_plan.h) reads the same record at run time in the baseline
// unit, and the walks read it as constants, so there is one derivation of
// each. The thresholds that follow from the caches are set as shares of a
// cache level (simd/caches.h): a set names which of them a core family uses
// and at what share of which level, and the sizes come from the processor's
// own report, read once with the path (ChooseSimdPath); the walks are
// compiled with the fallback caches' tiles and read only whether such a
// threshold is set, which the caches do not change.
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
};

struct NormSettings {
    // EuclidRuns over inputs of at most cachedRunShare of a cache in all
    // (an input the caches hold; none: never) in runs of at least
    // cachedRunLength values: cachedRunGroups registers side by side. Runs
    // shorter than cachedPartsRunLength, and all runs of an input of at
    // most level1Share, take the next runs of the same parts, so that no
    // more streams are read than lanes, each lane's runs adjacent; longer
    // runs take the groups from distant parts, each lane reading one run
    // after another of a part of its own. Either only where its streams do
    // not crowd a set of the level-1 cache (PlanRuns).
    PerWidth cachedRunGroups;
    CacheShare cachedRunShare;
    int cachedRunLength;
    int cachedPartsRunLength;
    CacheShare level1Share;
    // EuclidRuns in runs of at least the lanes and shorter than
    // shortRunLength values (0: none) in an input the caches hold (of at
    // most memoryShare of a cache, or any without it): shortRunGroups
    // registers side by side, each lane's runs adjacent, so that more
    // chains overlap the transposes; not where its streams crowd a set of
    // the level-1 cache (PlanRuns).
    PerWidth shortRunGroups;
    int shortRunLength;
    // ... and, from shortRunLength on, in runs shorter than
    // adjacentRunLength (0: none): cachedRunGroups groups, likewise.
    int adjacentRunLength;
    // ... and in an input read from memory (more than memoryShare of a
    // cache), runs of memoryPartsLeast to memoryPartsMost values (per lane
    // width; 0: none): cachedRunGroups groups from distant parts, their
    // blocks' rows loaded whole where wholeRowTransposes says so (PlanRuns
    // likewise).
    int memoryPartsLeast;
    PerWidth memoryPartsMost;
    // ... and in an input beyond cachedRunShare, runs of at least
    // longRunLength values (per lane width; 0: none): likewise, their rows
    // loaded as in one group (PlanRuns).
    PerWidth longRunLength;
    // Windows narrower than a block: registers of sums of slabs from
    // distant parts of the input, their windows packed end to end; the
    // slabs left over (all of them, in fewer slabs than parts) one at a
    // time, in an input read from memory (more than memoryShare of a
    // cache) prefetching narrowAheadBytes ahead (0: none).
    PerWidth narrowSlabVectors;
    int narrowAheadBytes;
    // Windows of a block up to wholeWindowVectors vectors in inputs of more
    // than wholeWindowValues values and at most memoryShare (read from the
    // level-2 or level-3 cache): summed as one block, the whole window in
    // registers, in one pass per slab that reads it in memory order (0:
    // never); windows of a whole number of vectors only up to
    // evenWholeWindowVectors.
    PerWidth wholeWindowVectors;
    PerWidth evenWholeWindowVectors;
    std::int64_t wholeWindowValues;
    // Inputs of more than memoryShare of a cache are read from memory
    // rather than the caches (none: every input alike): only they take
    // passes of one slice (below) and the lane sets of half or a quarter of
    // the width for large slabs. From the caches, folding slices and the
    // full width are faster.
    CacheShare memoryShare;
    // EuclidSliceSweep over a window wider than a block in a slab beyond
    // the whole-slab limit: one slice per pass for a window of at most
    // plainSweepShare of a cache (which it then stays in) in an input read
    // from memory (none: never), else kFoldedSlices slices per pass; either
    // in blocks of sweepBlockVectors vectors.
    CacheShare plainSweepShare;
    // ... and over slabs of more than plainSweepLength slices beyond the
    // whole-slab limit in an input read from memory (0: never): one slice
    // per pass, whatever the window.
    int plainSweepLength;
    // ... and from the last-level cache (inputs of more than
    // cachedSweepShare of a cache and at most memoryShare; none: never),
    // over windows of at least wideSweepShare: the folded passes in blocks
    // of a block's vectors (kBlockVectors) rather than sweepBlockVectors,
    // prefetching wholeAheadBytes ahead along each slice.
    CacheShare cachedSweepShare;
    CacheShare wideSweepShare;
    PerWidth sweepBlockVectors;
    // EuclidSliceSweep: the first block of a window ends where the next
    // slot's address is a multiple of 64 bytes when the window starts on an
    // 8-byte boundary (a head block of fewer slots), so that the loads of
    // the whole blocks of a stride of a multiple of 8 slots are aligned.
    bool alignBlocks;
    // Software prefetch, in bytes ahead of a block's loads along their own
    // stream (0: none): in passes of one slice (X read as one stream), and
    // in blocks summed whole over a slab beyond the whole-slab limit (a
    // stream per slice).
    int sweepAheadBytes;
    int wholeAheadBytes;
    // Windows of at least a block in slabs beyond the whole-slab limit, in
    // inputs read from memory: summed on the lane set of half the width
    // inside the eight-lane path, whose 32-byte loads and stores draw more
    // of the memory on some processors.
    bool largeSlabsOnHalfLanes;
    // Of those slabs, the ones EuclidStrided sums whole with at least
    // quarterLaneSlices slices (0: none) go to the two-lane set inside the
    // eight-lane path instead, in blocks of quarterBlockVectors vectors.
    int quarterLaneSlices;
    int quarterBlockVectors;
    // EuclidRuns with at most fewLongRuns runs (per lane width) of at least
    // two blocks of chainBlockValues values: each run's chain takes a block
    // of squares at a time wherever that gives the chain's own bits, one run
    // after another (0: every chain a value at a time). A few runs leave too
    // few chains to overlap, and one chain alone runs at the adder's
    // latency. Its loads are preceded by prefetches chainAheadBytes ahead
    // (0: none).
    PerWidth fewLongRuns;
    int chainBlockValues;
    int chainAheadBytes;
    // EuclidRuns in groups of runs transposed (runs of at least the lanes)
    // in an input the caches hold (of at most memoryShare of a cache, or
    // any without it): the blocks' rows loaded whole
    // (LoadRowsTransposed) rather than as the lane set loads a block.
    bool wholeRowTransposes;
    // EuclidStrided and EuclidSliceSweep over windows of at most
    // chainWindowSlots slots (per lane width; 0: none) in slabs of at least
    // chainWindowValues values whose vectors hold two such blocks or more,
    // in fewer slabs than the narrow-slab walk puts side by side (so that it
    // would take them one at a time): the chains of each window likewise,
    // side by side.
    PerWidth chainWindowSlots;
    std::int64_t chainWindowValues;
};

// The base, for every processor that no set names, on the paths of four
// lanes and fewer: the walks tuned on Zen 3 (bench/results/amd-25-unknown.md),
// which are never slower than the plain walk on the processors of the
// record, every input walked alike whatever its size. The eight-lane path
// runs zen5's build under every set (NormBuildOf): Zen 5 is the one
// processor of the records that has it. The shape map of each record says
// how far the generic set is from the set of choice point by point.
constexpr NormSettings GenericNormSettings() {
    NormSettings s{};
    s.cachedRunGroups = {8, 4, 2, 1};
    s.shortRunGroups = {0, 0, 0, 0};
    // Narrow windows: 12 registers of slabs side by side on one and two
    // lanes, 8 on four (Zen 3).
    s.narrowSlabVectors = {12, 12, 8, 8};
    s.wholeWindowVectors = {0, 0, 0, 0};
    s.sweepBlockVectors = {8, 8, 8, 8};
    return s;
}

// Zen 5 class (AMD family 26), and the eight-lane path of every set: one
// stream draws as much of the memory as eight, and slices read side by side
// draw less; two 512-bit adders of latency 2. Each change below was
// measured in bench/results/amd-26-2.md (figures in bench/tuning-norms.md).
constexpr NormSettings Zen5NormSettings() {
    NormSettings s = GenericNormSettings();
    // Narrow windows on eight lanes: 6 registers of slabs side by side.
    // With 12 or 16, windows of 9 to 31 slots ran at a third to a tenth of
    // 6's pace (2027-01-03, bench/tuning-norms.md), 6 as fast as 8 or
    // faster elsewhere.
    s.narrowSlabVectors.eight = 6;
    // Inputs beyond half the last level (the 32 MiB level-3 cache: beyond
    // 16 MiB) are read from memory.
    s.memoryShare = {CacheLevel::Last, 1, 2};
    // Eight lanes. Windows of 33 to 128 slots in inputs of 64 KiB to that
    // size summed whole, 16 vectors in registers, each slab read once in
    // memory order, and so are windows of 129 to 255 slots that are not a
    // whole number of vectors (their folded blocks end in a partial
    // vector): in Octave 1.06 to 1.11 times the folded passes' pace at
    // 256 KiB, 1.14 to 1.29 at 8 MiB, where whole vectors' windows ran 0.89
    // to 0.98 (bench/tuning-norms.md); blocks of four vectors for folded
    // passes.
    s.wholeWindowVectors.eight = 32;
    s.evenWholeWindowVectors.eight = 16;
    s.wholeWindowValues = 8192;
    s.sweepBlockVectors.eight = 4;
    // From the caches, the blocks of runs transposed load their rows whole:
    // 8 loads and 24 shuffles for 64 values rather than 16 and 32. Runs of
    // 9 to 40 values 10 to 20 % faster in the level-2 and level-3 caches
    // (9 x 116508 d=1: 8.0 G/s against 6.6); from memory the half rows'
    // aligned loads are faster (runs of 255 to 4096 values at 0.76 of the
    // pace against 0.83).
    s.wholeRowTransposes = true;
    // Up to three long runs take their chains 1024 values at a time,
    // prefetching 8 KiB ahead, and so do the vectors of windows of up to
    // four slots in slabs of 2 MiB or more, side by side: 2 x 524288 d=2
    // from the level-3 cache at 12.3 G/s against 4.5 value by value. A block
    // runs at about 1.25 G/s a lane, the chains value by value at 2.2 G/s a
    // chain (five slots: 11.2 against 9.4 in blocks); in smaller slabs the
    // chains' first blocks, whose sums double with every block, cost more
    // (4 x 8192: 5.5 G/s against 8.8; 3 x 32768 5.2 against 6.6).
    s.fewLongRuns.eight = 3;
    s.chainBlockValues = 1024;
    s.chainAheadBytes = 8192;
    s.chainWindowSlots.eight = 4;
    s.chainWindowValues = 262144;
    // Runs of 40 or more values in inputs the level-2 cache holds (1 MiB):
    // two groups of eight lanes, as one group's chains set the pace there.
    s.cachedRunShare = {CacheLevel::Level2, 1, 1};
    s.cachedRunLength = 40;
    s.cachedRunGroups.eight = 2;
    // ... the groups' runs adjacent in inputs the level-1 cache holds
    // (48 KiB) and in runs under 64 values, from distant parts otherwise.
    s.cachedPartsRunLength = 64;
    s.level1Share = {CacheLevel::Level1, 1, 1};
    // Runs of 8 to 22 values from the caches: four groups of eight lanes,
    // the next runs of each part: runs of 8 to 22 in 256 KiB at 1.05 to 1.4
    // times one group, in 8 MiB at 1.0 to 1.24 (bench/tuning-norms.md);
    // from 23 values on in 2 and 8 MiB, and from memory, they were slower.
    s.shortRunGroups.eight = 4;
    s.shortRunLength = 23;
    // Runs of 23 to 32 values from the caches: two groups, adjacent: at
    // 1 MiB to 15 MiB 1.0 to 1.14 times one group's pace (runs of 33 to 64
    // as fast or slower), at 256 KiB 1.02 to 1.06 (bench/tuning-norms.md).
    s.adjacentRunLength = 33;
    // From memory, runs of 10 to 15 values in two groups from distant
    // parts, rows loaded whole: 1.15 to 1.35 times one group's pace at
    // 64 MiB (runs of 14 0.98, of 9 and of 16 to 24 at 0.8 to 1.0), 1.1 to
    // 1.17 at 24 MiB (bench/tuning-norms.md).
    s.memoryPartsLeast = 10;
    s.memoryPartsMost.eight = 15;
    // Beyond the level-2 cache, runs of 2048 values or more likewise, their
    // rows loaded as one group loads them (whole from the caches, halves from
    // memory): 1.0 to 1.11 times one group's pace at 8 MiB, 1.0 to 1.27 at
    // 64 MiB, where shorter runs ran alike or slower (bench/tuning-norms.md).
    s.longRunLength.eight = 2048;
    // From memory (beyond half the last level, above) windows of
    // up to the level-2 cache (1 MiB, 131072 slots) are swept one slice per
    // pass, prefetching 8 KiB ahead.
    s.plainSweepShare = {CacheLevel::Level2, 1, 1};
    s.sweepAheadBytes = 8192;
    // From memory, slabs of more than eight slices are swept one slice per
    // pass too, whatever the window (1 MiB and more): 9 to 128 rows of
    // 64 MiB d=2 at 0.80 to 0.93 of one stream's pace, against 0.55 to 0.70
    // with each block summed whole (a stream per slice) and 0.48 to 0.73 in
    // passes of several slices.
    s.plainSweepLength = 8;
    // From the level-3 cache (inputs beyond the level-2 cache), windows of
    // at least a quarter of the level-1 cache (12 KiB, 1536 slots) folded
    // in blocks of eight vectors, prefetching 1 KiB ahead: 2044 to 69905
    // slots of 8 MiB at 1.02 to 1.18 times the pace of four vectors'
    // blocks (4096 x 256 at 1.05 to 1.12); 1049 slots at 0.95
    // (bench/tuning-norms.md).
    s.cachedSweepShare = {CacheLevel::Level2, 1, 1};
    s.wideSweepShare = {CacheLevel::Level1, 1, 4};
    // ... and the slabs of narrow windows taken one at a time prefetch 4 KiB
    // ahead: 9 to 63 rows of 64 MiB d=2 at 0.87 to 1.1 of one stream's pace,
    // against 0.63 to 0.93 (8 KiB: as fast from memory, slower from the
    // level-3 cache; from the caches no gain).
    s.narrowAheadBytes = 4096;
    // Whole blocks start on 64-byte boundaries (unaligned 512-bit loads
    // issue at half rate).
    s.alignBlocks = true;
    // Blocks summed whole over a large slab prefetch 1 KiB ahead per slice.
    s.wholeAheadBytes = 1024;
    // Large slabs from memory on four lanes, and on two lanes, 16 vectors a
    // block, when summed whole with six or more slices.
    s.largeSlabsOnHalfLanes = true;
    s.quarterLaneSlices = 6;
    s.quarterBlockVectors = 16;
    // Long chains a block at a time on two and four lanes as on eight
    // (above), and the vectors of windows of up to two slots on four: 2 x
    // 524288 d=2 from the level-3 cache at 6.2 G/s against 4.5 value by
    // value.
    s.fewLongRuns.two = 3;
    s.fewLongRuns.four = 3;
    s.chainWindowSlots.four = 2;
    return s;
}

// The norm walks that are built: sets that change nothing of the norm
// settings share the generic build.
enum class NormBuild : int { Generic = 0, Zen5 = 1 };
constexpr int kNormBuildCount = 2;

// The build that `set` runs on `path`. The eight-lane path (AVX-512) runs
// zen5's under every set: of the processors in the records only Zen 5 has
// it, so its walks are the worst case over them there. On the other paths
// zen3 and neon run the generic walks (Zen 3 is where they were tuned;
// NEON was measured only under emulation).
constexpr NormBuild NormBuildOf(SimdPath path, WalkSet set) {
    return path == SimdPath::Avx512 || set == WalkSet::Zen5 ? NormBuild::Zen5 : NormBuild::Generic;
}

constexpr NormSettings NormSettingsOf(NormBuild build) {
    return build == NormBuild::Zen5 ? Zen5NormSettings() : GenericNormSettings();
}

constexpr const char* NormBuildName(NormBuild build) { return build == NormBuild::Zen5 ? "zen5" : "generic"; }

// Every size and threshold of the walks on `lanes` lanes under one build's
// settings and one processor's caches. The walks take them as constants (of
// the fallback caches), the plan of a call reads them at run time (of this
// processor's caches), and the tests take their boundaries from them.
struct NormTiles {
    int lanes;
    // Loops whose outputs need no chain across steps (singles, pairs,
    // triples, three columns): vectors per step.
    int stepVectors;
    // EuclidRuns: groups of `lanes` runs (one run per lane) summed side by
    // side, each lane's run from a part of its own.
    int runGroups;
    int runParts;
    // ... or, over at most cachedRunValues values in runs of at least
    // cachedRunLength, cachedRunGroups groups. This and the other thresholds
    // in values or slots that the settings set as shares of a cache
    // (cachedRunValues, level1Values, plainSweepSlots, memoryValues) are 0
    // where the settings set none: never, or every input alike.
    int cachedRunGroups;
    int cachedRunTile;
    std::int64_t cachedRunValues;
    int cachedRunLength;
    int cachedPartsRunLength;
    std::int64_t level1Values;
    // ... or, in runs of at least the lanes and shorter than shortRunLength
    // (0: none) in an input of at most memoryValues (or any, where that is
    // 0), shortRunGroups groups, each lane's runs adjacent.
    int shortRunGroups;
    int shortRunTile;
    int shortRunLength;
    // ... and, from shortRunLength on, in runs shorter than
    // adjacentRunLength (0: none), cachedRunGroups groups likewise.
    int adjacentRunLength;
    // ... and, in an input of more than memoryValues, runs of
    // memoryPartsLeast to memoryPartsMost (0: none) cachedRunGroups groups
    // from distant parts.
    int memoryPartsLeast;
    int memoryPartsMost;
    // ... and, in an input of more than cachedRunValues, runs of at least
    // longRunLength (0: none) likewise.
    int longRunLength;
    // Pairs and triples: parts of the input walked side by side.
    int shortRunParts;
    // EuclidStrided and EuclidSliceSweep: adjacent output vectors per block;
    // a narrower window is walked whole, slabs of several parts side by side.
    int blockVectors;
    int blockSlots;
    int narrowSlabVectors;
    int narrowAheadBytes;
    // Windows narrower than a vector of eight lanes go on the four lanes
    // inside the eight-lane path, which pack windows of four to seven slots
    // end to end rather than one to a register.
    bool narrowOnHalf;
    int foldedSlices;
    std::int64_t wholeSlabValues;
    std::int64_t plainSweepSlots;
    int plainSweepLength;
    // The slice sweep from the last-level cache (more than cachedSweepValues
    // and at most memoryValues; 0: never): windows of at least
    // wideSweepSlots folded in blocks of blockVectors.
    std::int64_t cachedSweepValues;
    std::int64_t wideSweepSlots;
    std::int64_t memoryValues;
    int sweepBlockVectors;
    int sweepBlockSlots;
    int wholeWindowSlots;
    int evenWholeWindowSlots;
    std::int64_t wholeWindowValues;
    bool alignBlocks;
    int sweepAheadBytes;
    int wholeAheadBytes;
    bool largeSlabsOnHalf;
    int quarterLaneSlices;
    int quarterBlockVectors;
    int fewLongRuns;
    int chainBlockValues;
    int chainAheadBytes;
    bool wholeRowTransposes;
    int chainWindowSlots;
    std::int64_t chainWindowValues;
};

namespace vexlen {
namespace {

// Eight chains or so in flight keep two adders of a few cycles' latency
// busy; the register files bound the rest.
constexpr int kStepVectors = 2;
constexpr int kRunRegisters = 8;
constexpr int kShortRunParts = 4;
constexpr int kBlockVectors = 8;
// EuclidSliceSweep over a slab larger than kWholeSlabValues: slices folded
// into each pass (the window is loaded and stored once per group of them).
// A slab of at most kWholeSlabValues values is summed in registers, a block
// at a time, with a single store per slot.
constexpr int kFoldedSlices = 8;
constexpr std::int64_t kWholeSlabValues = 32768;

constexpr int OfWidth(const PerWidth& value, int lanes) {
    return lanes == 1 ? value.one : lanes == 2 ? value.two : lanes == 4 ? value.four : value.eight;
}

// The caches default to the fallback's: the tiles the walks are compiled
// with (kTilesOf in vexlen/norm_walks.h).
constexpr NormTiles NormTilesFor(int lanes, const NormSettings& s, const CacheSizes& caches = kFallbackCaches) {
    NormTiles t{};
    t.lanes = lanes;
    t.stepVectors = kStepVectors;
    t.runGroups = kRunRegisters / lanes > 1 ? kRunRegisters / lanes : 1;
    t.runParts = t.runGroups * lanes;
    t.cachedRunGroups = OfWidth(s.cachedRunGroups, lanes);
    t.cachedRunTile = t.cachedRunGroups * lanes;
    t.cachedRunValues = simd::DoublesOf(s.cachedRunShare, caches);
    t.cachedRunLength = s.cachedRunLength;
    t.cachedPartsRunLength = s.cachedPartsRunLength;
    t.level1Values = simd::DoublesOf(s.level1Share, caches);
    t.shortRunGroups = OfWidth(s.shortRunGroups, lanes);
    t.shortRunTile = t.shortRunGroups * lanes;
    t.shortRunLength = t.shortRunGroups > 0 ? s.shortRunLength : 0;
    t.adjacentRunLength = t.shortRunLength > 0 && t.cachedRunGroups > 1 ? s.adjacentRunLength : 0;
    t.shortRunParts = kShortRunParts;
    t.blockVectors = kBlockVectors;
    t.blockSlots = kBlockVectors * lanes;
    t.narrowSlabVectors = OfWidth(s.narrowSlabVectors, lanes);
    t.narrowOnHalf = lanes == 8;
    t.foldedSlices = kFoldedSlices;
    t.wholeSlabValues = kWholeSlabValues;
    t.plainSweepSlots = simd::DoublesOf(s.plainSweepShare, caches);
    t.plainSweepLength = s.plainSweepLength;
    t.cachedSweepValues = simd::DoublesOf(s.cachedSweepShare, caches);
    t.wideSweepSlots = simd::DoublesOf(s.wideSweepShare, caches);
    t.memoryValues = simd::DoublesOf(s.memoryShare, caches);
    const bool memoryParts = t.memoryValues > 0 && t.cachedRunValues > 0 && t.cachedRunGroups > 1;
    t.memoryPartsLeast = memoryParts ? s.memoryPartsLeast : 0;
    t.memoryPartsMost = memoryParts ? OfWidth(s.memoryPartsMost, lanes) : 0;
    t.longRunLength = t.cachedRunValues > 0 && t.cachedRunGroups > 1 ? OfWidth(s.longRunLength, lanes) : 0;
    t.narrowAheadBytes = t.memoryValues > 0 ? s.narrowAheadBytes : 0;
    t.sweepBlockVectors = OfWidth(s.sweepBlockVectors, lanes);
    t.sweepBlockSlots = t.sweepBlockVectors * lanes;
    t.wholeWindowSlots = OfWidth(s.wholeWindowVectors, lanes) * lanes;
    t.evenWholeWindowSlots = OfWidth(s.evenWholeWindowVectors, lanes) * lanes;
    t.wholeWindowValues = s.wholeWindowValues;
    t.alignBlocks = s.alignBlocks;
    t.sweepAheadBytes = s.sweepAheadBytes;
    t.wholeAheadBytes = s.wholeAheadBytes;
    t.largeSlabsOnHalf = s.largeSlabsOnHalfLanes && lanes == 8;
    t.quarterLaneSlices = t.largeSlabsOnHalf ? s.quarterLaneSlices : 0;
    t.quarterBlockVectors = s.quarterBlockVectors;
    // Not on one lane, where the block's checks cost more than the chain's
    // latency, nor on a width that takes no chain a block at a time.
    t.fewLongRuns = lanes > 1 ? OfWidth(s.fewLongRuns, lanes) : 0;
    t.chainBlockValues = t.fewLongRuns > 0 ? s.chainBlockValues : 0;
    t.chainAheadBytes = s.chainAheadBytes;
    t.wholeRowTransposes = s.wholeRowTransposes && lanes == 8;
    t.chainWindowSlots = t.chainBlockValues > 0 ? OfWidth(s.chainWindowSlots, lanes) : 0;
    t.chainWindowValues = s.chainWindowValues;
    return t;
}

// The walk's packing of narrow windows (NormsOfNarrowSlabs): a window of
// `width` slots takes NarrowPitch lanes, and NarrowParts windows, one of each
// part of the input, go side by side in the registers.
constexpr int NarrowPitch(const NormTiles& t, int width) { return width < t.lanes ? t.lanes : width; }
constexpr int NarrowParts(const NormTiles& t, int width) {
    const int parts = t.narrowSlabVectors * t.lanes / NarrowPitch(t, width);
    return parts > 1 ? parts : 1;
}

// The most of `lanes` x `groups` streams, lane l of group g starting at
// l * laneStride + g * groupStride doubles, that start in one set of the
// level-1 cache.
constexpr int MostStreamsPerCacheSet(int lanes, int groups, std::int64_t laneStride, std::int64_t groupStride) {
    // Offsets are never negative: unsigned arithmetic, whose divisions by
    // the powers of two here are shifts.
    constexpr std::uint64_t kSets = kCacheWayBytes / kCacheLineBytes;
    constexpr std::uint64_t kDoublesPerLine = kCacheLineBytes / 8;
    unsigned char streams[kSets] = {};
    int most = 0;
    for (int l = 0; l < lanes; ++l) {
        for (int g = 0; g < groups; ++g) {
            const auto start = static_cast<std::uint64_t>(l * laneStride + g * groupStride);
            const int same = ++streams[start / kDoublesPerLine % kSets];
            most = same > most ? same : most;
        }
    }
    return most;
}

}  // namespace
}  // namespace vexlen
