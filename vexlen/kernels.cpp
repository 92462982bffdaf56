// The norm kernels of a vector-unit path and a walk set: each call is
// planned here, in the baseline unit (vexlen/norm_plan.h), and its plan
// handed to the path's walk (kernel_sets.h).
#include "vexlen/kernels.h"

#include "vexlen/kernel_sets.h"
#include "vexlen/norm_plan.h"

namespace {

const NormWalkTables& TablesFor(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: break;
#if defined(ARBUSK_X86_64)
        case SimdPath::Sse2: return kSse2NormWalks;
#if defined(ARBUSK_NO_WIDE_PATHS)
        case SimdPath::Avx2:
        case SimdPath::Avx512: return kSse2NormWalks;
#else
        case SimdPath::Avx2: return kAvx2NormWalks;
        case SimdPath::Avx512: return kAvx512NormWalks;
#endif
#else
        case SimdPath::Sse2:
        case SimdPath::Avx2:
        case SimdPath::Avx512: break;
#endif
#if defined(ARBUSK_AARCH64)
        case SimdPath::Neon: return kNeonNormWalks;
#else
        case SimdPath::Neon: break;
#endif
    }
    return kScalarNormWalks;
}

template <SimdPath P, NormBuild B>
struct Planned {
    static const NormWalks& Walks() { return TablesFor(P).byBuild[static_cast<int>(B)]; }

    static void Runs(const double* X, std::int32_t n, std::int32_t len, double* Y) {
        if (n <= 0) return;
        const NormWalks& walks = Walks();
        walks.runs(X, n, len, PlanRuns(walks.lanes, B, n, len), Y);
    }
    static void Triples(const double* X, std::int32_t n, double* Y) { Walks().triples(X, n, Y); }
    static void ThreeColumns(const double* X, std::int32_t rows, double* Y) { Walks().threeColumns(X, rows, Y); }
    static void Strided(const double* X, std::int32_t stride, std::int32_t n, std::int32_t len, double* Y) {
        if (n <= 0) return;
        const NormWalks& walks = Walks();
        walks.slabs(X, stride, n, len, PlanSlabs(walks.lanes, B, stride, n, len, false), Y);
    }
    static void SliceSweep(const double* X, std::int32_t stride, std::int32_t n, std::int32_t len, double* Y) {
        if (n <= 0) return;
        const NormWalks& walks = Walks();
        walks.slabs(X, stride, n, len, PlanSlabs(walks.lanes, B, stride, n, len, true), Y);
    }
    static void AbsCopy(const double* X, std::int32_t n, double* Y) { Walks().absCopy(X, n, Y); }

    static constexpr NormKernelSet kKernels{&Runs, &Triples, &ThreeColumns, &Strided, &SliceSweep, &AbsCopy};
};

template <SimdPath P>
const NormKernelSet& KernelsOfBuild(NormBuild build) {
    return build == NormBuild::Zen5 ? Planned<P, NormBuild::Zen5>::kKernels : Planned<P, NormBuild::Generic>::kKernels;
}

}  // namespace

const NormKernelSet& NormKernelsFor(SimdPath path, WalkSet set) {
    const NormBuild build = NormBuildOf(set);
    switch (path) {
        case SimdPath::Scalar: break;
#if defined(ARBUSK_X86_64)
        case SimdPath::Sse2: return KernelsOfBuild<SimdPath::Sse2>(build);
#if defined(ARBUSK_NO_WIDE_PATHS)
        case SimdPath::Avx2:
        case SimdPath::Avx512: return KernelsOfBuild<SimdPath::Sse2>(build);
#else
        case SimdPath::Avx2: return KernelsOfBuild<SimdPath::Avx2>(build);
        case SimdPath::Avx512: return KernelsOfBuild<SimdPath::Avx512>(build);
#endif
#else
        case SimdPath::Sse2:
        case SimdPath::Avx2:
        case SimdPath::Avx512: break;
#endif
#if defined(ARBUSK_AARCH64)
        case SimdPath::Neon: return KernelsOfBuild<SimdPath::Neon>(build);
#else
        case SimdPath::Neon: break;
#endif
    }
    return KernelsOfBuild<SimdPath::Scalar>(build);
}

int NormLanesOf(SimdPath path) { return TablesFor(path).byBuild[0].lanes; }
