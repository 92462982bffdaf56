// The SSE2 lane set: two doubles per vector. Same operations as
// simd::ScalarLanes (see lanes_scalar.h), lane by lane.
#pragma once

#include <emmintrin.h>

namespace simd {
namespace {

struct Sse2Lanes {
    using Vec = __m128d;
    static constexpr int kLanes = 2;

    static Vec Zero() { return _mm_setzero_pd(); }
    static Vec Broadcast(double x) { return _mm_set1_pd(x); }
    static Vec Load(const double* p) { return _mm_loadu_pd(p); }
    static void Store(double* p, Vec v) { _mm_storeu_pd(p, v); }
    static Vec Add(Vec a, Vec b) { return _mm_add_pd(a, b); }
    static Vec Mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
    static Vec Sqrt(Vec v) { return _mm_sqrt_pd(v); }
};

}  // namespace
}  // namespace simd
