// The norm kernels of a vector-unit path and a walk set: each call is
// planned here, in the baseline unit (vexlen/norm_plan.h), and its plan
// handed to the path's walk (kernel_sets.h). The plans and the kernels that
// make them share this unit, so that a small call's plan is made inline.
#include "vexlen/kernels.h"

#include "vexlen/kernel_sets.h"
#include "vexlen/norm_plan.h"

namespace {

using vexlen::MostStreamsPerCacheSet;
using vexlen::NarrowParts;
using vexlen::NormTilesFor;

constexpr int WidthIndex(int lanes) { return lanes == 1 ? 0 : lanes == 2 ? 1 : lanes == 4 ? 2 : 3; }

// The tiles of every build and lane width for one processor's caches,
// indexed by NormBuild, then by lane width (1, 2, 4, 8).
struct TileTable {
    NormTiles byBuild[kNormBuildCount][4];
};

constexpr TileTable TileTableFor(const CacheSizes& caches) {
    TileTable table{};
    for (int build = 0; build < kNormBuildCount; ++build) {
        for (int width = 0; width < 4; ++width) {
            table.byBuild[build][width] =
                NormTilesFor(1 << width, NormSettingsOf(static_cast<NormBuild>(build)), caches);
        }
    }
    return table;
}

// The tiles of the fallback caches, those the walks are compiled with.
constexpr TileTable kTiles = TileTableFor(kFallbackCaches);

// The tiles the plans read: kTiles until the gateway adapts them to the
// processor's caches (AdaptNormTiles), once, before its first kernel call.
// A copy of a constant, so constant-initialised: no static initialiser.
TileTable plannedTiles = kTiles;

NormPlan Plan(NormRoute route, NormLanes lanes, const NormTiles& t, int blockVectors, int aheadBytes,
              std::int64_t group, bool align) {
    return NormPlan{route, lanes, t.lanes, blockVectors, aheadBytes, group, align, 0, false};
}

// MostStreamsPerCacheSet for the lanes and groups of a tile, as constants
// where the tiles have them, so that its loops unroll: PlanRuns for 64 x 64
// on eight lanes took 15 ns so against 18 with the counts as variables.
template <int kLanes, int kGroups>
int MostStreamsOf(std::int64_t laneStride, std::int64_t groupStride) {
    return MostStreamsPerCacheSet(kLanes, kGroups, laneStride, groupStride);
}

int MostStreams(int lanes, int groups, std::int64_t laneStride, std::int64_t groupStride) {
    switch (lanes * 16 + groups) {
        case 8 * 16 + 1: return MostStreamsOf<8, 1>(laneStride, groupStride);
        case 8 * 16 + 2: return MostStreamsOf<8, 2>(laneStride, groupStride);
        case 8 * 16 + 4: return MostStreamsOf<8, 4>(laneStride, groupStride);
        case 4 * 16 + 2: return MostStreamsOf<4, 2>(laneStride, groupStride);
        case 2 * 16 + 4: return MostStreamsOf<2, 4>(laneStride, groupStride);
        case 1 * 16 + 8: return MostStreamsOf<1, 8>(laneStride, groupStride);
        default: return MostStreamsPerCacheSet(lanes, groups, laneStride, groupStride);
    }
}

// The runs of each part of `runs` cut into tiles of `tile` runs. A tile of
// a power of two runs (every tile here) divides by a shift: a small call's
// plan is a few cycles, not a division's latency.
std::int64_t RunsPerPart(std::int64_t runs, int tile) {
    return (tile & (tile - 1)) == 0 ? runs >> __builtin_ctz(static_cast<unsigned>(tile)) : runs / tile;
}

// Whether `groups` groups of lanes in tiles of `tile` runs, each lane's runs
// adjacent or the groups from distant parts, keep their streams from
// crowding one set of the level-1 cache beyond what it holds at full speed.
// (Runs of 512 or 1024 values put the 16 streams of two adjacent groups of
// eight lanes into one set, and ran at 0.77 to 0.82 of one group; 200 runs
// of 128 values from distant parts likewise, at 0.84.)
bool GroupsFit(const NormTiles& t, int groups, int tile, std::int64_t runs, std::int64_t len, bool adjacent) {
    const std::int64_t part = RunsPerPart(runs, tile);
    const int most = adjacent ? MostStreams(t.lanes, groups, groups * part * len, len)
                              : MostStreams(t.lanes, groups, part * len, t.lanes * part * len);
    return most <= kStreamsPerCacheSet;
}

// Runs long enough for tiles of their own in an input the caches hold:
// cachedRunGroups registers, laid out as the run length and the input's
// size say, where the groups fit.
NormRoute CachedRunRoute(const NormTiles& t, std::int64_t n, std::int64_t len, std::int64_t runs) {
    if (n > t.cachedRunValues || len < t.cachedRunLength) return NormRoute::RunParts;
    const bool adjacent = len < t.cachedPartsRunLength || n <= t.level1Values;
    if (!GroupsFit(t, t.cachedRunGroups, t.cachedRunTile, runs, len, adjacent)) return NormRoute::RunParts;
    return adjacent ? NormRoute::CachedAdjacent : NormRoute::CachedParts;
}

// The slabs on the lane set of `t` (the path's own, or half of it).
NormPlan PlanSlabsOn(const NormTiles& t, NormLanes lanes, NormBuild build, std::int64_t width, std::int64_t n,
                     std::int64_t len, std::int64_t group, bool align) {
    if (width < t.blockSlots) {
        if (t.narrowOnHalf && width < t.lanes) {
            const NormTiles& half = PlannedTiles(t.lanes / 2, build);
            return Plan(NormRoute::NarrowSlabs, NormLanes::Half, half, half.narrowSlabVectors,
                        n > t.memoryValues ? half.narrowAheadBytes : 0, len, false);
        }
        return Plan(NormRoute::NarrowSlabs, lanes, t, t.narrowSlabVectors, n > t.memoryValues ? t.narrowAheadBytes : 0,
                    len, false);
    }
    const bool wholeWindow = width <= t.wholeWindowSlots && (width % t.lanes != 0 || width <= t.evenWholeWindowSlots);
    if (t.wholeWindowSlots > t.blockSlots && wholeWindow && n > t.wholeWindowValues && n <= t.memoryValues) {
        return Plan(NormRoute::WholeWindows, lanes, t, t.wholeWindowSlots / t.lanes, 0, len, false);
    }
    const std::int64_t slab = width * len;
    if (t.largeSlabsOnHalf && slab > t.wholeSlabValues && n > t.memoryValues) {
        if (t.quarterLaneSlices > 0 && group == len && len >= t.quarterLaneSlices) {
            return Plan(NormRoute::LargeWholeSlabs, NormLanes::Quarter, PlannedTiles(t.lanes / 4, build),
                        t.quarterBlockVectors, t.wholeAheadBytes, group, align);
        }
        return PlanSlabsOn(PlannedTiles(t.lanes / 2, build), NormLanes::Half, build, width, n, len, group, align);
    }
    // The passes of one slice from memory start their blocks where the
    // window does: started at its first 64-byte boundary, the head block
    // before it fetched no lines ahead, and with X 16 bytes past a boundary
    // (as hosts place large arrays) windows of a multiple of 32 slots ran
    // at 0.65 to 0.8 of the pace of unaligned blocks (bench/tuning-norms.md);
    // from memory the memory, not the loads, sets the pace.
    if (group == 1 && len > 1) return Plan(NormRoute::PlainPasses, lanes, t, t.sweepBlockVectors, t.sweepAheadBytes, group, false);
    if (group < len) {
        // From the last-level cache, wide windows' passes in blocks of a
        // block's vectors, prefetching as the large slabs' blocks do.
        const bool lastLevel = t.cachedSweepValues > 0 && n > t.cachedSweepValues && n <= t.memoryValues;
        if (lastLevel && width >= t.wideSweepSlots) {
            return Plan(NormRoute::WideFoldedPasses, lanes, t, t.blockVectors, t.wholeAheadBytes, group, align);
        }
        return Plan(NormRoute::FoldedPasses, lanes, t, t.sweepBlockVectors, 0, group, align);
    }
    if (slab > t.wholeSlabValues) {
        return Plan(NormRoute::LargeWholeSlabs, lanes, t, t.blockVectors, t.wholeAheadBytes, group, align);
    }
    return Plan(NormRoute::WholeSlabs, lanes, t, t.blockVectors, 0, group, align);
}

}  // namespace

