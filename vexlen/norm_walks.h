// The walks of the norm kernels, written once on a lane set L
// (simd::ScalarLanes, simd::Sse2Lanes, simd::Avx2Lanes or simd::Avx512Lanes)
// and a set of walk settings S (simd/settings.h), and instantiated by one
// translation unit per vector-unit path (kernels_scalar.cpp, kernels_sse2.cpp,
// kernels_avx2.cpp, kernels_avx512.cpp) for every set. The settings only
// shape the walks (how many outputs go side by side, in which blocks, which
// parts of the input are read together); they are read as constants.
//
// Every walk keeps each vector's sum of squares as one chain in increasing
// index order. What the walks vary is only which vectors share a step: the
// lanes of a vector register hold different outputs (adjacent outputs, or
// one run each after a transpose), and several registers of independent
// outputs are in flight at once so that their chains overlap in the
// pipeline. A lane that holds no output (a partial vector) computes a value
// that is never stored. So every walk on every lane set gives the bits of the
// plain one-vector walk. A long chain with no others to overlap may also take
// a block of squares at a time, where that provably gives the bits of the
// chain's own additions (ChainOfSquares), and value by value elsewhere.
//
// Everything here has internal linkage, and the walks call nothing but the
// lane set's operations: the AVX2 unit's instantiations can never be merged
// with a baseline unit's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/held.h"
#include "simd/prefetch.h"
#include "vexlen/norm_settings.h"

