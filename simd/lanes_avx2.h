// The AVX2 lane set: four doubles per vector, without FMA. Same operations
// as simd::ScalarLanes (see lanes_scalar.h), lane by lane. Only for
// translation units compiled for AVX2 (arbusk_path_sources in CMake), and
// only called once SimdPathSupported(SimdPath::Avx2) holds.
#pragma once

#include <immintrin.h>

#include <cstddef>

namespace simd {
namespace {

struct Avx2Lanes {
    using Vec = __m256d;
    static constexpr int kLanes = 4;

    static Vec Zero() { return _mm256_setzero_pd(); }
    static Vec Broadcast(double x) { return _mm256_set1_pd(x); }
    static Vec Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, Vec v) { _mm256_storeu_pd(p, v); }
    static Vec Add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
    static Vec Mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
    static Vec Sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
    static Vec MaxMagnitude(Vec a, Vec b) { return _mm256_max_pd(a, _mm256_andnot_pd(_mm256_set1_pd(-0.0), b)); }
    static Vec Sqrt(Vec v) { return _mm256_sqrt_pd(v); }

    // Operations that move values between lanes; see lanes_scalar.h for the
    // contract of each. Pairs and triples are gathered as 128-bit halves,
    // so that most of the regrouping happens in the loads.
    static Vec LoadPartial(const double* p, int count) {
        // A 128-bit load already clears the upper half.
        const __m128d low = count >= 2 ? _mm_loadu_pd(p) : _mm_load_sd(p);
        if (count < 3) return _mm256_zextpd128_pd256(low);
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(low), _mm_load_sd(p + 2), 1);
    }
    static void StorePartial(double* p, Vec v, int count) {
        const __m128d low = _mm256_castpd256_pd128(v);
        if (count >= 2) {
            _mm_storeu_pd(p, low);
        } else {
            _mm_store_sd(p, low);
        }
        if (count == 3) _mm_store_sd(p + 2, _mm256_extractf128_pd(v, 1));
    }
    static Vec Splice(Vec a, Vec b, int count) {
        // Immediate masks, so that the blend needs no optimiser to fold them.
        if (count == 1) return _mm256_blend_pd(a, b, 0xE);
        if (count == 2) return _mm256_blend_pd(a, b, 0xC);
        return _mm256_blend_pd(a, b, 0x8);
    }
    static void LoadTransposed(const double* p, std::ptrdiff_t step, Vec* columns) {
        // Whole rows, then the transpose: one load per row (gathering the
        // rows as 128-bit halves takes twice the loads, and with the lanes'
        // runs far apart in memory the loads set the pace).
        columns[0] = Load(p);
        columns[1] = Load(p + step);
        columns[2] = Load(p + 2 * step);
        columns[3] = Load(p + 3 * step);
        Transpose(columns);
    }
    static void LoadTransposedFrom(const double* p, std::ptrdiff_t step, Vec* columns, int) {
        LoadTransposed(p, step, columns);
    }
    static void LoadRowsTransposed(const double* p, std::ptrdiff_t step, Vec* columns) {
        LoadTransposed(p, step, columns);
    }
    static Vec RunsInOrder(Vec v) { return v; }
    // Always inlined, as on AVX-512.
    [[gnu::always_inline]] static inline void Transpose(Vec* rows) {
        const Vec t0 = _mm256_unpacklo_pd(rows[0], rows[1]);
        const Vec t1 = _mm256_unpackhi_pd(rows[0], rows[1]);
        const Vec t2 = _mm256_unpacklo_pd(rows[2], rows[3]);
        const Vec t3 = _mm256_unpackhi_pd(rows[2], rows[3]);
        rows[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
        rows[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
        rows[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
        rows[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
    static void LoadPairs(const double* p, Vec& a, Vec& b) {
        const Vec pairs02 = Halves(p, p + 4);
        const Vec pairs13 = Halves(p + 2, p + 6);
        a = _mm256_unpacklo_pd(pairs02, pairs13);
        b = _mm256_unpackhi_pd(pairs02, pairs13);
    }
    // Triples (p0 p1 p2) (p3 p4 p5) (p6 p7 p8) (p9 p10 p11): the halves
    // (p0 p1 | p6 p7), (p2 p3 | p8 p9), (p4 p5 | p10 p11), then one shuffle
    // per lane vector.
    static void LoadTriples(const double* p, Vec& a, Vec& b, Vec& c) {
        const Vec h0 = Halves(p, p + 6);
        const Vec h1 = Halves(p + 2, p + 8);
        const Vec h2 = Halves(p + 4, p + 10);
        a = _mm256_shuffle_pd(h0, h1, 0xA);
        b = _mm256_shuffle_pd(h0, h2, 0x5);
        c = _mm256_shuffle_pd(h1, h2, 0xA);
    }
    static Vec Magnitude(Vec x) {
        const Vec keep = _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_GE_OQ);
        return _mm256_xor_pd(x, _mm256_andnot_pd(keep, _mm256_set1_pd(-0.0)));
    }
    // (low[0] low[1] | high[0] high[1]).
    static Vec Halves(const double* low, const double* high) {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(low)), _mm_loadu_pd(high), 1);
    }
};

}  // namespace
}  // namespace simd