const NormTiles& PlannedTiles(int lanes, NormBuild build) {
    return plannedTiles.byBuild[static_cast<int>(build)][WidthIndex(lanes)];
}

void AdaptNormTiles(const CacheSizes& caches) { plannedTiles = TileTableFor(caches); }

NormPlan PlanRuns(int lanes, NormBuild build, std::int64_t n, std::int64_t len) {
    return PlanRunsOn(PlannedTiles(lanes, build), n, len);
}

NormPlan PlanRunsOn(const NormTiles& t, std::int64_t n, std::int64_t len) {
    // The kernels' counts are 32-bit: a 32-bit division, the faster.
    std::int64_t runs = 0;
    if (len > 0) {
        runs = n <= UINT32_MAX ? static_cast<std::int64_t>(static_cast<std::uint32_t>(n) / static_cast<std::uint32_t>(len))
                               : n / len;
    }
    NormPlan plan{NormRoute::RunParts, NormLanes::Full, t.lanes, t.runGroups, 0, len, false, runs, false};
    if (t.chainBlockValues > 0 && runs <= t.fewLongRuns && len >= 2 * t.chainBlockValues) {
        plan.route = NormRoute::LongChains;
        plan.blockVectors = 1;
        plan.aheadBytes = t.chainAheadBytes;
        return plan;
    }
    if (len <= 3) {
        plan.route = len == 1 ? NormRoute::Singles : len == 2 ? NormRoute::Pairs : NormRoute::Triples;
        plan.blockVectors = t.stepVectors;
        return plan;
    }
    const bool fromMemory = t.memoryValues > 0 && n > t.memoryValues;
    // Runs shorter than eight lanes: a run to a partial row of eight from
    // the caches, and from memory, where partial rows drew a third of the
    // memory's pace, groups of runs on the two lanes inside the path; runs
    // of four load whole rows, from memory too (bench/tuning-norms.md).
    if (t.lanes == 8 && len < t.lanes) {
        if (fromMemory && len != 4) {
            plan.lanes = NormLanes::Quarter;
            plan.laneCount = 2;
            plan.blockVectors = vexlen::kRunRegisters / 2;
        } else {
            plan.route = NormRoute::RunsUnderLanes;
            plan.blockVectors = 1;
        }
        return plan;
    }
    plan.wholeRows = t.wholeRowTransposes && !fromMemory;
    // Groups of runs side by side, where they fit (GroupsFit).
    const auto groupsOf = [&](NormRoute route, int groups, int tile, bool adjacent) {
        if (!GroupsFit(t, groups, tile, runs, len, adjacent)) return false;
        plan.route = route;
        plan.blockVectors = groups;
        return true;
    };
    // Short runs from the caches: more groups, each lane's runs adjacent ...
    if (len < t.shortRunLength && !fromMemory &&
        groupsOf(NormRoute::ShortAdjacent, t.shortRunGroups, t.shortRunTile, true)) {
        return plan;
    }
    // ... and runs a little longer: fewer groups, likewise.
    if (len >= t.shortRunLength && len < t.adjacentRunLength && !fromMemory &&
        groupsOf(NormRoute::CachedAdjacent, t.cachedRunGroups, t.cachedRunTile, true)) {
        return plan;
    }
    // Short runs from memory: more groups from distant parts, rows whole.
    if (fromMemory && len >= t.memoryPartsLeast && len <= t.memoryPartsMost &&
        groupsOf(NormRoute::CachedParts, t.cachedRunGroups, t.cachedRunTile, false)) {
        plan.wholeRows = t.wholeRowTransposes;
        return plan;
    }
    // Long runs beyond the level-2 cache likewise, rows as one group's.
    if (t.longRunLength > 0 && len >= t.longRunLength && n > t.cachedRunValues &&
        groupsOf(NormRoute::CachedParts, t.cachedRunGroups, t.cachedRunTile, false)) {
        return plan;
    }
    plan.route = CachedRunRoute(t, n, len, runs);
    if (plan.route != NormRoute::RunParts) plan.blockVectors = t.cachedRunGroups;
    return plan;
}

