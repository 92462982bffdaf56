// The loads and transposes of EuclidRuns alone: the same runs put into the
// lanes the same way (kGroups groups of one run per lane, each lane's run
// from a part of its own, blocks of one value per lane transposed), each
// column then only added into an accumulator of its own, so that no chain
// and no multiplication sets the pace. What the norm walk of the runs could
// reach at most on this lane set; its results mean nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench_runs {
namespace {

template <class L, int kGroups>
void LoadRunGroups(const double* x, std::ptrdiff_t len, std::ptrdiff_t step, double* y, std::ptrdiff_t yStep) {
    constexpr int W = L::kLanes;
    typename L::Vec sums[kGroups][W];
    for (int g = 0; g < kGroups; ++g) {
        for (int c = 0; c < W; ++c) sums[g][c] = L::Zero();
    }
    for (std::ptrdiff_t k = 0; len - k >= W; k += W) {
        for (int g = 0; g < kGroups; ++g) {
            typename L::Vec columns[W];
            L::LoadTransposed(x + g * W * step + k, step, columns);
            for (int c = 0; c < W; ++c) sums[g][c] = L::Add(sums[g][c], columns[c]);
        }
    }
    for (int g = 0; g < kGroups; ++g) {
        typename L::Vec total = sums[g][0];
        for (int c = 1; c < W; ++c) total = L::Add(total, sums[g][c]);
        double lanes[W];
        L::Store(lanes, total);
        for (int r = 0; r < W; ++r) y[(g * W + r) * yStep] = lanes[r];
    }
}

// Runs of len >= kLanes values, a multiple of kLanes, in kGroups * kLanes
// parts as EuclidRuns cuts them; the runs left over are not read.
template <class L, int kGroups>
void LoadRuns(const double* X, std::int32_t n, std::int32_t len, double* Y) {
    constexpr int W = L::kLanes;
    const std::ptrdiff_t runs = n / len;
    const std::ptrdiff_t part = runs / (kGroups * W);
    for (std::ptrdiff_t t = 0; t < part; ++t) {
        LoadRunGroups<L, kGroups>(X + t * len, len, part * len, Y + t, part);
    }
}

}  // namespace
}  // namespace bench_runs
