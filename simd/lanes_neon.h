// The NEON lane set: two doubles per vector, for every 64-bit ARM processor
// (Advanced SIMD is part of the architecture there, so no flag and no check
// of the processor is needed). Same operations as simd::ScalarLanes (see
// lanes_scalar.h), lane by lane. GCC writes vmulq_f64 and vaddq_f64 as plain
// vector arithmetic, which it would fuse into FMLA without -ffp-contract=off;
// the build checks every aarch64 object for fused instructions.
#pragma once

#include <arm_neon.h>

#include <cstddef>

namespace simd {
namespace {

struct NeonLanes {
    using Vec = float64x2_t;
    static constexpr int kLanes = 2;

    static Vec Zero() { return vdupq_n_f64(0.0); }
    static Vec Broadcast(double x) { return vdupq_n_f64(x); }
    static Vec Load(const double* p) { return vld1q_f64(p); }
    static void Store(double* p, Vec v) { vst1q_f64(p, v); }
    static Vec Add(Vec a, Vec b) { return vaddq_f64(a, b); }
    static Vec Mul(Vec a, Vec b) { return vmulq_f64(a, b); }
    static Vec Sub(Vec a, Vec b) { return vsubq_f64(a, b); }
    static Vec MaxMagnitude(Vec a, Vec b) { return vmaxq_f64(a, vabsq_f64(b)); }
    static Vec Sqrt(Vec v) { return vsqrtq_f64(v); }

    // Operations that move values between lanes; see lanes_scalar.h for the
    // contract of each. With two lanes, a partial vector is one lane.
    static Vec LoadPartial(const double* p, int) { return vcombine_f64(vld1_f64(p), vdup_n_f64(0.0)); }
    static void StorePartial(double* p, Vec v, int) { vst1q_lane_f64(p, v, 0); }
    static Vec Splice(Vec a, Vec b, int) { return vcopyq_laneq_f64(b, 0, a, 0); }
    static Vec RunsInOrder(Vec v) { return v; }
    static void LoadTransposed(const double* p, std::ptrdiff_t step, Vec* columns) {
        const Vec r0 = vld1q_f64(p);
        const Vec r1 = vld1q_f64(p + step);
        columns[0] = vzip1q_f64(r0, r1);
        columns[1] = vzip2q_f64(r0, r1);
    }
    static void LoadTransposedFrom(const double* p, std::ptrdiff_t step, Vec* columns, int) {
        LoadTransposed(p, step, columns);
    }
    static void LoadRowsTransposed(const double* p, std::ptrdiff_t step, Vec* columns) {
        LoadTransposed(p, step, columns);
    }
    static void Transpose(Vec* rows) {
        const Vec r0 = rows[0];
        rows[0] = vzip1q_f64(r0, rows[1]);
        rows[1] = vzip2q_f64(r0, rows[1]);
    }
    // The structure loads split (a0 b0 a1 b1) and (a0 b0 c0 a1 b1 c1) into
    // their lanes in one instruction.
    static void LoadPairs(const double* p, Vec& a, Vec& b) {
        const float64x2x2_t ab = vld2q_f64(p);
        a = ab.val[0];
        b = ab.val[1];
    }
    static void LoadTriples(const double* p, Vec& a, Vec& b, Vec& c) {
        const float64x2x3_t abc = vld3q_f64(p);
        a = abc.val[0];
        b = abc.val[1];
        c = abc.val[2];
    }
    // FCMGE is an ordered comparison: false for a NaN, whose sign bit is
    // then inverted like that of any other value below +0.
    static Vec Magnitude(Vec x) {
        const uint64x2_t keep = vcgeq_f64(x, vdupq_n_f64(0.0));
        const uint64x2_t sign = vdupq_n_u64(0x8000000000000000ull);
        return vreinterpretq_f64_u64(veorq_u64(vreinterpretq_u64_f64(x), vbicq_u64(sign, keep)));
    }
};

}  // namespace
}  // namespace simd
