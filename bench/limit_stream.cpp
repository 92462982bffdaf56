// See limit_stream.h. X is read as eight segments side by side, each in
// memory order (one core reaches more of the memory's bandwidth with several
// streams in flight than with one), each into one AVX2 register of sums:
// eight independent chains keep the adders off the critical path, so the
// loads alone set the pace.
#include "bench/limit_stream.h"

#include <immintrin.h>

void StreamLimit(const double* X, std::int64_t n, double* Y, std::int64_t outputs) {
    constexpr int kSegments = 8;
    const std::int64_t segment = n / (4 * kSegments) * 4;
    __m256d sums[kSegments];
    for (__m256d& sum : sums) sum = _mm256_setzero_pd();
    for (std::int64_t i = 0; i < segment; i += 4) {
        for (int s = 0; s < kSegments; ++s) {
            const __m256d x = _mm256_loadu_pd(X + s * segment + i);
            sums[s] = _mm256_add_pd(sums[s], _mm256_mul_pd(x, x));
        }
    }
    double total = 0.0;
    for (std::int64_t i = kSegments * segment; i < n; ++i) total += X[i] * X[i];
    for (const __m256d& sum : sums) {
        double lanes[4];
        _mm256_storeu_pd(lanes, sum);
        total += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    for (std::int64_t j = 0; j < outputs; ++j) Y[j] = total;
}
