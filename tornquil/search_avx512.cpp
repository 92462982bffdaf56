// The block scan on AVX-512 without FMA: eight doubles per vector and 32
// registers, in the tiles of each build of the scan settings
// (tornquil/scan_settings.h; generic and zen5: 4 members x 32 probe columns,
// 16 vectors of sums, 128 chains). Compiled for AVX-512 F/DQ/VL/BW
// (arbusk_path_sources); runs only once SimdPathSupported(SimdPath::Avx512)
// holds.
#include "tornquil/scan_paths.h"

// Nothing to build on processors without these instructions.
#if defined(ARBUSK_X86_64)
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
    // element i of each row.
    static void LoadTransposed(const double* p, std::ptrdiff_t step, Vec* columns) {
        for (int r = 0; r < 8; ++r) columns[r] = Load(p + r * step);
        Transpose(columns);
    }
};

}  // namespace

ScanFunctions ScanFunctionsAvx512(ScanBuild build) { return scan::FunctionsFor<Avx512Scan>(build); }

#endif  // ARBUSK_X86_64