namespace vexlen {
namespace {

using Index = std::ptrdiff_t;

template <class L>
using Vec = typename L::Vec;

// Loops whose outputs need no chain across steps (singles, pairs, triples,
// three columns; twice as many for magnitudes): vectors per step.
constexpr int kStepVectors = 2;

// A long chain added a block of squares at a time (ChainOfSquares): vectors
// of partial sums of a block.
constexpr int kChainSums = 4;

// The tiles of the walks for kLanes lanes under the settings of set S. With
// an add latency of a few cycles and two adders, eight or so chains in
// flight keep the adders busy; the register files bound the rest.
template <int kLanesIn, WalkSet S>
struct WalkTiles {
    static constexpr int kLanes = kLanesIn;
    static constexpr NormSettings kNorm = NormSettingsOf(S);
    // EuclidRuns: groups of kLanes runs (one run per lane) summed side by
    // side, each lane's run from a part of its own.
    static constexpr int kRunGroups = kNorm.runGroups.Of(kLanes);
    static constexpr int kRunParts = kRunGroups * kLanes;
    // ... but over at most kCachedRunValues values (0: never) in runs of at
    // least kCachedRunLength, kCachedRunGroups groups of the next runs of
    // kLanes parts.
    static constexpr int kCachedRunGroups = kNorm.cachedRunGroups.Of(kLanes);
    static constexpr int kCachedRunTile = kCachedRunGroups * kLanes;
    static constexpr Index kCachedRunValues = kNorm.cachedRunValues;
    static constexpr Index kCachedRunLength = kNorm.cachedRunLength;
    // Pairs and triples: parts of the input walked side by side, each in
    // memory order.
    static constexpr int kShortRunParts = kNorm.shortRunParts;
    // EuclidStrided and EuclidSliceSweep: adjacent output vectors per block.
    // A window or stride of fewer slots is walked whole, slabs from several
    // parts of the input side by side.
    static constexpr int kBlockVectors = kNorm.blockVectors.Of(kLanes);
    static constexpr int kBlockSlots = kBlockVectors * kLanes;
    // Narrower strides and windows: registers of sums of slabs from distant
    // parts of the input, summed side by side, their windows packed end to
    // end into the lanes.
    static constexpr int kNarrowSlabVectors = kNorm.narrowSlabVectors.Of(kLanes);
    // A window of `width` slots takes kPitch lanes; as many windows as fit
    // in the registers go side by side, one of each part (NarrowPacking).
    static constexpr int NarrowPitch(int width) { return width < kLanes ? kLanes : width; }
    static constexpr int NarrowParts(int width) {
        return kNarrowSlabVectors * kLanes / NarrowPitch(width) > 1 ? kNarrowSlabVectors * kLanes / NarrowPitch(width)
                                                                     : 1;
    }
    // Windows narrower than a vector of eight lanes may go to the lane set of
    // half the width (NormSettings::narrowOnHalfLanes), with its packing.
    static constexpr bool kNarrowOnHalf = kNorm.narrowOnHalfLanes && kLanes == 8;
    static constexpr int NarrowPartsOf(int width) {
        if constexpr (kNarrowOnHalf) {
            if (width < kLanes) return WalkTiles<kLanes / 2, S>::NarrowParts(width);
        }
        return NarrowParts(width);
    }
    // EuclidSliceSweep over a window wider than a block: slices folded into
    // each pass. A slab of at most kWholeSlabValues values is summed in
    // registers, one block at a time, with a single store per slot.
    static constexpr int kFoldedSlices = kNorm.foldedSlices;
    // ... one slice per pass for windows of at most kPlainSweepSlots in
    // inputs of more than kNorm.memoryValues values, in blocks of
    // kSweepBlockVectors (every pass that folds fewer slices than the slab
    // has).
    static constexpr Index kPlainSweepSlots = kNorm.plainSweepSlots;
    static constexpr int kSweepBlockVectors = kNorm.sweepBlockVectors.Of(kLanes);
    static constexpr int kSweepBlockSlots = kSweepBlockVectors * kLanes;
    // A window of kBlockSlots to kWholeWindowSlots slots in an input of more
    // than kNorm.wholeWindowValues and at most kNorm.memoryValues values is
    // one block, summed whole in one pass per slab (0: never).
    static constexpr int kWholeWindowSlots = kNorm.wholeWindowVectors.Of(kLanes) * kLanes;
    static constexpr Index kWholeSlabValues = kNorm.wholeSlabValues;
    static constexpr bool kAlignBlocks = kNorm.alignBlocks;
    // Software prefetch ahead of a block's loads, in bytes (0: none): passes
    // of one slice, and blocks summed whole over a slab beyond the caches.
    static constexpr int kSweepAheadBytes = kNorm.sweepAheadBytes;
    static constexpr int kWholeAheadBytes = kNorm.wholeAheadBytes;
    // Windows of at least a block in slabs of more than kWholeSlabValues, in
    // inputs of more than kNorm.memoryValues values, may go to the lane set
    // of half the width (NormSettings::largeSlabsOnHalfLanes), with its
    // blocks.
    static constexpr bool kLargeSlabsOnHalf = kNorm.largeSlabsOnHalfLanes && kLanes == 8;
    // Of those, the slabs summed whole (EuclidStrided) of at least
    // kQuarterLaneSlices slices (0: none) go to the lane set of a quarter of
    // the width instead, in blocks of kQuarterBlockVectors vectors
    // (NormSettings::quarterLaneSlices).
    static constexpr int kQuarterLaneSlices = kLargeSlabsOnHalf ? kNorm.quarterLaneSlices : 0;
    static constexpr int kQuarterBlockVectors = kNorm.quarterBlockVectors;
    // EuclidRuns with at most kFewLongRuns runs of at least two blocks of
    // kChainBlockValues: one run at a time, a block of squares at a time
    // (ChainOfSquares; 0: never). Not on one lane, where the block's checks
    // cost more than the chain's latency.
    static constexpr int kFewLongRuns = kNorm.fewLongRuns;
    static constexpr Index kChainBlockValues = kLanes > 1 ? kNorm.chainBlockValues : 0;
    static constexpr int kChainAheadBytes = kNorm.chainAheadBytes;
    static_assert(kRunGroups >= 1 && kCachedRunGroups >= 1 && kShortRunParts >= 1 && kBlockVectors >= 1 &&
                      kNarrowSlabVectors >= 1 && kFoldedSlices >= 1 && kSweepBlockVectors >= 1 &&
                      kSweepBlockVectors <= kBlockVectors,
                  "every count of a walk's settings is at least 1");
    static_assert(kChainBlockValues % (kChainSums * kLanes) == 0, "a chain's block is whole steps of ChainOfSquares");
    static_assert(kQuarterLaneSlices == 0 || kQuarterBlockVectors >= 1, "the quarter lanes' blocks hold a vector");
};

template <class L, WalkSet S>
using Tiles = WalkTiles<L::kLanes, S>;

template <class L>
Vec<L> Square(Vec<L> x) {
    return L::Mul(x, x);
}

// sum + x^2.
template <class L>
Vec<L> AddSquare(Vec<L> sum, Vec<L> x) {
    return L::Add(sum, L::Mul(x, x));
}

// s + x[0]^2 + ... + x[count-1]^2, one square at a time: a chain alone.
inline double AddSquaresInOrder(double s, const double* x, Index count) {
    for (Index k = 0; k < count; ++k) s = s + x[k] * x[k];
    return s;
}

// Stores the root of one chain's sum to *y.
template <class L>
void StoreRootOf(double sum, double* y) {
    L::StorePartial(y, L::Sqrt(L::LoadPartial(&sum, 1)), 1);
}

// The chain of a three-value vector: (a^2 + b^2) + c^2.
template <class L>
Vec<L> SumOfThreeSquares(Vec<L> a, Vec<L> b, Vec<L> c) {
    return L::Add(L::Add(Square<L>(a), Square<L>(b)), Square<L>(c));
}

// ---------------------------------------------------------------------------
// Runs (stride 1).

// Norms of kGroups * kLanes runs of len >= kLanes values: lane r of group g
// holds the run at x + g * groupStep + r * step, whose norm goes to
// y[g * yGroupStep + r * yStep]. Each step loads a kLanes x kLanes block of
// every group (kLanes values of each of its runs) transposed, so that column
// c holds value k + c of every run, and adds the columns in order. The
// len mod kLanes last values come from the block that ends with the runs, of
// which only the last columns are new. The groups' loops are unrolled, so
// that every group's sums stay in registers, and each group's rows are
// addressed from its start (simd::StartOfRows).
template <class L, int kGroups>
void NormsOfRunGroups(const double* x, Index len, Index step, Index groupStep, double* y, Index yStep,
                      Index yGroupStep) {
    constexpr int W = L::kLanes;
    Vec<L> sums[kGroups];
    for (int g = 0; g < kGroups; ++g) sums[g] = L::Zero();
    Index k = 0;
    for (; len - k >= W; k += W) {
#pragma GCC unroll 8
        for (int g = 0; g < kGroups; ++g) {
            Vec<L> columns[W];
            L::LoadTransposed(simd::StartOfRows<kGroups * W>(x + g * groupStep + k), step, columns);
            for (int c = 0; c < W; ++c) sums[g] = AddSquare<L>(sums[g], columns[c]);
        }
    }
    if (k < len) {
        const int firstNew = static_cast<int>(W - (len - k));
#pragma GCC unroll 8
        for (int g = 0; g < kGroups; ++g) {
            Vec<L> columns[W];
            L::LoadTransposed(x + g * groupStep + len - W, step, columns);
            for (int c = firstNew; c < W; ++c) sums[g] = AddSquare<L>(sums[g], columns[c]);
        }
    }
    for (int g = 0; g < kGroups; ++g) {
        const Vec<L> roots = L::RunsInOrder(L::Sqrt(sums[g]));
        if (yStep == 1) {
            L::Store(y + g * yGroupStep, roots);
        } else {
            double lanes[W];
            L::Store(lanes, roots);
            for (int r = 0; r < W; ++r) y[g * yGroupStep + r * yStep] = lanes[r];
        }
    }
}

// The last 0 < runs < kLanes runs of len >= kLanes values: as one group of
// NormsOfRunGroups with the missing runs' lanes 0. A single run is one chain
// that no other can overlap, so it is summed straight, value by value.
template <class L>
void NormsOfFewRuns(const double* x, Index len, int runs, double* y) {
    constexpr int W = L::kLanes;
    Vec<L> sum = L::Zero();
    if (runs == 1) {
        // In doubles: a partial vector per value would cost more than the
        // chain's own latency on the wide paths.
        StoreRootOf<L>(AddSquaresInOrder(0.0, x, len), y);
        return;
    }
    const auto loadBlock = [&](Index start, Vec<L>* block) {
        for (int r = 0; r < W; ++r) block[r] = r < runs ? L::Load(x + r * len + start) : L::Zero();
        L::Transpose(block);
    };
    Index k = 0;
    for (; len - k >= W; k += W) {
        Vec<L> block[W];
        loadBlock(k, block);
        for (int c = 0; c < W; ++c) sum = AddSquare<L>(sum, block[c]);
    }
    if (k < len) {
        Vec<L> block[W];
        loadBlock(len - W, block);
        for (int c = static_cast<int>(W - (len - k)); c < W; ++c) sum = AddSquare<L>(sum, block[c]);
    }
    L::StorePartial(y, L::Sqrt(sum), runs);
}

// Runs of 3 < len < kLanes values (only with eight lanes), kLanes adjacent
// runs a group: each run loaded as one partial row, the block transposed, its
// first len columns added in order. The last group has the missing runs'
// rows 0. Reads nothing past the runs.
template <class L>
void NormsOfRunsShorterThanLanes(const double* x, Index len, Index runs, double* y) {
    constexpr int W = L::kLanes;
    const int lanes = static_cast<int>(len);
    for (Index r = 0; r < runs; r += W) {
        const int group = runs - r < W ? static_cast<int>(runs - r) : W;
        Vec<L> block[W];
        for (int i = 0; i < W; ++i) block[i] = i < group ? L::LoadPartial(x + (r + i) * len, lanes) : L::Zero();
        L::Transpose(block);
        Vec<L> sum = Square<L>(block[0]);
        for (int c = 1; c < lanes; ++c) sum = AddSquare<L>(sum, block[c]);
        if (group == W) {
            L::Store(y + r, L::Sqrt(sum));
        } else {
            L::StorePartial(y + r, L::Sqrt(sum), group);
        }
    }
}

// Runs of one value: sqrt(x^2) each.
template <class L>
void NormsOfSingles(const double* x, Index count, double* y) {
    constexpr int W = L::kLanes;
    constexpr int S = kStepVectors;
    Index i = 0;
    for (; count - i >= S * W; i += S * W) {
        for (int v = 0; v < S; ++v) L::Store(y + i + v * W, L::Sqrt(Square<L>(L::Load(x + i + v * W))));
    }
    for (; count - i >= W; i += W) L::Store(y + i, L::Sqrt(Square<L>(L::Load(x + i))));
    if (i < count) {
        const int rest = static_cast<int>(count - i);
        L::StorePartial(y + i, L::Sqrt(Square<L>(L::LoadPartial(x + i, rest))), rest);
    }
}

// The walk of runs of two or three values: P parts of the runs side by
// side, one step of S vectors of every part at a time, then whole steps,
// single vectors and the last runs one at a time. vector(t) stores the norms
// of runs t .. t + kLanes - 1, single(t) that of run t.
template <class L, WalkSet kSet, class Vector, class Single>
void WalkShortRuns(Index runs, Vector vector, Single single) {
    constexpr int W = L::kLanes;
    constexpr int S = kStepVectors;
    constexpr int P = Tiles<L, kSet>::kShortRunParts;
    const Index part = runs / (P * S * W) * (S * W);
    for (Index u = 0; u < part; u += S * W) {
        for (int p = 0; p < P; ++p) {
            for (int v = 0; v < S; ++v) vector(p * part + u + v * W);
        }
    }
    Index t = P * part;
    for (; runs - t >= S * W; t += S * W) {
        for (int v = 0; v < S; ++v) vector(t + v * W);
    }
    for (; runs - t >= W; t += W) vector(t);
    for (; t < runs; ++t) single(t);
}

// Runs of two values (a, b): sqrt(a^2 + b^2), kLanes pairs de-interleaved
// per vector.
template <class L, WalkSet S>
void NormsOfPairs(const double* x, Index pairs, double* y) {
    const auto norms = [](Vec<L> a, Vec<L> b) { return L::Sqrt(L::Add(Square<L>(a), Square<L>(b))); };
    WalkShortRuns<L, S>(
        pairs,
        [&](Index t) {
            Vec<L> a;
            Vec<L> b;
            L::LoadPairs(x + 2 * t, a, b);
            L::Store(y + t, norms(a, b));
        },
        [&](Index t) {
            L::StorePartial(y + t, norms(L::LoadPartial(x + 2 * t, 1), L::LoadPartial(x + 2 * t + 1, 1)), 1);
        });
}

// Runs of three values (a, b, c): sqrt((a^2 + b^2) + c^2), kLanes triples
// de-interleaved per vector.
template <class L, WalkSet S>
void NormsOfTriples(const double* x, Index triples, double* y) {
    WalkShortRuns<L, S>(
        triples,
        [&](Index t) {
            Vec<L> a;
            Vec<L> b;
            Vec<L> c;
            L::LoadTriples(x + 3 * t, a, b, c);
            L::Store(y + t, L::Sqrt(SumOfThreeSquares<L>(a, b, c)));
        },
        [&](Index t) {
            const double* v = x + 3 * t;
            L::StorePartial(y + t,
                            L::Sqrt(SumOfThreeSquares<L>(L::LoadPartial(v, 1), L::LoadPartial(v + 1, 1),
                                                         L::LoadPartial(v + 2, 1))),
                            1);
        });
}

// ---------------------------------------------------------------------------
// Long chains a block at a time.
//
// Within one binade [2^e, 2^(e+1)) the doubles are the multiples of
// u = 2^(e-52), and a chain's sum s in it is one of them. So while the sum
// stays in the binade, each step s + t rounds exactly as t alone rounds to a
// multiple of u, under any rounding mode, save for one case: a tie under
// rounding to nearest goes to the even multiple of u, and which one that is
// depends on s. With f = 2^e, (t + f) - f is t rounded to a multiple of u (a
// square t below f keeps t + f in the binade, and the subtraction is exact).
// Rounded squares are multiples of u, and so is every partial sum of them,
// which is exact while it stays below 2^(e+1), in any order of additions.
// Hence a block whose rounded squares hold no tie and whose sum keeps s below
// 2^(e+1) ends the chain exactly where its own additions would: at s plus
// that sum. A tie shows as |t - rounded t| = u/2; under rounding to nearest
// that difference is exact, and under the other modes ties do not matter. A
// block that fails either test (one that leaves the binade, a tie, an
// infinity or a NaN) is added again value by value, as is every block once
// the sum is 2^1023 or more, infinite or a NaN.
//
// Below 2^-1021 the doubles are the multiples of 2^-1074 throughout, a
// square below that limit is one already, and there is no tie: there a block
// is taken while its sum keeps s below 2^-1021.
//
// The test on the sum, made in doubles, never passes falsely: sums of
// non-negative values round monotonically, so a sum whose exact value
// reaches 2^(e+1) never comes out below it, and a square of f or more gives a
// rounded square of f or more (with s >= f, a sum that fails).
struct ChainGrid {
    double floor;  // f above, or 0 below 2^-1021
    double top;    // the sum must stay below this
    double half;   // u/2; a difference never equal to it below 2^-1021
};

// The grid of the sum s of a chain, false where blocks are not taken.
inline bool GridOfSum(double s, ChainGrid& grid) {
    if (s < 0x1p-1021) {
        grid = ChainGrid{0.0, 0x1p-1021, -1.0};
        return true;
    }
    if (!(s < 0x1p1023)) return false;
    std::uint64_t bits = 0;
    __builtin_memcpy(&bits, &s, sizeof bits);
    bits &= 0x7FF0000000000000ull;
    double floor = 0.0;
    __builtin_memcpy(&floor, &bits, sizeof floor);
    grid = ChainGrid{floor, 2.0 * floor, floor * 0x1p-53};
    return true;
}

// Adds the squares of x[0 .. kBlock) to the chain's sum *s at once, if the
// grid allows (see above); false, with *s unchanged, where it does not. With
// kAheadBytes > 0 the loads are preceded by prefetches that far ahead.
template <class L, Index kBlock, int kAheadBytes>
bool AddBlockOfSquares(const double* x, const ChainGrid& grid, double* s) {
    constexpr int W = L::kLanes;
    constexpr int kSums = kChainSums;
    const Vec<L> floor = L::Broadcast(grid.floor);
    Vec<L> sums[kSums];
    Vec<L> off[kSums];  // the largest |t - rounded t|
    for (int v = 0; v < kSums; ++v) {
        sums[v] = L::Zero();
        off[v] = L::Zero();
    }
    for (Index i = 0; i < kBlock; i += kSums * W) {
        if constexpr (kAheadBytes > 0) simd::PrefetchLinesAhead<kSums * W>(x + i, kAheadBytes);
        for (int v = 0; v < kSums; ++v) {
            const Vec<L> t = Square<L>(L::Load(x + i + v * W));
            const Vec<L> rounded = L::Sub(L::Add(t, floor), floor);
            sums[v] = L::Add(sums[v], rounded);
            off[v] = L::Max(off[v], L::Abs(L::Sub(t, rounded)));
        }
    }
    double total = 0.0;
    double largestOff = 0.0;
    for (int v = 0; v < kSums; ++v) {
        double sumLanes[W];
        double offLanes[W];
        L::Store(sumLanes, sums[v]);
        L::Store(offLanes, off[v]);
        for (int r = 0; r < W; ++r) {
            total = total + sumLanes[r];
            largestOff = offLanes[r] > largestOff ? offLanes[r] : largestOff;
        }
    }
    const double next = *s + total;
    if (!(next < grid.top) || largestOff == grid.half) return false;
    *s = next;
    return true;
}

// The sum of squares of x[0 .. len), the chain's bits: blocks of kBlock
// values at once where the grid allows, the rest value by value.
template <class L, Index kBlock, int kAheadBytes>
double ChainOfSquares(const double* x, Index len) {
    double s = 0.0;
    Index k = 0;
    for (; len - k >= kBlock; k += kBlock) {
        ChainGrid grid{};
        if (GridOfSum(s, grid) && AddBlockOfSquares<L, kBlock, kAheadBytes>(x + k, grid, &s)) continue;
        s = AddSquaresInOrder(s, x + k, kBlock);
    }
    return AddSquaresInOrder(s, x + k, len - k);
}

// The last 0 < runs <= kLanes runs of len >= kLanes values: a group if they
// fill one, a partial group otherwise; on eight lanes, half a register or
// less goes on the lane set of half the width, whose transposes carry no
// empty half.
template <class L>
void NormsOfLastRuns(const double* x, Index len, Index runs, double* y) {
    constexpr int W = L::kLanes;
    if constexpr (W == 8) {
        if (runs <= W / 2) {
            NormsOfLastRuns<typename L::Half>(x, len, runs, y);
            return;
        }
    }
    if (runs == W) {
        NormsOfRunGroups<L, 1>(x, len, len, 0, y, 1, 0);
    } else {
        NormsOfFewRuns<L>(x, len, static_cast<int>(runs), y);
    }
}

// The runs of len >= kLanes values, cut into kGroups * kLanes parts of
// `part` successive runs (or, kAdjacent, into kLanes parts of kGroups * part
// runs, each tile's groups taking the next kGroups runs of every part): lane
// l of a tile holds the next run of part l. Each lane reads its runs in
// memory order, from one run into the next, and one core draws more of the
// memory's bandwidth from several distant streams than from the short runs of
// adjacent lanes. The runs left over go a group at a time down to at most two
// groups' worth, and more than one group's worth as two groups side by side,
// the second of the last kLanes runs: their chains overlap in time, where one
// group after the other would wait on each chain in turn. A run in both
// groups comes out twice, with the same bits. At most one group's worth goes
// as NormsOfLastRuns.
template <class L, int kGroups, bool kAdjacent>
void WalkRunGroups(const double* X, Index runs, Index length, double* Y) {
    constexpr int W = L::kLanes;
    // Fewer runs than two groups' worth all go as the runs left over.
    const Index part = runs < 2 * W ? 0 : runs / (kGroups * W);
    const Index laneRuns = kAdjacent ? kGroups * part : part;
    const Index groupRuns = kAdjacent ? 1 : W * part;
    const Index tileRuns = kAdjacent ? kGroups : 1;
    for (Index t = 0; t < part; ++t) {
        NormsOfRunGroups<L, kGroups>(X + t * tileRuns * length, length, laneRuns * length, groupRuns * length,
                                     Y + t * tileRuns, laneRuns, groupRuns);
    }
    Index r = kGroups * W * part;
    for (; runs - r > 2 * W; r += W) NormsOfRunGroups<L, 1>(X + r * length, length, length, 0, Y + r, 1, 0);
    const Index rest = runs - r;
    if (rest > W) {
        const Index shift = rest - W;
        NormsOfRunGroups<L, 2>(X + r * length, length, length, shift * length, Y + r, 1, shift);
    } else if (rest > 0) {
        NormsOfLastRuns<L>(X + r * length, length, rest, Y + r);
    }
}

template <class L, WalkSet S>
void EuclidRunsWalk(const double* X, std::int32_t n, std::int32_t len, double* Y) {
    if (n <= 0) return;
    constexpr int W = L::kLanes;
    const Index length = len;
    const Index runs = n / len;
    constexpr Index kChainBlock = Tiles<L, S>::kChainBlockValues;
    if constexpr (kChainBlock > 0) {
        if (runs <= Tiles<L, S>::kFewLongRuns && length >= 2 * kChainBlock) {
            for (Index r = 0; r < runs; ++r) {
                StoreRootOf<L>(ChainOfSquares<L, kChainBlock, Tiles<L, S>::kChainAheadBytes>(X + r * length, length),
                               Y + r);
            }
            return;
        }
    }
    if (length <= 3) {
        if (length == 1) NormsOfSingles<L>(X, runs, Y);
        if (length == 2) NormsOfPairs<L, S>(X, runs, Y);
        if (length == 3) NormsOfTriples<L, S>(X, runs, Y);
        return;
    }
    if constexpr (W > 4) {
        if (length < W) {
            NormsOfRunsShorterThanLanes<L>(X, length, runs, Y);
            return;
        }
    }
    if constexpr (Tiles<L, S>::kCachedRunValues > 0) {
        const RunLayout layout = RunLayoutOf(Tiles<L, S>::kNorm, W, n, length);
        if (layout == RunLayout::CachedAdjacent) {
            WalkRunGroups<L, Tiles<L, S>::kCachedRunGroups, true>(X, runs, length, Y);
            return;
        }
        if (layout == RunLayout::CachedParts) {
            WalkRunGroups<L, Tiles<L, S>::kCachedRunGroups, false>(X, runs, length, Y);
            return;
        }
    }
    WalkRunGroups<L, Tiles<L, S>::kRunGroups, false>(X, runs, length, Y);
}

template <class L, WalkSet S>
void EuclidTriplesWalk(const double* X, std::int32_t n, double* Y) {
    if (n <= 0) return;
    const std::uint32_t triples = (static_cast<std::uint32_t>(n) - 1u) / 3u + 1u;
    NormsOfTriples<L, S>(X, static_cast<Index>(triples), Y);
}

// ---------------------------------------------------------------------------
// Three columns.

template <class L>
void EuclidThreeColumnsWalk(const double* X, std::int32_t rows, double* Y) {
    if (rows <= 0) return;
    constexpr int W = L::kLanes;
    constexpr int S = kStepVectors;
    const Index count = rows;
    const double* first = X;
    const double* second = X + count;
    const double* third = X + 2 * count;
    const auto norms = [&](Index i) {
        return L::Sqrt(SumOfThreeSquares<L>(L::Load(first + i), L::Load(second + i), L::Load(third + i)));
    };
    Index i = 0;
    for (; count - i >= S * W; i += S * W) {
        for (int v = 0; v < S; ++v) L::Store(Y + i + v * W, norms(i + v * W));
    }
    for (; count - i >= W; i += W) L::Store(Y + i, norms(i));
    if (i < count) {
        const int rest = static_cast<int>(count - i);
        L::StorePartial(Y + i,
                        L::Sqrt(SumOfThreeSquares<L>(L::LoadPartial(first + i, rest),
                                                     L::LoadPartial(second + i, rest),
                                                     L::LoadPartial(third + i, rest))),
                        rest);
    }
}

// ---------------------------------------------------------------------------
// Blocks of adjacent outputs (any stride).

// A block of adjacent slots: V whole vectors and, when 0 < T < kLanes, one
// partial vector of T lanes; kVectors registers in all.
template <class L, int V, int T>
struct Block {
    static constexpr int kVectors = V + (T > 0 ? 1 : 0);
    static_assert(kVectors > 0 && T < L::kLanes, "a block holds at least one lane");

