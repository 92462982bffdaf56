// A path's kernel tables: the walks of norm_walks.h instantiated on one lane
// set for every walk set. Included by the one translation unit of each path.
#pragma once

#include <utility>

#include "vexlen/kernel_sets.h"
#include "vexlen/norm_walks.h"

namespace vexlen {
namespace {

// The first set whose norm settings equal S's: sets that walk alike share
// one instantiation (and the compiler's time).
constexpr WalkSet FirstAlike(WalkSet S) {
    for (const WalkSet set : kWalkSets) {
        if (SameNormSettings(NormSettingsOf(set), NormSettingsOf(S))) return set;
    }
    return S;
}

template <class L, WalkSet S>
constexpr NormKernelSet KernelsOf() {
    constexpr WalkSet kSet = FirstAlike(S);
    return NormKernelSet{
        &EuclidRunsWalk<L, kSet>,        &EuclidTriplesWalk<L, kSet>,   &EuclidThreeColumnsWalk<L>,
        &EuclidStridedWalk<L, kSet>,     &EuclidSliceSweepWalk<L, kSet>, &AbsCopyWalk<L>,
    };
}

template <class L, std::size_t... kSets>
constexpr NormKernelTables TablesOf(std::index_sequence<kSets...>) {
    return NormKernelTables{{KernelsOf<L, static_cast<WalkSet>(kSets)>()...}};
}

template <class L>
constexpr NormKernelTables TablesOf() {
    return TablesOf<L>(std::make_index_sequence<kWalkSetCount>());
}

}  // namespace
}  // namespace vexlen
