// A path's walk table: the walks of norm_walks.h instantiated on one lane
// set for every build of the settings this machine can choose. Included by
// the one translation unit of each path.
#pragma once

#include "vexlen/kernel_sets.h"
#include "vexlen/norm_walks.h"

namespace vexlen {
namespace {

template <class L, NormBuild B>
constexpr NormWalks WalksOf() {
    return NormWalks{L::kLanes,          &RunsWalk<L, B>, &EuclidTriplesWalk<L, B>, &EuclidThreeColumnsWalk<L>,
                     &SlabsWalk<L, B>, &AbsCopyWalk<L>};
}

// Each entry holds the walks of the build that the sets run on path P
// (NormBuildOf): the zen5 build belongs to the x86 paths (and the scalar
// path there), and on the eight-lane path it is the only one; on other
// machines no set chooses it. An entry that no set reaches holds the
// path's one build again, so that no walk is compiled that cannot run.
template <class L, SimdPath P>
constexpr NormWalkTables TablesOf() {
#if defined(ARBUSK_X86_64)
    return NormWalkTables{{WalksOf<L, NormBuildOf(P, WalkSet::Generic)>(), WalksOf<L, NormBuild::Zen5>()}};
#else
    return NormWalkTables{{WalksOf<L, NormBuild::Generic>(), WalksOf<L, NormBuild::Generic>()}};
#endif
}

}  // namespace
}  // namespace vexlen