NormPlan PlanSlabs(int lanes, NormBuild build, std::int64_t width, std::int64_t n, std::int64_t len, bool sweep) {
    const NormTiles& t = PlannedTiles(lanes, build);
    // A narrow window of long vectors in fewer slabs than the narrow-slab
    // walk takes side by side: too few chains to overlap, each window's
    // chains a block of squares at a time.
    if (width <= t.chainWindowSlots && len >= 2 * t.chainBlockValues && width * len >= t.chainWindowValues) {
        const NormPlan narrow = PlanSlabsOn(t, NormLanes::Full, build, width, n, len, len, false);
        if (n / (width * len) < NarrowParts(PlannedTiles(narrow.laneCount, build), static_cast<int>(width))) {
            return Plan(NormRoute::LongChains, NormLanes::Full, t, 1, t.chainAheadBytes, len, false);
        }
    }
    // EuclidStrided sums each block whole. The slice sweep keeps a small slab
    // in the caches, one pass, each block summed whole; a larger one is swept
    // in groups of slices, read in memory order: one slice a pass where a
    // window stays in the level-1 cache and X comes from memory, and from
    // memory for slabs of more than plainSweepLength slices whatever the
    // window (one stream per slice summed whole drew a little over half the
    // memory's pace where the slices' starts share sets of the level-1
    // cache; EuclidStrided never reads its output back, so it sums such
    // slabs whole).
    std::int64_t group = len;
    if (sweep && width * len > t.wholeSlabValues) {
        const bool manySlices = t.plainSweepLength > 0 && len > t.plainSweepLength;
        group = n > t.memoryValues && (width <= t.plainSweepSlots || manySlices) ? 1 : t.foldedSlices;
    }
    return PlanSlabsOn(t, NormLanes::Full, build, width, n, len, group, sweep && t.alignBlocks);
}

