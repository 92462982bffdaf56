// The SSE2 lane set: two doubles per vector. Same operations as
// simd::ScalarLanes (see lanes_scalar.h), lane by lane.
#pragma once

#include <emmintrin.h>

#include <cstddef>

namespace simd {
namespace {

// Carries two doubles in one SSE2 register through the loads, arithmetic and regroupings that a
// walk written on a lane set calls. It has no state: values pass through registers, and the static
// methods touch memory only through the pointers they are given. Loads and stores are the
// unaligned forms, so a pointer needs no 16-byte alignment. A partial vector here can only be one
// lane, so the count parameters go unnamed and unread.
struct Sse2Lanes {
    using Vec = __m128d;
    static constexpr int kLanes = 2;

    static Vec Zero() { return _mm_setzero_pd(); }
    static Vec Broadcast(double x) { return _mm_set1_pd(x); }
    static Vec Load(const double* p) { return _mm_loadu_pd(p); }
    static void Store(double* p, Vec v) { _mm_storeu_pd(p, v); }
    static Vec Add(Vec a, Vec b) { return _mm_add_pd(a, b); }
    static Vec Mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
    static Vec Sub(Vec a, Vec b) { return _mm_sub_pd(a, b); }
    // If either operand is a NaN, MAXPD returns the second, so a NaN in b comes through while one
    // in a is dropped.
    static Vec MaxMagnitude(Vec a, Vec b) { return _mm_max_pd(a, _mm_andnot_pd(_mm_set1_pd(-0.0), b)); }
    static Vec Sqrt(Vec v) { return _mm_sqrt_pd(v); }

    // Operations that move values between lanes; see lanes_scalar.h for the
    // contract of each.
    static Vec LoadPartial(const double* p, int) { return _mm_load_sd(p); }
    static void StorePartial(double* p, Vec v, int) { _mm_store_sd(p, v); }
    // Lane 0 comes from a and lane 1 from b, hence the swapped operands.
    static Vec Splice(Vec a, Vec b, int) { return _mm_move_sd(b, a); }
    static void LoadTransposed(const double* p, std::ptrdiff_t step, Vec* columns) {
        const Vec r0 = _mm_loadu_pd(p);
        const Vec r1 = _mm_loadu_pd(p + step);
        columns[0] = _mm_unpacklo_pd(r0, r1);
        columns[1] = _mm_unpackhi_pd(r0, r1);
    }
    static void LoadTransposedFrom(const double* p, std::ptrdiff_t step, Vec* columns, int) {
        LoadTransposed(p, step, columns);
    }
    static void LoadRowsTransposed(const double* p, std::ptrdiff_t step, Vec* columns) {
        LoadTransposed(p, step, columns);
    }
    static Vec RunsInOrder(Vec v) { return v; }
    static void Transpose(Vec* rows) {
        // Copied first, because rows[0] is overwritten before the second unpack needs its high
        // lane.
        const Vec r0 = rows[0];
        rows[0] = _mm_unpacklo_pd(r0, rows[1]);
        rows[1] = _mm_unpackhi_pd(r0, rows[1]);
    }
    static void LoadPairs(const double* p, Vec& a, Vec& b) {
        const Vec a0b0 = _mm_loadu_pd(p);
        const Vec a1b1 = _mm_loadu_pd(p + 2);
        a = _mm_unpacklo_pd(a0b0, a1b1);
        b = _mm_unpackhi_pd(a0b0, a1b1);
    }
    // (a0 b0 c0 a1 b1 c1) regrouped into the lanes (a0 a1), (b0 b1), (c0 c1).
    static void LoadTriples(const double* p, Vec& a, Vec& b, Vec& c) {
        const Vec a0b0 = _mm_loadu_pd(p);
        const Vec c0a1 = _mm_loadu_pd(p + 2);
        const Vec b1c1 = _mm_loadu_pd(p + 4);
        // Mask bit 0 picks the lane from the first operand, bit 1 from the second: 2 takes a0 and
        // a1.
        a = _mm_shuffle_pd(a0b0, c0a1, 2);
        b = _mm_shuffle_pd(a0b0, b1c1, 1);
        c = _mm_shuffle_pd(c0a1, b1c1, 2);
    }
    static Vec Magnitude(Vec x) {
        // The comparison is false for a NaN, so its sign flips, and true for -0, which stays -0.
        const Vec keep = _mm_cmpge_pd(x, _mm_setzero_pd());
        return _mm_xor_pd(x, _mm_andnot_pd(keep, _mm_set1_pd(-0.0)));
    }
};

}  // namespace
}  // namespace simd
