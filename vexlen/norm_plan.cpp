// The plans of the norm kernels' calls, in the baseline unit: every route
// of the walks is decided here, once per call.
#include "vexlen/norm_plan.h"

namespace {

using vexlen::MostStreamsPerCacheSet;
using vexlen::NormTilesFor;

constexpr int WidthIndex(int lanes) { return lanes == 1 ? 0 : lanes == 2 ? 1 : lanes == 4 ? 2 : 3; }

// Indexed by NormBuild, then by lane width (1, 2, 4, 8).
constexpr NormTiles kTiles[kNormBuildCount][4] = {
    {NormTilesFor(1, NormSettingsOf(NormBuild::Generic)), NormTilesFor(2, NormSettingsOf(NormBuild::Generic)),
     NormTilesFor(4, NormSettingsOf(NormBuild::Generic)), NormTilesFor(8, NormSettingsOf(NormBuild::Generic))},
    {NormTilesFor(1, NormSettingsOf(NormBuild::Zen5)), NormTilesFor(2, NormSettingsOf(NormBuild::Zen5)),
     NormTilesFor(4, NormSettingsOf(NormBuild::Zen5)), NormTilesFor(8, NormSettingsOf(NormBuild::Zen5))},
};

NormPlan Plan(NormRoute route, NormLanes lanes, const NormTiles& t, int blockVectors, int aheadBytes,
              std::int64_t group, bool align) {
    return NormPlan{route, lanes, t.lanes, blockVectors, aheadBytes, group, align};
}

// Runs long enough for tiles of their own in an input the caches hold:
// cachedRunGroups registers, laid out as the run length and the input's
// size say, but not where that layout puts more streams into one set of the
// level-1 cache than it holds at full speed. (Runs of 512 or 1024 values put
// the 16 streams of two adjacent groups of eight lanes into one set, and ran
// at 0.77 to 0.82 of one group; 200 runs of 128 values from distant parts
// likewise, at 0.84.)
NormRoute CachedRunRoute(const NormTiles& t, std::int64_t n, std::int64_t len) {
    if (n > t.cachedRunValues || len < t.cachedRunLength) return NormRoute::RunParts;
    const int groups = t.cachedRunGroups;
    const std::int64_t part = n / len / (groups * t.lanes);
    if (len >= t.cachedPartsRunLength && n > t.level1Values) {
        const int most = MostStreamsPerCacheSet(t.lanes, groups, part * len, t.lanes * part * len);
        return most <= kStreamsPerCacheSet ? NormRoute::CachedParts : NormRoute::RunParts;
    }
    const int most = MostStreamsPerCacheSet(t.lanes, groups, groups * part * len, len);
    return most <= kStreamsPerCacheSet ? NormRoute::CachedAdjacent : NormRoute::RunParts;
}

// The slabs on the lane set of `t` (the path's own, or half of it).
NormPlan PlanSlabsOn(const NormTiles& t, NormLanes lanes, NormBuild build, std::int64_t width, std::int64_t n,
                     std::int64_t len, std::int64_t group, bool align) {
    if (width < t.blockSlots) {
        if (t.narrowOnHalf && width < t.lanes) {
            const NormTiles& half = PlannedTiles(t.lanes / 2, build);
            return Plan(NormRoute::NarrowSlabs, NormLanes::Half, half, half.narrowSlabVectors, 0, len, false);
        }
        return Plan(NormRoute::NarrowSlabs, lanes, t, t.narrowSlabVectors, 0, len, false);
    }
    if (t.wholeWindowSlots > t.blockSlots && width <= t.wholeWindowSlots && n > t.wholeWindowValues &&
        n <= t.memoryValues) {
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
    if (group == 1 && len > 1) return Plan(NormRoute::PlainPasses, lanes, t, t.sweepBlockVectors, t.sweepAheadBytes, group, align);
    if (group < len) return Plan(NormRoute::FoldedPasses, lanes, t, t.sweepBlockVectors, 0, group, align);
    if (slab > t.wholeSlabValues) {
        return Plan(NormRoute::LargeWholeSlabs, lanes, t, t.blockVectors, t.wholeAheadBytes, group, align);
    }
    return Plan(NormRoute::WholeSlabs, lanes, t, t.blockVectors, 0, group, align);
}

}  // namespace

const NormTiles& PlannedTiles(int lanes, NormBuild build) {
    return kTiles[static_cast<int>(build)][WidthIndex(lanes)];
}

NormPlan PlanRuns(int lanes, NormBuild build, std::int64_t n, std::int64_t len) {
    return PlanRunsOn(PlannedTiles(lanes, build), n, len);
}

NormPlan PlanRunsOn(const NormTiles& t, std::int64_t n, std::int64_t len) {
    const std::int64_t runs = len > 0 ? n / len : 0;
    if (t.chainBlockValues > 0 && runs <= t.fewLongRuns && len >= 2 * t.chainBlockValues) {
        return Plan(NormRoute::LongChains, NormLanes::Full, t, 1, t.chainAheadBytes, len, false);
    }
    if (len == 1) return Plan(NormRoute::Singles, NormLanes::Full, t, t.stepVectors, 0, len, false);
    if (len == 2) return Plan(NormRoute::Pairs, NormLanes::Full, t, t.stepVectors, 0, len, false);
    if (len == 3) return Plan(NormRoute::Triples, NormLanes::Full, t, t.stepVectors, 0, len, false);
    if (t.lanes > 4 && len < t.lanes) return Plan(NormRoute::RunsUnderLanes, NormLanes::Full, t, 1, 0, len, false);
    const NormRoute route = CachedRunRoute(t, n, len);
    const int groups = route == NormRoute::RunParts ? t.runGroups : t.cachedRunGroups;
    return Plan(route, NormLanes::Full, t, groups, 0, len, false);
}

NormPlan PlanSlabs(int lanes, NormBuild build, std::int64_t width, std::int64_t n, std::int64_t len, bool sweep) {
    const NormTiles& t = PlannedTiles(lanes, build);
    // EuclidStrided sums each block whole. The slice sweep keeps a small slab
    // in the caches, one pass, each block summed whole; a larger one is swept
    // in groups of slices, read in memory order: one slice a pass where a
    // window stays in the level-1 cache and X comes from memory.
    std::int64_t group = len;
    if (sweep && width * len > t.wholeSlabValues) {
        group = width <= t.plainSweepSlots && n > t.memoryValues ? 1 : t.foldedSlices;
    }
    return PlanSlabsOn(t, NormLanes::Full, build, width, n, len, group, sweep && t.alignBlocks);
}

NormPlan NormPlanFor(NormKernel kernel, SimdPath path, WalkSet set, std::int64_t stride, std::int64_t n,
                     std::int64_t len) {
    const int lanes = NormLanesOf(path);
    const NormBuild build = NormBuildOf(set);
    switch (kernel) {
        case NormKernel::Triples: return PlanRuns(lanes, build, n, 3);
        case NormKernel::Runs: return PlanRuns(lanes, build, n, len);
        case NormKernel::ThreeColumns: break;
        case NormKernel::Strided: return PlanSlabs(lanes, build, stride, n, len, false);
        case NormKernel::SliceSweep: return PlanSlabs(lanes, build, stride, n, len, true);
    }
    return Plan(NormRoute::Triples, NormLanes::Full, PlannedTiles(lanes, build), 0, 0, 3, false);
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
        case NormRoute::NarrowSlabs: return "narrow slabs";
        case NormRoute::WholeWindows: return "whole windows";
        case NormRoute::WholeSlabs: return "whole slabs";
        case NormRoute::LargeWholeSlabs: return "large whole slabs";
        case NormRoute::FoldedPasses: return "folded passes";
        case NormRoute::PlainPasses: return "plain passes";
    }
    return "unknown";
}
