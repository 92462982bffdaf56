// The AVX2 lane set: four doubles per vector, without FMA. Same operations
// as simd::ScalarLanes (see lanes_scalar.h), lane by lane. Only for
// translation units compiled for AVX2 (arbusk_avx2_sources in CMake), and
// only called once SimdPathSupported(SimdPath::Avx2) holds.
#pragma once

#include <immintrin.h>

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
    static Vec Sqrt(Vec v) { return _mm256_sqrt_pd(v); }
};

}  // namespace
}  // namespace simd
