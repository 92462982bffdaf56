// The block scan on the scalar lane set: one double per vector, for
// processors without SSE2 or AVX2. Tiles of 2 members x 4 probe columns.
#include "simd/lanes_scalar.h"
#include "tornquil/scan_paths.h"
#include "tornquil/scan_walk.h"

namespace {

struct ScalarScan : simd::ScalarLanes {
    using Mask = bool;
    static Mask Greater(Vec a, Vec b) { return a > b; }
    static Vec Select(Mask mask, Vec a, Vec b) { return mask ? a : b; }
    static Vec Held(Vec v) { return v; }
};

}  // namespace

void PackProbeScalar(const double* probe, std::int64_t m, std::int32_t n, double* packed) {
    scan::PackProbeWalk<ScalarScan::kLanes, 4>(probe, m, n, packed);
}

ScanBest ScanBlockScalar(const double* block, const double* packed, std::int64_t m,
                         std::int32_t n, std::int64_t members) {
    return scan::ScanBlockWalk<ScalarScan, 4, 8>(block, packed, m, n, members);
}
