// The AVX-512 lane set: eight doubles per vector (AVX-512 F/DQ/VL/BW),
// without FMA. Same operations as simd::ScalarLanes (see lanes_scalar.h),
// lane by lane. Only for translation units compiled for AVX-512
// (arbusk_path_sources(Avx512 ...) in CMake), and only called once
// SimdPathSupported(SimdPath::Avx512) holds.
#pragma once

// GCC 12's AVX-512 intrinsics start many results from _mm512_undefined_pd(),
// a variable initialised from itself, which its uninitialised-use warnings
// report at every call once inlined (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstddef>

#include "simd/lanes_avx2.h"
#include "simd/lanes_sse2.h"

namespace simd {
namespace {

struct Avx512Lanes {
    using Vec = __m512d;
    static constexpr int kLanes = 8;
    // The lane set of half the width, compiled here with this unit's flags:
    // for walks whose short windows pack better into four lanes.
    using Half = Avx2Lanes;
    // And of a quarter of the width: for slabs summed whole from memory.
    using Quarter = Sse2Lanes;

    static Vec Zero() { return _mm512_setzero_pd(); }
    static Vec Broadcast(double x) { return _mm512_set1_pd(x); }
    static Vec Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, Vec v) { _mm512_storeu_pd(p, v); }
    static Vec Add(Vec a, Vec b) { return _mm512_add_pd(a, b); }
    static Vec Mul(Vec a, Vec b) { return _mm512_mul_pd(a, b); }
    static Vec Sub(Vec a, Vec b) { return _mm512_sub_pd(a, b); }
    // On the doubles' bits as unsigned integers, whose order is the
    // doubles' for +0 and above: the integer unit's operations leave the
    // adders to the sums (long chains a block at a time 8 to 12 % faster on
    // Zen 5).
    static Vec MaxMagnitude(Vec a, Vec b) {
        const __m512i magnitude = _mm512_and_si512(_mm512_castpd_si512(b), _mm512_set1_epi64(0x7FFFFFFFFFFFFFFF));
        return _mm512_castsi512_pd(_mm512_max_epu64(_mm512_castpd_si512(a), magnitude));
    }
    static Vec Sqrt(Vec v) { return _mm512_sqrt_pd(v); }

    // The first `count` lanes, 0 < count < kLanes: masked, so nothing past
    // them is read or written (a masked lane does not fault).
    static __mmask8 FirstLanes(int count) { return static_cast<__mmask8>((1u << count) - 1u); }
    static Vec LoadPartial(const double* p, int count) { return _mm512_maskz_loadu_pd(FirstLanes(count), p); }
    static void StorePartial(double* p, Vec v, int count) { _mm512_mask_storeu_pd(p, FirstLanes(count), v); }
    static Vec Splice(Vec a, Vec b, int count) { return _mm512_mask_blend_pd(FirstLanes(count), b, a); }

