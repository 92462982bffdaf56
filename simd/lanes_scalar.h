// The scalar lane set: one double per "vector". The portable path, for
// processors without SSE2 or AVX2; it compiles anywhere.
//
// Every lane set offers the same operations under the same names, so a walk
// written once on a lane set L runs on each: each operation works lane by
// lane, and each lane's multiplication, addition and square root is one
// IEEE double operation (no fused multiply-add, no wider intermediate).
// The lane sets have internal linkage: each translation unit that includes
// them gets its own copy, so the same operation compiled for two targets (a
// baseline unit and an AVX2 unit) is never merged by the linker into one
// copy that the other path would then run.
#pragma once

#include <cstddef>
#include <cmath>

namespace simd {
namespace {

struct ScalarLanes {
    using Vec = double;
    static constexpr int kLanes = 1;

    static Vec Zero() { return 0.0; }
    static Vec Broadcast(double x) { return x; }
    static Vec Load(const double* p) { return *p; }
    static void Store(double* p, Vec v) { *p = v; }
    static Vec Add(Vec a, Vec b) { return a + b; }
    static Vec Mul(Vec a, Vec b) { return a * b; }
    static Vec Sub(Vec a, Vec b) { return a - b; }
    // The larger of a (+0 or more) and |b| (the sign bit cleared), for
    // checks on values that are never NaN where the result matters.
    static Vec MaxMagnitude(Vec a, Vec b) {
        const Vec magnitude = __builtin_fabs(b);
        return a > magnitude ? a : magnitude;
    }
    // Correctly rounded; a sum of squares is never below -0, so no errno.
    static Vec Sqrt(Vec v) { return std::sqrt(v); }

    // The operations below serve walks that move values between lanes. With
    // one lane there is nothing to move, and no partial vector ever occurs.

    // The first `count` lanes from p[0 .. count), the others 0, for
    // 0 < count < kLanes; reads nothing else. (Never called with one lane.)
    static Vec LoadPartial(const double* p, int count) { return count > 0 ? *p : 0.0; }
    // Lanes [0, count) of a and [count, kLanes) of b, 0 < count < kLanes.
    static Vec Splice(Vec a, Vec, int) { return a; }
    // Stores the first `count` lanes to p[0 .. count), 0 < count < kLanes.
    static void StorePartial(double* p, Vec v, int count) {
        if (count > 0) *p = v;
    }
    // kLanes rows of kLanes values, row r at p + r * step, into kLanes
    // vectors: lane r of columns[c] is p[r * step + c].
    static void LoadTransposed(const double* p, std::ptrdiff_t, Vec* columns) { columns[0] = *p; }
    // Columns first .. kLanes-1 of LoadTransposed's block; the others may be
    // left unset (a wide lane set then loads and regroups less).
    static void LoadTransposedFrom(const double* p, std::ptrdiff_t step, Vec* columns, int) {
        LoadTransposed(p, step, columns);
    }
    // LoadTransposed's block, its rows loaded whole (a wide lane set then
    // loads less often and regroups less, at the price of loads that span
    // cache lines).
    static void LoadRowsTransposed(const double* p, std::ptrdiff_t step, Vec* columns) {
        LoadTransposed(p, step, columns);
    }
    // The kLanes x kLanes block held in rows[0 .. kLanes), transposed in place.
    // LoadTransposed may leave the rows (the runs) in the lanes in an order of
    // its own, the same on every call; RunsInOrder puts a vector of one value
    // per row in row order. Here the rows are already in order.
    static Vec RunsInOrder(Vec v) { return v; }
    static void Transpose(Vec*) {}
    // kLanes pairs from p[0 .. 2*kLanes): lane i of a is p[2i], of b p[2i+1].
    static void LoadPairs(const double* p, Vec& a, Vec& b) {
        a = p[0];
        b = p[1];
    }
    // kLanes triples from p[0 .. 3*kLanes): lane i of a, b, c is p[3i],
    // p[3i+1], p[3i+2].
    static void LoadTriples(const double* p, Vec& a, Vec& b, Vec& c) {
        a = p[0];
        b = p[1];
        c = p[2];
    }
    // The sign rule of magnitudes: x where x >= +0 in an ordered comparison
    // (true for -0 and +Inf), otherwise x with its sign bit inverted (NaNs
    // included). Only bits move, so a NaN keeps its payload and stays
    // signalling if it was.
    static Vec Magnitude(Vec x) {
        if (x >= 0.0) return x;
        unsigned long long bits = 0;
        __builtin_memcpy(&bits, &x, sizeof bits);
        bits ^= 0x8000000000000000ull;
        __builtin_memcpy(&x, &bits, sizeof bits);
        return x;
    }
};

}  // namespace
}  // namespace simd
