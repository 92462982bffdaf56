// The AVX-512 lane set: eight doubles per vector (AVX-512 F/DQ/VL/BW),
// without FMA. Same operations as simd::ScalarLanes (see lanes_scalar.h),
// lane by lane. Only for translation units compiled for AVX-512
// (arbusk_path_sources(Avx512 ...) in CMake), and only called once
// SimdPathSupported(SimdPath::Avx512) holds.
#pragma once

#include <immintrin.h>

#include <cstddef>

namespace simd {
namespace {

struct Avx512Lanes {
    using Vec = __m512d;
    static constexpr int kLanes = 8;

    static Vec Zero() { return _mm512_setzero_pd(); }
    static Vec Broadcast(double x) { return _mm512_set1_pd(x); }
    static Vec Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, Vec v) { _mm512_storeu_pd(p, v); }
    static Vec Add(Vec a, Vec b) { return _mm512_add_pd(a, b); }
    static Vec Mul(Vec a, Vec b) { return _mm512_mul_pd(a, b); }
    static Vec Sqrt(Vec v) { return _mm512_sqrt_pd(v); }

    // The first `count` lanes, 0 < count < kLanes: masked, so nothing past
    // them is read or written (a masked lane does not fault).
    static __mmask8 FirstLanes(int count) { return static_cast<__mmask8>((1u << count) - 1u); }
    static Vec LoadPartial(const double* p, int count) { return _mm512_maskz_loadu_pd(FirstLanes(count), p); }
    static void StorePartial(double* p, Vec v, int count) { _mm512_mask_storeu_pd(p, FirstLanes(count), v); }
    static Vec Splice(Vec a, Vec b, int count) { return _mm512_mask_blend_pd(FirstLanes(count), b, a); }

    static Vec Magnitude(Vec x) {
        const __mmask8 keep = _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_GE_OQ);
        // Lanes that are not kept get their sign bit inverted.
        return _mm512_mask_xor_pd(x, static_cast<__mmask8>(~keep), x, _mm512_set1_pd(-0.0));
    }
};

}  // namespace
}  // namespace simd
