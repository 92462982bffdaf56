// The block scan on AVX2 without FMA: four doubles per vector, in the tiles
// of each build of the scan settings (tornquil/scan_settings.h; e.g. 2
// members x 16 probe columns, 8 vectors of sums, 32 chains). Compiled for
// AVX2 (arbusk_path_sources); runs only once SimdPathSupported(SimdPath::Avx2)
// holds.
#include "tornquil/scan_paths.h"

// Nothing to build on processors without these instructions.
#if defined(ARBUSK_X86_64)
#include "simd/lanes_avx2.h"
#include "tornquil/scan_walk.h"

namespace {

struct Avx2Scan : simd::Avx2Lanes {
    static constexpr SimdPath kPath = SimdPath::Avx2;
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

ScanFunctions ScanFunctionsAvx2(ScanBuild build) { return scan::FunctionsFor<Avx2Scan>(build); }

#endif  // ARBUSK_X86_64