const char* NormRouteName(NormRoute route) {
    switch (route) {
        case NormRoute::Singles: return "singles";
        case NormRoute::Pairs: return "pairs";
        case NormRoute::Triples: return "triples";
        case NormRoute::RunsUnderLanes: return "runs under the lanes";
        case NormRoute::LongChains: return "long chains";
        case NormRoute::RunParts: return "run parts";
        case NormRoute::CachedAdjacent: return "cached adjacent runs";
        case NormRoute::CachedParts: return "cached run parts";
        case NormRoute::ShortAdjacent: return "short adjacent runs";
        case NormRoute::NarrowSlabs: return "narrow slabs";
        case NormRoute::WholeWindows: return "whole windows";
        case NormRoute::WholeSlabs: return "whole slabs";
        case NormRoute::LargeWholeSlabs: return "large whole slabs";
        case NormRoute::FoldedPasses: return "folded passes";
        case NormRoute::WideFoldedPasses: return "wide folded passes";
        case NormRoute::PlainPasses: return "plain passes";
    }
    return "unknown";
}

namespace {

// The path whose walks serve `path` in this build: its own where the build
// has them, SSE2's for the wide paths of a build without their files, the
// scalar walks for a path of another machine.
constexpr SimdPath BuiltPath(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: break;
#if defined(ARBUSK_X86_64)
        case SimdPath::Sse2: return SimdPath::Sse2;
#if defined(ARBUSK_NO_WIDE_PATHS)
        case SimdPath::Avx2:
        case SimdPath::Avx512: return SimdPath::Sse2;
#else
        case SimdPath::Avx2:
        case SimdPath::Avx512: return path;
#endif
#else
        case SimdPath::Sse2:
        case SimdPath::Avx2:
        case SimdPath::Avx512: break;
#endif
        case SimdPath::Neon:
#if defined(ARBUSK_AARCH64)
            return SimdPath::Neon;
#else
            break;
#endif
    }
    return SimdPath::Scalar;
}

