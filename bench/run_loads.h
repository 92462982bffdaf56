// The loads and transposes of EuclidRuns alone: the same runs put into the
// lanes the same way (kGroups groups of one run per lane, each lane's run
// from a part of its own, the groups' runs from distant parts or, kAdjacent,
// the next runs of the same parts; blocks of one value per lane
// transposed), each column then only added into an accumulator of its own,
// so that no chain and no multiplication sets the pace. What the norm walk
// of the runs could reach at most on this lane set; its results mean
// nothing. Beside it, the same tiles through the runs' own walk of groups:
// the bound that the strict walk's operations allow, its results the norms
// of the runs it reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bench/run_loads_paths.h"
#include "simd/held.h"
#include "vexlen/norm_walks.h"

namespace bench_runs {
namespace {

template <class L, int kGroups>
void LoadRunGroups(const double* x, std::ptrdiff_t len, std::ptrdiff_t step, std::ptrdiff_t groupStep, double* y,
                   std::ptrdiff_t yStep, std::ptrdiff_t yGroupStep) {
    constexpr int W = L::kLanes;
    typename L::Vec sums[kGroups][W];
    for (int g = 0; g < kGroups; ++g) {
        for (int c = 0; c < W; ++c) sums[g][c] = L::Zero();
    }
    for (std::ptrdiff_t k = 0; len - k >= W; k += W) {
#pragma GCC unroll 8
        for (int g = 0; g < kGroups; ++g) {
            typename L::Vec columns[W];
            L::LoadTransposed(simd::StartOfRows<kGroups * W>(x + g * groupStep + k), step, columns);
            for (int c = 0; c < W; ++c) sums[g][c] = L::Add(sums[g][c], columns[c]);
        }
    }
    for (int g = 0; g < kGroups; ++g) {
        typename L::Vec total = sums[g][0];
        for (int c = 1; c < W; ++c) total = L::Add(total, sums[g][c]);
        double lanes[W];
        L::Store(lanes, total);
        for (int r = 0; r < W; ++r) y[g * yGroupStep + r * yStep] = lanes[r];
    }
}

// Runs of len >= kLanes values, a multiple of kLanes, in parts as
// EuclidRuns cuts them; the runs left over are not read (nor counted in its
// rate). Each tile of groups goes to Groups: the loads and transposes alone
// (LoadRunGroups) or the runs' own walk (below).
template <class L, int kGroups, bool kAdjacent,
          void (*Groups)(const double*, std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t, double*, std::ptrdiff_t,
                         std::ptrdiff_t) = &LoadRunGroups<L, kGroups>>
void LoadRuns(const double* X, std::int32_t n, std::int32_t len, double* Y) {
    constexpr int W = L::kLanes;
    const std::ptrdiff_t runs = n / len;
    const std::ptrdiff_t part = runs / (kGroups * W);
    const std::ptrdiff_t laneRuns = kAdjacent ? kGroups * part : part;
    const std::ptrdiff_t groupRuns = kAdjacent ? 1 : W * part;
    const std::ptrdiff_t tileRuns = kAdjacent ? kGroups : 1;
    for (std::ptrdiff_t t = 0; t < part; ++t) {
        Groups(X + t * tileRuns * len, len, laneRuns * len, groupRuns * len, Y + t * tileRuns, laneRuns, groupRuns);
    }
}

// The walk of `groups` groups (1, 2 or 4; nullptr for another count) on L,
// adjacent or from distant parts, as a function pointer of
// run_loads_paths.h.
template <class L>
RunLoadsWalk LoadRunsWalk(int groups, bool adjacent) {
    if (groups == 1) return &LoadRuns<L, 1, false>;
    if (groups == 2) return adjacent ? &LoadRuns<L, 2, true> : &LoadRuns<L, 2, false>;
    if (groups == 4) return adjacent ? &LoadRuns<L, 4, true> : &LoadRuns<L, 4, false>;
    return nullptr;
}

// The strict walk's bound: the runs' own walk of groups
// (vexlen::NormsOfRunGroups: the loads, the transposes, the block that ends
// the runs, each run's chain of squares in order and its root) over the
// same tiles, runs of any len >= kLanes, without the plan, the runs left
// over or anything of a call around it. kRows: the whole blocks' rows
// loaded whole.
template <class L, int kGroups, bool kRows>
void StrictRunGroups(const double* x, std::ptrdiff_t len, std::ptrdiff_t step, std::ptrdiff_t groupStep, double* y,
                     std::ptrdiff_t yStep, std::ptrdiff_t yGroupStep) {
    vexlen::NormsOfRunGroups<L, kGroups, kRows>(x, len, step, groupStep, y, yStep, yGroupStep);
}

template <class L, bool kRows>
RunLoadsWalk StrictRunsWalkOf(int groups, bool adjacent) {
    if (groups == 1) return &LoadRuns<L, 1, false, &StrictRunGroups<L, 1, kRows>>;
    if (groups == 2) {
        return adjacent ? &LoadRuns<L, 2, true, &StrictRunGroups<L, 2, kRows>>
                        : &LoadRuns<L, 2, false, &StrictRunGroups<L, 2, kRows>>;
    }
    if (groups == 4) {
        return adjacent ? &LoadRuns<L, 4, true, &StrictRunGroups<L, 4, kRows>>
                        : &LoadRuns<L, 4, false, &StrictRunGroups<L, 4, kRows>>;
    }
    return nullptr;
}

template <class L>
RunLoadsWalk StrictRunsWalk(int groups, bool adjacent, bool wholeRows) {
    return wholeRows ? StrictRunsWalkOf<L, true>(groups, adjacent) : StrictRunsWalkOf<L, false>(groups, adjacent);
}

}  // namespace
}  // namespace bench_runs
