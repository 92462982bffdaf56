// The block scan on the scalar lane set: one double per vector, for
// processors without SSE2 or AVX2, and for probes of few columns where a set
// says so. Tiles of each build of the scan settings (tornquil/scan_settings.h;
// 2 members x 4 columns).
#include "simd/lanes_scalar.h"
#include "tornquil/scan_paths.h"
#include "tornquil/scan_walk.h"

namespace {

struct ScalarScan : simd::ScalarLanes {
    static constexpr SimdPath kPath = SimdPath::Scalar;
    using Mask = bool;
    static Mask Greater(Vec a, Vec b) { return a > b; }
    static Vec Select(Mask mask, Vec a, Vec b) { return mask ? a : b; }
    static Vec Held(Vec v) { return v; }
};

}  // namespace

ScanFunctions ScanFunctionsScalar(ScanBuild build) { return scan::FunctionsFor<ScalarScan>(build); }
