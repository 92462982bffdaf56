// The block scan on AVX-512 without FMA: eight doubles per vector and 32
// registers, in the tiles of each walk-settings set (simd/settings.h; on
// Zen 5, 4 members x 32 probe columns, 16 vectors of sums, 128 chains).
// Compiled for AVX-512 F/DQ/VL/BW (arbusk_path_sources); runs only once
// SimdPathSupported(SimdPath::Avx512) holds.
#include "tornquil/scan_paths.h"

// Nothing to build on processors without these instructions.
#if defined(ARBUSK_SCAN_X86)
#include "simd/lanes_avx512.h"
#include "tornquil/scan_walk.h"

namespace {

struct Avx512Scan : simd::Avx512Lanes {
    static constexpr SimdPath kPath = SimdPath::Avx512;
    using Mask = __mmask8;
    // Ordered, non-signalling: false in a lane where either value is NaN.
    static Mask Greater(Vec a, Vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static Vec Select(Mask mask, Vec a, Vec b) { return _mm512_mask_blend_pd(mask, b, a); }
    static Vec Held(Vec v) {
#if defined(__GNUC__)
        // "v": any of the 32 vector registers.
        __asm__("" : "+v"(v));
#endif
        return v;
    }

    // Eight rows, `step` doubles apart from p, transposed: columns[i] holds
    // element i of each row. Pairs of rows interleaved, then 128-bit
    // quarters exchanged twice: 24 shuffles, no lane computed.
    static void LoadTransposed(const double* p, std::ptrdiff_t step, Vec* columns) {
        Vec t[8];
        for (int r = 0; r < 8; r += 2) {
            const Vec a = Load(p + r * step);
            const Vec b = Load(p + (r + 1) * step);
            t[r] = UnpackLow(a, b);       // a0 b0 | a2 b2 | a4 b4 | a6 b6
            t[r + 1] = UnpackHigh(a, b);  // a1 b1 | a3 b3 | a5 b5 | a7 b7
        }
        for (int odd = 0; odd < 2; ++odd) {
            // Quarters 0 and 2, and 1 and 3, of rows 0-1 with those of rows
            // 2-3 (u), and of rows 4-5 with 6-7 (v); then the same of u and v.
            const Vec u0 = Quarters<0x88>(t[odd], t[2 + odd]);
            const Vec u1 = Quarters<0xDD>(t[odd], t[2 + odd]);
            const Vec v0 = Quarters<0x88>(t[4 + odd], t[6 + odd]);
            const Vec v1 = Quarters<0xDD>(t[4 + odd], t[6 + odd]);
            columns[odd] = Quarters<0x88>(u0, v0);
            columns[4 + odd] = Quarters<0xDD>(u0, v0);
            columns[2 + odd] = Quarters<0x88>(u1, v1);
            columns[6 + odd] = Quarters<0xDD>(u1, v1);
        }
    }

    // The shuffles in their merging form with every lane taken, which
    // compiles to the plain instruction: GCC 12's unmasked forms start from
    // an undefined vector that -Wmaybe-uninitialized reports.
    static constexpr __mmask8 kAll = 0xFF;
    static Vec UnpackLow(Vec a, Vec b) { return _mm512_mask_unpacklo_pd(a, kAll, a, b); }
    static Vec UnpackHigh(Vec a, Vec b) { return _mm512_mask_unpackhi_pd(a, kAll, a, b); }
    template <int Select>
    static Vec Quarters(Vec a, Vec b) { return _mm512_mask_shuffle_f64x2(a, kAll, a, b, Select); }
};

}  // namespace

ScanFunctions ScanFunctionsAvx512(WalkSet set) { return scan::FunctionsFor<Avx512Scan>(set); }

#endif  // ARBUSK_SCAN_X86
