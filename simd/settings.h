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

#include "simd/caches.h"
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

// Whether `set` is one of the sets a build for this machine can choose.
constexpr bool IsWalkSetOfThisMachine(WalkSet set) {
    for (const WalkSet s : kWalkSets) {
        if (s == set) return true;
    }
    return false;
}

// For benchmarks only: ARBUSK_WALK_SET (Generic, Zen3, Zen5, or Neon on 64-bit
// ARM), when a build defines it, is the set every processor runs instead of
// its own, so that another set's walks can be measured on this processor
// (CMake's ARBUSK_WALK_SET, in a build with the benchmarks). No shipped build
// defines it. The caches are still this processor's.
#if defined(ARBUSK_WALK_SET)
constexpr bool kWalkSetPinned = true;
constexpr WalkSet kPinnedWalkSet = WalkSet::ARBUSK_WALK_SET;
static_assert(IsWalkSetOfThisMachine(kPinnedWalkSet), "ARBUSK_WALK_SET must name a set of this machine's");
#else
constexpr bool kWalkSetPinned = false;
constexpr WalkSet kPinnedWalkSet = WalkSet::Generic;
#endif

// The path, the set and the caches a plug-in runs with: ChooseSimdPathFor,
// WalkSetFor (or the build's pinned set) and CacheSizesOf on this processor,
// from one reading of its words. `*chosen` is the plug-in's module variable,
// zero (Scalar, Generic) with the fallback caches before the first call and
// `known` false until the choice is made; the first call makes the choice
// and later calls reuse it. The set says which of the walks' thresholds a
// core family uses, as shares of which cache level; the caches give their
// sizes.
struct SimdChoice {
    bool known;
    SimdPath path;
    WalkSet set;
    CacheSizes caches = kFallbackCaches;
};
SimdPath ChooseSimdPath(SimdChoice* chosen, SimdPath pinned);
