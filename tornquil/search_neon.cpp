// The block scan on NEON: two doubles per vector, for every 64-bit ARM
// processor, in the tiles of the scan settings (tornquil/scan_settings.h: 2
// members x 8 probe columns, 8 vectors of sums, then 4 x 4 and 8 x 2 for the
// narrower groups, as on SSE2).
#include "tornquil/scan_paths.h"

// Nothing to build on other processors.
#if defined(ARBUSK_AARCH64)
#include "simd/lanes_neon.h"
#include "tornquil/scan_walk.h"

namespace {

struct NeonScan : simd::NeonLanes {
    static constexpr SimdPath kPath = SimdPath::Neon;
    using Mask = uint64x2_t;
    // FCMGT is ordered: false in a lane where either value is NaN.
    static Mask Greater(Vec a, Vec b) { return vcgtq_f64(a, b); }
    // Bit select: a's bits where the mask is set, b's elsewhere.
    static Vec Select(Mask mask, Vec a, Vec b) { return vbslq_f64(mask, a, b); }
    static Vec Held(Vec v) {
#if defined(__GNUC__)
        __asm__("" : "+w"(v));
#endif
        return v;
    }
};

}  // namespace

ScanFunctions ScanFunctionsNeon(ScanBuild build) { return scan::FunctionsFor<NeonScan>(build); }

#endif  // ARBUSK_AARCH64
