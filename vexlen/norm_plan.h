// The plan of one norm kernel call: which walk takes the input, on which
// lane set of the path, in which blocks and with which prefetch. PlanRuns and
// PlanSlabs decide it once per call, in the baseline unit, from the shape,
// the path's lane width and the build's settings (vexlen/norm_settings.h);
// the path's walk (vexlen/norm_walks.h) then executes it without deciding
// anything of its own but the remainders. The plan moves work between
// outputs only: every route gives the same bits.
#pragma once

#include <cstdint>

#include "simd/paths.h"
#include "simd/settings.h"
#include "vexlen/kernel_choice.h"
#include "vexlen/norm_settings.h"

enum class NormRoute : int {
    // EuclidRuns and EuclidTriples.
    Singles,          // runs of one value
    Pairs,            // runs of two values, de-interleaved, parts side by side
    Triples,          // runs of three values, likewise
    RunsUnderLanes,   // runs of 4 to 7 values on eight lanes, a run per row
    LongChains,       // a few long runs, each chain a block of squares at a time
    RunParts,         // groups of runs from distant parts
    CachedAdjacent,   // more groups, each lane's runs adjacent (the caches)
    CachedParts,      // more groups from distant parts (the caches; short runs from memory)
    ShortAdjacent,    // short runs: more groups, each lane's runs adjacent (the caches)
    // EuclidStrided and EuclidSliceSweep.
    NarrowSlabs,      // windows under a block, slabs of several parts side by side
    WholeWindows,     // a window of up to wholeWindowSlots in one block
    WholeSlabs,       // blocks summed whole, one pass per slab
    LargeWholeSlabs,  // likewise over slabs beyond the whole-slab limit, prefetching
    FoldedPasses,     // passes of kFoldedSlices slices
    WideFoldedPasses, // likewise in blocks of a block's vectors, prefetching (wide windows, the last level)
    PlainPasses,      // passes of one slice, prefetching along X
};

// The lane set a route runs on inside the path: its own, or (on eight
// lanes) that of half or a quarter of the width.
enum class NormLanes : int { Full, Half, Quarter };

struct NormPlan {
    NormRoute route;
    NormLanes lanes;
    // Lanes of the lane set the route runs on.
    int laneCount;
    // Registers of runs side by side (runs), or vectors per block (slabs).
    int blockVectors;
    // Software prefetch ahead of the loads, in bytes (0: none).
    int aheadBytes;
    // Slices per pass (slabs): the run length for one pass per slab.
    std::int64_t group;
    // A head block so that the whole blocks' loads are aligned (slabs).
    bool align;
    // The number of runs (runs; 0 for slabs).
    std::int64_t runs;
    // Groups of runs load the rows of their blocks whole (runs).
    bool wholeRows;
};

// EuclidRuns over n values in runs of len >= 1 values, on `lanes` lanes
// under `build`; PlanRunsOn with the tiles of any settings (NormTilesFor).
NormPlan PlanRuns(int lanes, NormBuild build, std::int64_t n, std::int64_t len);
NormPlan PlanRunsOn(const NormTiles& tiles, std::int64_t n, std::int64_t len);

// EuclidStrided (sweep false) or EuclidSliceSweep (sweep true) over n values
// in slabs of `width` slots by len slices.
NormPlan PlanSlabs(int lanes, NormBuild build, std::int64_t width, std::int64_t n, std::int64_t len, bool sweep);

// The tiles a plan reads for `lanes` lanes under `build`.
const NormTiles& PlannedTiles(int lanes, NormBuild build);

// For tests and benchmarks: the lanes the kernels of `path` run on in this
// build, and the plan of `kernel` (Runs, Strided or SliceSweep) for a shape.
int NormLanesOf(SimdPath path);
NormPlan NormPlanFor(NormKernel kernel, SimdPath path, WalkSet set, std::int64_t stride, std::int64_t n,
                     std::int64_t len);
const char* NormRouteName(NormRoute route);