    // Rows r and r + 4 of the block as the two 256-bit halves of one vector:
    // (p[r*step + c0 ..], p[(r+4)*step + c0 ..]), four values of each.
    static Vec RowHalves(const double* p, std::ptrdiff_t step, int r, int c0) {
        const __m256d low = _mm256_loadu_pd(p + r * step + c0);
        return _mm512_insertf64x4(_mm512_castpd256_pd512(low), _mm256_loadu_pd(p + (r + 4) * step + c0), 1);
    }
    // Column c of the block from four vectors of row halves (RowHalves for
    // rows 0 to 3, at the column c0 of c's half): unpacks pick c within each
    // 128-bit chunk, one vshuff64x2 picks the chunks. The rows come out in
    // the lanes in the order 0 1 4 5 2 3 6 7, which RunsInOrder undoes.
    template <int kColumn>
    static Vec ColumnOfHalves(const Vec* h) {
        // Within a 256-bit half, column kColumn % 4 sits in chunk (kColumn % 4) / 2.
        constexpr int kOdd = kColumn % 2;
        constexpr int kChunk = (kColumn % 4) / 2;
        const Vec a = kOdd ? _mm512_unpackhi_pd(h[0], h[1]) : _mm512_unpacklo_pd(h[0], h[1]);
        const Vec b = kOdd ? _mm512_unpackhi_pd(h[2], h[3]) : _mm512_unpacklo_pd(h[2], h[3]);
        // Chunks kChunk and kChunk + 2 of a (rows 0 1, rows 4 5), then of b (rows 2 3, rows 6 7).
        return _mm512_shuffle_f64x2(a, b, kChunk == 0 ? 0x88 : 0xDD);
    }
    static void LoadTransposed(const double* p, std::ptrdiff_t step, Vec* columns) {
        // 256-bit loads of half rows: a 512-bit load that is not 64-byte
        // aligned costs two, and this way half the regrouping is done by
        // the loads.
        for (int half = 0; half < 2; ++half) {
            Vec h[4];
            for (int r = 0; r < 4; ++r) h[r] = RowHalves(p, step, r, 4 * half);
            Vec* out = columns + 4 * half;
            out[0] = ColumnOfHalves<0>(h);
            out[1] = ColumnOfHalves<1>(h);
            out[2] = ColumnOfHalves<2>(h);
            out[3] = ColumnOfHalves<3>(h);
        }
    }
    // LoadTransposed's block from whole rows: 8 loads, half of them split
    // across cache lines, and the 24 shuffles of Transpose, where the half
    // rows take 16 loads and 32 shuffles. The rows are loaded in the order
    // of the halves' columns, so that the lanes hold them in the same order.
    static void LoadRowsTransposed(const double* p, std::ptrdiff_t step, Vec* columns) {
        constexpr int kRowOfLane[8] = {0, 1, 4, 5, 2, 3, 6, 7};
        for (int l = 0; l < 8; ++l) columns[l] = Load(p + kRowOfLane[l] * step);
        Transpose(columns);
    }
    // Columns first .. 7 of LoadTransposed's block (the others are left
    // unset): from column 4 on, only the right halves of the rows are loaded
    // and regrouped, 8 loads and 16 shuffles.
    static void LoadTransposedFrom(const double* p, std::ptrdiff_t step, Vec* columns, int first) {
        if (first < 4) {
            LoadTransposed(p, step, columns);
            return;
        }
        Vec h[4];
        for (int r = 0; r < 4; ++r) h[r] = RowHalves(p, step, r, 4);
        columns[4] = ColumnOfHalves<0>(h);
        columns[5] = ColumnOfHalves<1>(h);
        columns[6] = ColumnOfHalves<2>(h);
        columns[7] = ColumnOfHalves<3>(h);
    }
    // Values per row of LoadTransposed's order (rows 0 1 4 5 2 3 6 7) put in
    // row order.
    static Vec RunsInOrder(Vec v) { return _mm512_shuffle_f64x2(v, v, 0xD8); }
    // Always inlined: called out of line, the rows go through memory both
    // ways, and a unit with many callers (a tile of every width) had the
    // compiler call it so from the loops of the others too (the search's
    // packing of the probe ran at half speed).
    [[gnu::always_inline]] static inline void Transpose(Vec* rows) {
        Vec t[8];
        for (int i = 0; i < 4; ++i) {
            t[2 * i] = _mm512_unpacklo_pd(rows[2 * i], rows[2 * i + 1]);
            t[2 * i + 1] = _mm512_unpackhi_pd(rows[2 * i], rows[2 * i + 1]);
        }
        // t[2i] holds columns 0 2 4 6 of rows 2i, 2i+1; t[2i+1] columns 1 3 5 7.
        for (int odd = 0; odd < 2; ++odd) {
            const Vec u0 = _mm512_shuffle_f64x2(t[odd], t[2 + odd], 0x88);  // columns 0 4 (2i+odd)
            const Vec u1 = _mm512_shuffle_f64x2(t[odd], t[2 + odd], 0xDD);  // columns 2 6
            const Vec u2 = _mm512_shuffle_f64x2(t[4 + odd], t[6 + odd], 0x88);
            const Vec u3 = _mm512_shuffle_f64x2(t[4 + odd], t[6 + odd], 0xDD);
            rows[0 + odd] = _mm512_shuffle_f64x2(u0, u2, 0x88);
            rows[4 + odd] = _mm512_shuffle_f64x2(u0, u2, 0xDD);
            rows[2 + odd] = _mm512_shuffle_f64x2(u1, u3, 0x88);
            rows[6 + odd] = _mm512_shuffle_f64x2(u1, u3, 0xDD);
        }
    }
    // Eight runs of four values from p (32 values): columns[k] holds value k
    // of every run, the runs in the lanes in the order 0 2 1 3 4 6 5 7, and
    // QuadsInOrder puts a vector of one value per run in run order. Four
    // loads and eight shuffles, where loading each run as a partial row and
    // transposing the block takes eight loads and 24.
    static void LoadQuadsTransposed(const double* p, Vec* columns) {
        const Vec ab = Load(p);
        const Vec cd = Load(p + 8);
        const Vec ef = Load(p + 16);
        const Vec gh = Load(p + 24);
        // 128-bit lanes (a0 c0)(a2 c2)(b0 d0)(b2 d2), and likewise.
        const Vec even0 = _mm512_unpacklo_pd(ab, cd);
        const Vec odd0 = _mm512_unpackhi_pd(ab, cd);
        const Vec even1 = _mm512_unpacklo_pd(ef, gh);
        const Vec odd1 = _mm512_unpackhi_pd(ef, gh);
        columns[0] = _mm512_shuffle_f64x2(even0, even1, 0x88);
        columns[1] = _mm512_shuffle_f64x2(odd0, odd1, 0x88);
        columns[2] = _mm512_shuffle_f64x2(even0, even1, 0xDD);
        columns[3] = _mm512_shuffle_f64x2(odd0, odd1, 0xDD);
    }
    static Vec QuadsInOrder(Vec v) { return _mm512_permutex_pd(v, 0xD8); }
    static void LoadPairs(const double* p, Vec& a, Vec& b) {
        const Vec low = Load(p);
        const Vec high = Load(p + 8);
        a = _mm512_permutex2var_pd(low, _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), high);
        b = _mm512_permutex2var_pd(low, _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15), high);
    }
    // Triples from p[0 .. 24): each lane vector gathers its values from the
    // first two loads, then from the third (indices 8 and up name the second
    // operand of a permute).
    static void LoadTriples(const double* p, Vec& a, Vec& b, Vec& c) {
        const Vec v0 = Load(p);
        const Vec v1 = Load(p + 8);
        const Vec v2 = Load(p + 16);
        a = _mm512_permutex2var_pd(_mm512_permutex2var_pd(v0, _mm512_setr_epi64(0, 3, 6, 9, 12, 15, 0, 0), v1),
                                   _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 10, 13), v2);
        b = _mm512_permutex2var_pd(_mm512_permutex2var_pd(v0, _mm512_setr_epi64(1, 4, 7, 10, 13, 0, 0, 0), v1),
                                   _mm512_setr_epi64(0, 1, 2, 3, 4, 8, 11, 14), v2);
        c = _mm512_permutex2var_pd(_mm512_permutex2var_pd(v0, _mm512_setr_epi64(2, 5, 8, 11, 14, 0, 0, 0), v1),
                                   _mm512_setr_epi64(0, 1, 2, 3, 4, 9, 12, 15), v2);
    }

    static Vec Magnitude(Vec x) {
        const __mmask8 keep = _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_GE_OQ);
        // Lanes that are not kept get their sign bit inverted.
        return _mm512_mask_xor_pd(x, static_cast<__mmask8>(~keep), x, _mm512_set1_pd(-0.0));
    }
};

}  // namespace
}  // namespace simd
