// The block scan on SSE2: two doubles per vector, in the tiles of each build
// of the scan settings (tornquil/scan_settings.h; 2 members x 8 probe
// columns, 8 vectors of sums, then 4 x 4 and 8 x 2 for the narrower groups).
#include "tornquil/scan_paths.h"

// Nothing to build on processors without these instructions.
#if defined(ARBUSK_X86_64)
#include "simd/lanes_sse2.h"
#include "tornquil/scan_walk.h"

namespace {

struct Sse2Scan : simd::Sse2Lanes {
    static constexpr SimdPath kPath = SimdPath::Sse2;
    using Mask = __m128d;
    // Ordered comparison: false in a lane where either value is NaN.
    static Mask Greater(Vec a, Vec b) { return _mm_cmpgt_pd(a, b); }
    static Vec Select(Mask mask, Vec a, Vec b) {
        return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
    }
    static Vec Held(Vec v) {
#if defined(__GNUC__)
        __asm__("" : "+x"(v));
#endif
        return v;
    }
};

}  // namespace

ScanFunctions ScanFunctionsSse2(ScanBuild build) { return scan::FunctionsFor<Sse2Scan>(build); }

#endif  // ARBUSK_X86_64