    static Vec<L> LoadAt(const double* p, int v) {
        return v < V ? L::Load(p + v * L::kLanes) : L::LoadPartial(p + v * L::kLanes, T);
    }
    static void StoreAt(double* p, int v, Vec<L> value) {
        if (v < V) {
            L::Store(p + v * L::kLanes, value);
        } else {
            L::StorePartial(p + v * L::kLanes, value, T);
        }
    }
};

// One block of V * kLanes + T adjacent vectors (vector j starts at x + j,
// its values a step of stride apart, its output at w[j]), all chains
// advancing together: folds the `slices` >= 1 values from x (value i at
// x + i * stride) into the block's running sums. A first pass starts the sums
// from the squares of its first values and reads nothing of w; a later pass
// (the slice sweep's) starts from the sums stored in w. A last pass stores
// the roots. A pass that is both first and last is the whole norm, as
// EuclidStrided takes it: starting from x0^2 rather than +0 + x0^2 gives the
// same bits, a square never being -0. With kAheadBytes > 0 every slice's
// loads are preceded by prefetches that far ahead along the slice.
using FoldWalk = void (*)(const double* x, Index stride, Index slices, bool first, bool last,
                          double* w);

template <class L, int V, int T, int kAheadBytes = 0>
void FoldSlices(const double* x, Index stride, Index slices, bool first, bool last, double* w) {
    using B = Block<L, V, T>;
    const auto prefetch = [](const double* slice) {
        if constexpr (kAheadBytes > 0) simd::PrefetchLinesAhead<V * L::kLanes + T>(slice, kAheadBytes);
    };
    Vec<L> sums[B::kVectors];
    Index k = 0;
    if (first) {
        prefetch(x);
        for (int v = 0; v < B::kVectors; ++v) sums[v] = Square<L>(B::LoadAt(x, v));
        k = 1;
    } else {
        for (int v = 0; v < B::kVectors; ++v) sums[v] = B::LoadAt(w, v);
    }
    for (; k < slices; ++k) {
        prefetch(x + k * stride);
        for (int v = 0; v < B::kVectors; ++v) sums[v] = AddSquare<L>(sums[v], B::LoadAt(x + k * stride, v));
    }
    if (last) {
        for (int v = 0; v < B::kVectors; ++v) B::StoreAt(w, v, L::Sqrt(sums[v]));
    } else {
        for (int v = 0; v < B::kVectors; ++v) B::StoreAt(w, v, sums[v]);
    }
}

template <class L, int kSlots>
FoldWalk FoldWalkFor(Index slots) {
    if constexpr (kSlots == 0) {
        return nullptr;
    } else {
        return slots == kSlots ? &FoldSlices<L, kSlots / L::kLanes, kSlots % L::kLanes>
                               : FoldWalkFor<L, kSlots - 1>(slots);
    }
}

using NarrowSlabWalk = void (*)(const double* X, Index n, Index len, double* Y);

// How the narrow-slab walk packs the windows of kParts slabs (one of each
// part) into the lanes of kVectors registers: end to end, kPitch lanes
// apart, so that a register may hold the last slots of one part's window and
// the first of the next. A window narrower than a register has one of its
// own (kPitch = kLanes), the lanes past it unused.
template <class L, WalkSet S, int kWidth>
struct NarrowPacking {
    static constexpr int W = L::kLanes;
    static constexpr int kPitch = Tiles<L, S>::NarrowPitch(kWidth);
    static constexpr int kParts = Tiles<L, S>::NarrowParts(kWidth);
    static constexpr int kVectors = (kParts * kPitch + W - 1) / W;

