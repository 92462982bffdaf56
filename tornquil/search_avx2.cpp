// The block scan on AVX2 without FMA: four doubles per vector. Tiles of 2
// members x 16 probe columns (8 vectors of sums, 32 chains), 4 x 8 and 8 x 4
// for the narrower groups. Compiled for AVX2 (arbusk_path_sources); runs only
// once SimdPathSupported(SimdPath::Avx2) holds.
#include "tornquil/scan_paths.h"

// Nothing to build on processors without these instructions.
#if defined(ARBUSK_SCAN_X86)
#include "simd/lanes_avx2.h"
#include "tornquil/scan_walk.h"

namespace {

struct Avx2Scan : simd::Avx2Lanes {
    using Mask = __m256d;
    // Ordered, non-signalling: false in a lane where either value is NaN.
    static Mask Greater(Vec a, Vec b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static Vec Select(Mask mask, Vec a, Vec b) { return _mm256_blendv_pd(b, a, mask); }
    static Vec Held(Vec v) {
#if defined(__GNUC__)
        __asm__("" : "+x"(v));
#endif
        return v;
    }
};

}  // namespace

void PackProbeAvx2(const double* probe, std::int64_t m, std::int32_t n, double* packed) {
    scan::PackProbeWalk<Avx2Scan::kLanes, 4>(probe, m, n, packed);
}

ScanBest ScanBlockAvx2(const double* block, const double* packed, std::int64_t m, std::int32_t n,
                       std::int64_t members) {
    return scan::ScanBlockWalk<Avx2Scan, 4, 8>(block, packed, m, n, members);
}

#endif  // ARBUSK_SCAN_X86
