// The walk sets: one named set of settings per core family, chosen once with
// the path (ChooseSimdPath), as BLAS libraries choose their kernels per core
// type. Each plug-in keeps its own settings beside its walks
// (vexlen/norm_settings.h, tornquil/scan_settings.h): the generic set is the
// base, and a core family's set names only the fields it changes. The
// settings move work between outputs and never change the order of
// additions within one output.
//
// A processor that no set names gets the generic set, the one that is never
// slower than the plain walk on any processor in the benchmark record
// (bench/results).
#pragma once

#include <cstdint>

#include "simd/paths.h"

enum class WalkSet : int {
    Generic = 0,  // any processor no other set names
    Zen3 = 1,     // AMD family 25 (Zen 3 / Zen 4 class)
    Zen5 = 2,     // AMD family 26 (Zen 5 class)
    Neon = 3,     // 64-bit ARM
};

constexpr int kWalkSetCount = 4;

// The sets a build for this machine can choose: the x86 sets with the x86
// paths, the NEON set on 64-bit ARM (for its scalar path too), the generic
// set elsewhere.
#if defined(ARBUSK_X86_64)
constexpr WalkSet kWalkSets[] = {WalkSet::Generic, WalkSet::Zen3, WalkSet::Zen5};
#elif defined(ARBUSK_AARCH64)
constexpr WalkSet kWalkSets[] = {WalkSet::Neon};
#else
constexpr WalkSet kWalkSets[] = {WalkSet::Generic};
#endif

// "generic", "zen3", "zen5" or "neon".
constexpr const char* WalkSetName(WalkSet set) {
    switch (set) {
        case WalkSet::Generic: return "generic";
        case WalkSet::Zen3: return "zen3";
        case WalkSet::Zen5: return "zen5";
        case WalkSet::Neon: return "neon";
    }
    return "unknown";
}

// The set for a processor running `path`: on 64-bit ARM (or the NEON path)
// the NEON set; on x86-64 the set of the AMD families 25 and 26, else the
// generic set.
WalkSet WalkSetFor(const ProcessorId& processor, SimdPath path);

// The path and the set a plug-in runs: ChooseSimdPathFor and WalkSetFor on
// this processor. `*chosen` is the plug-in's module variable, zero (Scalar,
// Generic) before the first call and `known` false until the choice is made;
// the first call makes the choice and later calls reuse it.
struct SimdChoice {
    bool known;
    SimdPath path;
    WalkSet set;
};
SimdPath ChooseSimdPath(SimdChoice* chosen, SimdPath pinned);
