// See limit_stream.h. StreamLimit reads X as eight segments side by side,
// each in memory order (one core reaches more of the memory's bandwidth with
// several streams in flight than with one), each into one AVX2 register of
// sums; OneStreamLimit reads it straight through into eight registers. Eight
// independent chains keep the adders off the critical path, so the loads
// alone set the pace.
#include "bench/limit_stream.h"

#include <immintrin.h>

namespace {

// Registers of sums: one per segment, or eight along the one stream.
constexpr int kRegisters = 8;

// Adds the lanes of the kRegisters registers of sums to `total`, and writes
// the result to every output.
void StoreTotal(const __m256d* sums, double total, double* Y, std::int64_t outputs) {
    for (int r = 0; r < kRegisters; ++r) {
        double lanes[4];
        _mm256_storeu_pd(lanes, sums[r]);
        total += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    for (std::int64_t j = 0; j < outputs; ++j) Y[j] = total;
}

}  // namespace

void StreamLimit(const double* X, std::int64_t n, double* Y, std::int64_t outputs) {
    constexpr int kSegments = kRegisters;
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
    StoreTotal(sums, total, Y, outputs);
}

void OneStreamLimit(const double* X, std::int64_t n, double* Y, std::int64_t outputs) {
    __m256d sums[kRegisters];
    for (__m256d& sum : sums) sum = _mm256_setzero_pd();
    std::int64_t i = 0;
    for (; n - i >= 4 * kRegisters; i += 4 * kRegisters) {
        for (int r = 0; r < kRegisters; ++r) {
            const __m256d x = _mm256_loadu_pd(X + i + 4 * r);
            sums[r] = _mm256_add_pd(sums[r], _mm256_mul_pd(x, x));
        }
    }
    double total = 0.0;
    for (; i < n; ++i) total += X[i] * X[i];
    StoreTotal(sums, total, Y, outputs);
}
