// The scalar lane set: one double per "vector". The portable path, for
// processors without SSE2 or AVX2; it compiles anywhere.
//
// Every lane set offers the same operations under the same names, so a walk
// written once on a lane set L runs on each: each operation works lane by
// lane, and each lane's multiplication, addition and square root is one
// IEEE double operation (no fused multiply-add, no wider intermediate).
// The lane sets have internal linkage: each translation unit that includes
// them gets its own copy, so the same operation compiled for two targets (a
// baseline unit and an AVX2 unit) is never merged by the linker into one
// copy that the other path would then run.
#pragma once

#include <cmath>

namespace simd {
namespace {

struct ScalarLanes {
    using Vec = double;
    static constexpr int kLanes = 1;

    static Vec Zero() { return 0.0; }
    static Vec Broadcast(double x) { return x; }
    static Vec Load(const double* p) { return *p; }
    static void Store(double* p, Vec v) { *p = v; }
    static Vec Add(Vec a, Vec b) { return a + b; }
    static Vec Mul(Vec a, Vec b) { return a * b; }
    // Correctly rounded; a sum of squares is never below -0, so no errno.
    static Vec Sqrt(Vec v) { return std::sqrt(v); }
};

}  // namespace
}  // namespace simd