const NormWalkTables& TablesFor(SimdPath path) {
    switch (BuiltPath(path)) {
#if defined(ARBUSK_X86_64)
        case SimdPath::Sse2: return kSse2NormWalks;
#if !defined(ARBUSK_NO_WIDE_PATHS)
        case SimdPath::Avx2: return kAvx2NormWalks;
        case SimdPath::Avx512: return kAvx512NormWalks;
#endif
#endif
#if defined(ARBUSK_AARCH64)
        case SimdPath::Neon: return kNeonNormWalks;
#endif
        default: break;
    }
    return kScalarNormWalks;
}

template <SimdPath P, NormBuild B>
struct Planned {
    static const NormWalks& Walks() { return TablesFor(P).byBuild[static_cast<int>(B)]; }

    static void Runs(const double* X, std::int32_t n, std::int32_t len, double* Y) {
        if (n <= 0) return;
        const NormWalks& walks = Walks();
        walks.runs(X, len, PlanRuns(walks.lanes, B, n, len), Y);
    }
    static void Triples(const double* X, std::int32_t n, double* Y) { Walks().triples(X, n, Y); }
    static void ThreeColumns(const double* X, std::int32_t rows, double* Y) { Walks().threeColumns(X, rows, Y); }
    static void Strided(const double* X, std::int32_t stride, std::int32_t n, std::int32_t len, double* Y) {
        if (n <= 0) return;
        const NormWalks& walks = Walks();
        walks.slabs(X, stride, n, len, PlanSlabs(walks.lanes, B, stride, n, len, false), Y);
    }
    static void SliceSweep(const double* X, std::int32_t stride, std::int32_t n, std::int32_t len, double* Y) {
        if (n <= 0) return;
        const NormWalks& walks = Walks();
        walks.slabs(X, stride, n, len, PlanSlabs(walks.lanes, B, stride, n, len, true), Y);
    }
    static void AbsCopy(const double* X, std::int32_t n, double* Y) { Walks().absCopy(X, n, Y); }

    static constexpr NormKernelSet kKernels{&Runs, &Triples, &ThreeColumns, &Strided, &SliceSweep, &AbsCopy};
};

template <SimdPath P>
const NormKernelSet& KernelsOfBuild(NormBuild build) {
    return build == NormBuild::Zen5 ? Planned<P, NormBuild::Zen5>::kKernels : Planned<P, NormBuild::Generic>::kKernels;
}

}  // namespace

NormPlan NormPlanFor(NormKernel kernel, SimdPath path, WalkSet set, std::int64_t stride, std::int64_t n,
                     std::int64_t len) {
    const int lanes = NormLanesOf(path);
    const NormBuild build = NormBuildOf(BuiltPath(path), set);
    switch (kernel) {
        case NormKernel::Triples: return PlanRuns(lanes, build, n, 3);
        case NormKernel::Runs: return PlanRuns(lanes, build, n, len);
        case NormKernel::ThreeColumns: break;
        case NormKernel::Strided: return PlanSlabs(lanes, build, stride, n, len, false);
        case NormKernel::SliceSweep: return PlanSlabs(lanes, build, stride, n, len, true);
    }
    return Plan(NormRoute::Triples, NormLanes::Full, PlannedTiles(lanes, build), 0, 0, 3, false);
}

// A build without the wide paths' files runs SSE2's walks for them, and
// the build of SSE2's.
const NormKernelSet& NormKernelsFor(SimdPath path, WalkSet set) {
    const NormBuild build = NormBuildOf(BuiltPath(path), set);
    switch (BuiltPath(path)) {
        case SimdPath::Scalar: break;
        case SimdPath::Sse2: return KernelsOfBuild<SimdPath::Sse2>(build);
        case SimdPath::Avx2: return KernelsOfBuild<SimdPath::Avx2>(build);
        case SimdPath::Avx512: return KernelsOfBuild<SimdPath::Avx512>(build);
        case SimdPath::Neon: return KernelsOfBuild<SimdPath::Neon>(build);
    }
    return KernelsOfBuild<SimdPath::Scalar>(build);
}

int NormLanesOf(SimdPath path) { return TablesFor(path).byBuild[0].lanes; }