    // Register v at one step, slices[q] holding part q's values of it. A
    // register that spans two windows splices a load that runs on past the
    // first (into later slabs: the first is never the last part's) with one
    // that starts before the second (in earlier slabs: the second is never
    // the first part's). Partial registers read no value past their own.
    static Vec<L> Load(const double* const* slices, int v) {
        if (kWidth < W) return L::LoadPartial(slices[v], kWidth);
        const int start = v * W;
        const int lanes = kParts * kWidth - start < W ? kParts * kWidth - start : W;
        const int part = start / kWidth;
        const int offset = start % kWidth;
        const int first = kWidth - offset < lanes ? kWidth - offset : lanes;
        const double* p = slices[part] + offset;
        if (first == lanes) return lanes == W ? L::Load(p) : L::LoadPartial(p, lanes);
        const double* next = slices[part + 1] - first;
        return L::Splice(L::Load(p), lanes == W ? L::Load(next) : L::LoadPartial(next, lanes), first);
    }
};

// All slabs of a stride of kWidth < kBlockSlots: each slab's window is summed
// whole in registers (the walk of EuclidStrided and EuclidSliceSweep alike,
// as the slab is then read in memory order). The slabs are cut into kParts
// parts of successive slabs, one slab of every part summed side by side with
// their windows packed into the lanes (NarrowPacking), so that each part is
// one stream in memory order and few lanes idle; the slabs left over go one
// at a time.
template <class L, WalkSet S, int kWidth>
void NormsOfNarrowSlabs(const double* X, Index n, Index len, double* Y) {
    using P = NarrowPacking<L, S, kWidth>;
    constexpr int W = L::kLanes;
    const Index slabLength = kWidth * len;
    const Index slabs = n / slabLength;
    const Index part = P::kParts > 1 ? slabs / P::kParts : 0;
    for (Index b = 0; b < part; ++b) {
        Vec<L> sums[P::kVectors];
        for (int v = 0; v < P::kVectors; ++v) sums[v] = L::Zero();
        for (Index k = 0; k < len; ++k) {
            const double* slices[P::kParts];
            for (int q = 0; q < P::kParts; ++q) slices[q] = X + (q * part + b) * slabLength + k * kWidth;
            for (int v = 0; v < P::kVectors; ++v) sums[v] = AddSquare<L>(sums[v], P::Load(slices, v));
        }
        double roots[P::kVectors * W];
        for (int v = 0; v < P::kVectors; ++v) L::Store(roots + v * W, L::Sqrt(sums[v]));
        for (int q = 0; q < P::kParts; ++q) {
            for (int j = 0; j < kWidth; ++j) Y[(q * part + b) * kWidth + j] = roots[q * P::kPitch + j];
        }
    }
    for (Index b = P::kParts * part; b < slabs; ++b) {
        FoldSlices<L, kWidth / L::kLanes, kWidth % L::kLanes>(X + b * slabLength, kWidth, len, true, true,
                                                              Y + b * kWidth);
    }
}

// The narrow-slab walk for a stride of 1 <= width < kWidth + 1.
template <class L, WalkSet S, int kWidth>
NarrowSlabWalk NarrowSlabWalkFor(Index width) {
    if constexpr (kWidth == 0) {
        return nullptr;
    } else {
        return width == kWidth ? &NormsOfNarrowSlabs<L, S, kWidth> : NarrowSlabWalkFor<L, S, kWidth - 1>(width);
    }
}

template <class L, int kBlockVectors, int kAheadBytes>
[[gnu::noinline]] void SweepWideSlabs(const double* X, Index width, Index n, Index length, Index group, bool align,
                                      double* Y);

// All slabs of a stride (window) of `width` slots, each swept in passes of
// `group` slices: a narrow one walked whole in registers (on the lane set of
// half the width if the set says so), one of up to kWholeWindowSlots in an
// input of the level-2 or level-3 cache likewise, as one block in one pass
// per slab, a wider one in blocks of kBlockSlots adjacent outputs plus a
// block of the rest. With `align`, a window whose slices all start on the
// same boundary within a vector's size (width a multiple of kLanes) begins
// with a head block of the slots up to the next such boundary, so that the
// whole blocks' loads are aligned. Passes of one slice, and whole blocks of
// a slab larger than kWholeSlabValues, prefetch as the set says. A window of
// at least a block in a slab larger than kWholeSlabValues of an input read
// from memory goes to the lane set of half the width if the set says so, or
// of a quarter of it, summed whole in one pass, if the set says so for its
// number of slices.
template <class L, WalkSet S>
void SweepSlabs(const double* X, Index width, Index n, Index length, Index group, bool align, double* Y) {
    using T = Tiles<L, S>;
    if (width < T::kBlockSlots) {
        if constexpr (T::kNarrowOnHalf) {
            if (width < L::kLanes) {
                NarrowSlabWalkFor<typename L::Half, S, L::kLanes - 1>(width)(X, n, length, Y);
                return;
            }
        }
        NarrowSlabWalkFor<L, S, T::kBlockSlots - 1>(width)(X, n, length, Y);
        return;
    }
    if constexpr (T::kWholeWindowSlots > T::kBlockSlots) {
        if (width <= T::kWholeWindowSlots && n > T::kNorm.wholeWindowValues && n <= T::kNorm.memoryValues) {
            const FoldWalk window = FoldWalkFor<L, T::kWholeWindowSlots>(width);
            for (Index start = 0; start < n; start += width * length, Y += width) {
                window(X + start, width, length, true, true, Y);
            }
            return;
        }
    }
    if constexpr (T::kLargeSlabsOnHalf) {
        if (width * length > T::kWholeSlabValues && n > T::kNorm.memoryValues) {
            if constexpr (T::kQuarterLaneSlices > 0) {
                if (group == length && length >= T::kQuarterLaneSlices) {
                    SweepWideSlabs<typename L::Quarter, T::kQuarterBlockVectors, T::kWholeAheadBytes>(
                        X, width, n, length, group, align, Y);
                    return;
                }
            }
            SweepSlabs<typename L::Half, S>(X, width, n, length, group, align, Y);
            return;
        }
    }
    if (group == 1 && length > 1) {
        SweepWideSlabs<L, T::kSweepBlockVectors, T::kSweepAheadBytes>(X, width, n, length, group, align, Y);
    } else if (group < length) {
        SweepWideSlabs<L, T::kSweepBlockVectors, 0>(X, width, n, length, group, align, Y);
    } else if (width * length > T::kWholeSlabValues) {
        SweepWideSlabs<L, T::kBlockVectors, T::kWholeAheadBytes>(X, width, n, length, group, align, Y);
    } else {
        SweepWideSlabs<L, T::kBlockVectors, 0>(X, width, n, length, group, align, Y);
    }
}

// SweepSlabs for a window of at least kBlockVectors vectors, in blocks of
// kBlockVectors, the whole blocks prefetching kAheadBytes ahead. Never
// inlined: the copies inlined into SweepSlabs ran small windows 5 to 15 %
// slower than the walk called (64 x 64 d=2 on AVX-512: 36 to 42 G/s against
// 42 to 45), and one copy serves every set.
template <class L, int kBlockVectors, int kAheadBytes>
[[gnu::noinline]] void SweepWideSlabs(const double* X, Index width, Index n, Index length, Index group, bool align,
                                      double* Y) {
    constexpr int W = L::kLanes;
    constexpr int kSlots = kBlockVectors * W;
    Index head = 0;
    if (align && width % W == 0 && width >= kSlots + W) {
        const auto address = reinterpret_cast<std::uintptr_t>(X);
        if (address % sizeof(double) == 0) {
            head = static_cast<Index>((W - address / sizeof(double) % W) % W);
        }
    }
    // A head block has fewer slots than a vector: a short search for its walk.
    FoldWalk headWalk = nullptr;
    if constexpr (W > 1) {
        if (head > 0) headWalk = FoldWalkFor<L, W - 1>(head);
    }
    const Index slabLength = width * length;
    const Index whole = head + (width - head) - (width - head) % kSlots;
    const FoldWalk rest = FoldWalkFor<L, kSlots - 1>((width - head) % kSlots);
    for (Index start = 0; start < n; start += slabLength, Y += width) {
        for (Index k = 0; k < length; k += group) {
            const Index slices = length - k < group ? length - k : group;
            const bool first = k == 0;
            const bool last = k + slices == length;
            const double* slice = X + start + k * width;
            if (headWalk != nullptr) headWalk(slice, width, slices, first, last, Y);
            for (Index j = head; j < whole; j += kSlots) {
                FoldSlices<L, kBlockVectors, 0, kAheadBytes>(slice + j, width, slices, first, last, Y + j);
            }
            if (rest != nullptr) rest(slice + whole, width, slices, first, last, Y + whole);
        }
    }
}

// Each block's vectors summed whole: one pass per slab.
template <class L, WalkSet S>
void EuclidStridedWalk(const double* X, std::int32_t stride, std::int32_t n, std::int32_t len,
                       double* Y) {
    if (n <= 0) return;
    SweepSlabs<L, S>(X, stride, n, len, len, false, Y);
}

// ---------------------------------------------------------------------------
// Slice sweep.

template <class L, WalkSet S>
void EuclidSliceSweepWalk(const double* X, std::int32_t stride, std::int32_t n, std::int32_t len,
                          double* Y) {
    if (n <= 0) return;
    const Index slabLength = static_cast<Index>(stride) * len;
    // A small slab stays in the caches: one pass, each block summed whole. A
    // larger one is swept in groups of slices, read in memory order.
    using T = Tiles<L, S>;
    const bool plain = stride <= T::kPlainSweepSlots && n > T::kNorm.memoryValues;
    const Index group = slabLength <= T::kWholeSlabValues ? len : plain ? 1 : T::kFoldedSlices;
    SweepSlabs<L, S>(X, stride, n, len, group, Tiles<L, S>::kAlignBlocks, Y);
}

// ---------------------------------------------------------------------------
// Magnitudes.

template <class L>
void AbsCopyWalk(const double* X, std::int32_t n, double* Y) {
    if (n <= 0) return;
    constexpr int W = L::kLanes;
    constexpr int S = kStepVectors * 2;
    const Index count = n;
    Index i = 0;
    for (; count - i >= S * W; i += S * W) {
        for (int v = 0; v < S; ++v) L::Store(Y + i + v * W, L::Magnitude(L::Load(X + i + v * W)));
    }
    for (; count - i >= W; i += W) L::Store(Y + i, L::Magnitude(L::Load(X + i)));
    if (i < count) {
        const int rest = static_cast<int>(count - i);
        L::StorePartial(Y + i, L::Magnitude(L::LoadPartial(X + i, rest)), rest);
    }
}

}  // namespace
}  // namespace vexlen
