// The vector-unit paths that the kernels of both plug-ins are built for, and
// which of them the processor (and the operating system, for the wide
// registers) supports.
//
// Every kernel's walk is written once and instantiated per path; all paths
// give the same bits. A plug-in picks its path once and keeps it in a plain
// module variable (no static initialiser, no lock): see ChooseSimdPath.
#pragma once

enum class SimdPath : int {
    Scalar = 0,  // one double at a time: any processor
    Sse2 = 1,    // two lanes: every x86-64 processor
    Avx2 = 2,    // four lanes, AVX2 without FMA
};

constexpr SimdPath kSimdPaths[] = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2};

// "scalar", "sse2" or "avx2".
const char* SimdPathName(SimdPath path);

// Whether this processor and operating system can run the path. Asks the
// processor each time (CPUID, and XGETBV for the state of the wide
// registers); cheap enough once per load, not meant for inner loops.
bool SimdPathSupported(SimdPath path);

// The widest supported path.
SimdPath BestSimdPath();

// The widest path this build of a plug-in may run: ARBUSK_SIMD_PATH (Scalar,
// Sse2 or Avx2) when the build defines it, else Avx2.
#if !defined(ARBUSK_SIMD_PATH)
#define ARBUSK_SIMD_PATH Avx2
#endif
constexpr SimdPath kPinnedSimdPath = SimdPath::ARBUSK_SIMD_PATH;

// The path a plug-in runs: `pinned` when it is supported, else the widest
// supported path below it. `*chosen` is the plug-in's module variable, zero
// (Scalar) before the first call and `known` false until the choice is made;
// the first call makes the choice and later calls reuse it.
struct SimdChoice {
    bool known;
    SimdPath path;
};
SimdPath ChooseSimdPath(SimdChoice* chosen, SimdPath pinned);
