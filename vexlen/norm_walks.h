// The walks of the norm kernels, written once on a lane set L
// (simd::ScalarLanes, simd::Sse2Lanes, simd::Avx2Lanes, simd::Avx512Lanes or
// simd::NeonLanes) and a build of the walk settings B (vexlen/norm_settings.h),
// and instantiated by one translation unit per vector-unit path
// (kernels_scalar.cpp, kernels_sse2.cpp, kernels_avx2.cpp, kernels_avx512.cpp,
// kernels_neon.cpp) for every build. The settings only shape the walks (how
// many outputs go side by side, in which blocks, which parts of the input are
// read together); they are read as constants. Which route a call takes is
// decided before, once per call, in the baseline unit (vexlen/norm_plan.h):
// the walks here execute the plan they are handed.
//
// Words of the walks. X is cut into slabs (the values that share their
// indices after the working dimension), a slab into len slices (the stride
// values of one index along it); a vector is the len values of one output,
// a run one such vector of consecutive values (stride 1). A window is the
// stride output slots of one slab, a slot one of them; a block is the
// adjacent slots summed side by side in registers, a pass one walk over a
// group of slices of a block. A part is a share of successive slabs or runs
// that one lane or register reads as one stream; a group is a register of
// runs, one run per lane; a tile is the runs or slots in flight at once. A
// lane set is one vector width's operations (simd/lanes_*.h); a walk set, the
// settings of a core family (simd/settings.h), and a build, the walks that
// one or more sets share. The search's scan (tornquil/scan_walk.h) adds two:
// a panel, the members a tile's rows are read for together, and a chunk,
// the rows of a group that stay in the level-1 cache while a panel's tiles
// pass over them.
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
// chain's own additions (ChainsOfSquares), and value by value elsewhere.
//
// Everything here has internal linkage (the unnamed namespace), as have the
// lane sets and the settings' helpers it calls, and the walks call nothing
// but the lane set's operations: no function compiled with a path's flags
// can be merged with another unit's copy. Each path's unit exports only its
// table (kernel_sets.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "simd/held.h"
#include "simd/prefetch.h"
#include "vexlen/norm_plan.h"
#include "vexlen/norm_settings.h"

namespace vexlen {
namespace {

using Index = std::ptrdiff_t;

template <class L>
using Vec = typename L::Vec;

// Long chains added a block of squares at a time (ChainsOfSquares): the
// least vectors of partial sums of a block.
constexpr int kChainSums = 4;

// The tiles of the walks on lane set L under build B (NormTilesFor).
template <class L, NormBuild B>
constexpr NormTiles kTilesOf = NormTilesFor(L::kLanes, NormSettingsOf(B));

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
// addressed from its start (simd::StartOfRows). kRows: the whole blocks'
// rows are loaded whole (LoadRowsTransposed), else as the lane set loads a
// block by default.
template <class L, int kGroups, bool kRows = false>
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
            const double* rows = simd::StartOfRows<kGroups * W>(x + g * groupStep + k);
            if constexpr (kRows) {
                L::LoadRowsTransposed(rows, step, columns);
            } else {
                L::LoadTransposed(rows, step, columns);
            }
            for (int c = 0; c < W; ++c) sums[g] = AddSquare<L>(sums[g], columns[c]);
        }
    }
    if (k < len) {
        const int firstNew = static_cast<int>(W - (len - k));
#pragma GCC unroll 8
        for (int g = 0; g < kGroups; ++g) {
            Vec<L> columns[W];
            L::LoadTransposedFrom(x + g * groupStep + len - W, step, columns, firstNew);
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
// first len columns added in order; whole groups of runs of four as four
// rows (LoadQuadsTransposed). The last group has the missing runs' rows 0.
// Reads nothing past the runs.
template <class L>
void NormsOfRunsShorterThanLanes(const double* x, Index len, Index runs, double* y) {
    constexpr int W = L::kLanes;
    const int lanes = static_cast<int>(len);
    Index r = 0;
    if (len == 4) {
        for (; runs - r >= W; r += W) {
            Vec<L> columns[4];
            L::LoadQuadsTransposed(x + r * 4, columns);
            Vec<L> sum = Square<L>(columns[0]);
            for (int c = 1; c < 4; ++c) sum = AddSquare<L>(sum, columns[c]);
            L::Store(y + r, L::QuadsInOrder(L::Sqrt(sum)));
        }
    }
    for (; r < runs; r += W) {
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
template <class L, NormBuild B, class Vector, class Single>
void WalkShortRuns(Index runs, Vector vector, Single single) {
    constexpr int W = L::kLanes;
    constexpr int S = kStepVectors;
    constexpr int P = kTilesOf<L, B>.shortRunParts;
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
template <class L, NormBuild B>
void NormsOfPairs(const double* x, Index pairs, double* y) {
    const auto norms = [](Vec<L> a, Vec<L> b) { return L::Sqrt(L::Add(Square<L>(a), Square<L>(b))); };
    WalkShortRuns<L, B>(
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
template <class L, NormBuild B>
void NormsOfTriples(const double* x, Index triples, double* y) {
    WalkShortRuns<L, B>(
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
// infinity or a NaN) is tried again in smaller parts, and a part that fails
// is added again value by value, as is every block once the sum is 2^1023
// or more, infinite or a NaN.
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

// The chains a block of squares at a time (ChainsOfSquares) go side by
// side, interleaved in memory (the vectors of a
// narrow window, or one run). Lane l of vector v of a block holds a value of
// chain (v * kLanes + l) mod kChains, a pattern that repeats every
// kChainPeriod vectors; kChainVectors vectors (a whole number of periods,
// at least kChainSums) keep the partial sums, so that each lane's sums stay
// those of one chain.
constexpr int CommonDivisor(int a, int b) { return b == 0 ? a : CommonDivisor(b, a % b); }

template <int kLanes, int kChains>
constexpr int kChainPeriod = kChains / CommonDivisor(kChains, kLanes);

template <int kLanes, int kChains>
constexpr int kChainVectors =
    (kChainSums + kChainPeriod<kLanes, kChains> - 1) / kChainPeriod<kLanes, kChains> * kChainPeriod<kLanes, kChains>;

// Adds the squares of the next kBlock values of each of kChains chains
// (x[0 .. kChains * kBlock), value c + kChains * k of chain c) to their sums
// s[c] at once, where the grid of each chain allows (see above); a chain
// that its grid does not allow keeps its sum and is returned as a set bit.
// With kAheadBytes > 0 the loads are preceded by prefetches that far ahead.
template <class L, int kChains, Index kBlock, int kAheadBytes>
unsigned AddBlockOfSquares(const double* x, const ChainGrid* grids, double* s) {
    constexpr int W = L::kLanes;
    constexpr int V = kChainVectors<W, kChains>;
    constexpr int P = kChainPeriod<W, kChains>;
    constexpr Index kValues = kChains * kBlock;
    static_assert(kValues % (V * W) == 0, "a block is a whole number of steps");
    Vec<L> floors[V];
    Vec<L> sums[V];
    Vec<L> off[V];  // the largest |t - rounded t|
    for (int v = 0; v < P; ++v) {
        if constexpr (kChains == 1) {
            floors[v] = L::Broadcast(grids[0].floor);
        } else {
            double lanes[W];
            for (int l = 0; l < W; ++l) lanes[l] = grids[(v * W + l) % kChains].floor;
            floors[v] = L::Load(lanes);
        }
    }
    for (int v = 0; v < V; ++v) {
        floors[v] = floors[v % P];
        sums[v] = L::Zero();
        off[v] = L::Zero();
    }
    for (Index i = 0; i < kValues; i += V * W) {
        if constexpr (kAheadBytes > 0) simd::PrefetchLinesAhead<V * W>(x + i, kAheadBytes);
        for (int v = 0; v < V; ++v) {
            const Vec<L> t = Square<L>(L::Load(x + i + v * W));
            const Vec<L> rounded = L::Sub(L::Add(t, floors[v]), floors[v]);
            sums[v] = L::Add(sums[v], rounded);
            off[v] = L::MaxMagnitude(off[v], L::Sub(t, rounded));
        }
    }
    // The vectors a whole number of periods apart hold the same chains: they
    // fold together first (the rounded squares add exactly in any order),
    // and only one period's lanes go one by one.
    for (int v = P; v < V; ++v) {
        sums[v % P] = L::Add(sums[v % P], sums[v]);
        off[v % P] = L::MaxMagnitude(off[v % P], off[v]);
    }
    double total[kChains] = {};
    double largestOff[kChains] = {};
    for (int v = 0; v < P; ++v) {
        double sumLanes[W];
        double offLanes[W];
        L::Store(sumLanes, sums[v]);
        L::Store(offLanes, off[v]);
        for (int l = 0; l < W; ++l) {
            const int c = (v * W + l) % kChains;
            total[c] = total[c] + sumLanes[l];
            largestOff[c] = offLanes[l] > largestOff[c] ? offLanes[l] : largestOff[c];
        }
    }
    unsigned refused = 0;
    for (int c = 0; c < kChains; ++c) {
        const double next = s[c] + total[c];
        if (!(next < grids[c].top) || largestOff[c] == grids[c].half) {
            refused |= 1u << c;
        } else {
            s[c] = next;
        }
    }
    return refused;
}

// A block is tried whole for a chain whose sum so far suggests that the
// block keeps it in its binade (the block's share of the sum at the mean
// square so far fits the room left below the binade's top), in
// kChainParts parts otherwise and where it is refused: then only the part
// where the sum leaves its binade is refused, and the start of a chain,
// whose sum doubles with every block, goes in parts.
constexpr Index kChainParts = 8;

// A grid that takes nothing: for a chain left out of a block, or whose sum
// is past the grids (2^1023 or more, infinite or a NaN).
constexpr ChainGrid kNoGrid{0.0, 0.0, -1.0};

// AddBlockOfSquares for the chains of `mask` alone (the others take
// nothing and keep their sums): the chains of the mask refused.
template <class L, int kChains, Index kBlock, int kAheadBytes>
unsigned TakeBlockOfSquares(const double* x, unsigned mask, double* s) {
    ChainGrid grids[kChains];
    for (int c = 0; c < kChains; ++c) {
        if ((mask >> c & 1u) == 0 || !GridOfSum(s[c], grids[c])) grids[c] = kNoGrid;
    }
    return mask & AddBlockOfSquares<L, kChains, kBlock, kAheadBytes>(x, grids, s);
}

// The next `count` values of the chains of `mask`, value by value, the
// chains side by side.
template <int kChains>
void AddSquaresOfChains(const double* x, Index count, unsigned mask, double* s) {
    for (Index k = 0; k < count; ++k) {
        for (int c = 0; c < kChains; ++c) {
            if ((mask >> c & 1u) == 0) continue;
            const double v = x[k * kChains + c];
            s[c] = s[c] + v * v;
        }
    }
}

// The sums of squares of kChains interleaved chains of len values each
// (chain c: x[c], x[c + kChains], ...) into s[0 .. kChains), each the
// chain's own bits: blocks of kBlock values of every chain at once where the
// grids allow, a refused block's parts likewise, the rest value by value,
// the chains side by side.
template <class L, int kChains, Index kBlock, int kAheadBytes>
void ChainsOfSquares(const double* x, Index len, double* s) {
    constexpr unsigned kAll = (1u << kChains) - 1u;
    constexpr Index kPart = kBlock / kChainParts;
    static_assert(kPart * kChainParts == kBlock, "a block is whole parts");
    for (int c = 0; c < kChains; ++c) s[c] = 0.0;
    const auto takeParts = [s](const double* block, Index parts, unsigned mask) {
        for (Index p = 0; p < parts; ++p) {
            const double* part = block + p * kPart * kChains;
            const unsigned again = TakeBlockOfSquares<L, kChains, kPart, 0>(part, mask, s);
            if (again != 0) AddSquaresOfChains<kChains>(part, kPart, again, s);
        }
    };
    Index k = 0;
    for (; len - k >= kBlock; k += kBlock) {
        const double* block = x + k * kChains;
        ChainGrid grids[kChains];
        unsigned whole = 0;
        for (int c = 0; c < kChains; ++c) {
            if (k > 0 && GridOfSum(s[c], grids[c]) && s[c] / static_cast<double>(k) * kBlock < grids[c].top - s[c]) {
                whole |= 1u << c;
            } else {
                grids[c] = kNoGrid;
            }
        }
        // A block some chain takes in parts goes in parts for all: whole for
        // the others first, it would be read and summed twice.
        const unsigned parts = whole == kAll ? AddBlockOfSquares<L, kChains, kBlock, kAheadBytes>(block, grids, s) : kAll;
        if (parts != 0) takeParts(block, kChainParts, parts);
    }
    const Index parts = (len - k) / kPart;
    takeParts(x + k * kChains, parts, kAll);
    k += parts * kPart;
    AddSquaresOfChains<kChains>(x + k * kChains, len - k, kAll, s);
}

// The norms of kChains interleaved chains of len values to y[0 .. kChains).
template <class L, int kChains, Index kBlock, int kAheadBytes>
void NormsOfLongChains(const double* x, Index len, double* y) {
    double s[kChains];
    ChainsOfSquares<L, kChains, kBlock, kAheadBytes>(x, len, s);
    for (int c = 0; c < kChains; ++c) StoreRootOf<L>(s[c], y + c);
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
// as NormsOfLastRuns. kRows as in NormsOfRunGroups.
template <class L, int kGroups, bool kAdjacent, bool kRows>
void WalkRunGroups(const double* X, Index runs, Index length, double* Y) {
    constexpr int W = L::kLanes;
    // Fewer runs than two groups' worth all go as the runs left over.
    const Index part = runs < 2 * W ? 0 : runs / (kGroups * W);
    const Index laneRuns = kAdjacent ? kGroups * part : part;
    const Index groupRuns = kAdjacent ? 1 : W * part;
    const Index tileRuns = kAdjacent ? kGroups : 1;
    for (Index t = 0; t < part; ++t) {
        NormsOfRunGroups<L, kGroups, kRows>(X + t * tileRuns * length, length, laneRuns * length,
                                            groupRuns * length, Y + t * tileRuns, laneRuns, groupRuns);
    }
    Index r = kGroups * W * part;
    for (; runs - r > 2 * W; r += W) {
        NormsOfRunGroups<L, 1, kRows>(X + r * length, length, length, 0, Y + r, 1, 0);
    }
    const Index rest = runs - r;
    if (rest > W) {
        const Index shift = rest - W;
        NormsOfRunGroups<L, 2, kRows>(X + r * length, length, length, shift * length, Y + r, 1, shift);
    } else if (rest > 0) {
        NormsOfLastRuns<L>(X + r * length, length, rest, Y + r);
    }
}

// The groups of runs of a route, their rows loaded whole where the plan
// says so and the build has such plans.
template <class L, NormBuild B, int kGroups, bool kAdjacent>
void WalkRunGroupsOf(const double* X, Index runs, Index length, const NormPlan& plan, double* Y) {
    if constexpr (kTilesOf<L, B>.wholeRowTransposes) {
        if (plan.wholeRows) {
            WalkRunGroups<L, kGroups, kAdjacent, true>(X, runs, length, Y);
            return;
        }
    }
    WalkRunGroups<L, kGroups, kAdjacent, false>(X, runs, length, Y);
}

// The runs on lane set L (the path's own, kOwnLanes, or a smaller one
// inside it, which takes only groups of runs from distant parts).
template <class L, NormBuild B, bool kOwnLanes>
void RunsOn(const double* X, Index length, Index runs, const NormPlan& plan, double* Y) {
    constexpr NormTiles T = kTilesOf<L, B>;
    if constexpr (!kOwnLanes) {
        WalkRunGroups<L, T.runGroups, false, false>(X, runs, length, Y);
        return;
    }
    switch (plan.route) {
        case NormRoute::LongChains:
            if constexpr (T.chainBlockValues > 0) {
                for (Index r = 0; r < runs; ++r) {
                    NormsOfLongChains<L, 1, T.chainBlockValues, T.chainAheadBytes>(X + r * length, length, Y + r);
                }
                return;
            }
            break;
        case NormRoute::Singles: NormsOfSingles<L>(X, runs, Y); return;
        case NormRoute::RunsUnderLanes:
            if constexpr (L::kLanes > 4) {
                NormsOfRunsShorterThanLanes<L>(X, length, runs, Y);
                return;
            }
            break;
        case NormRoute::Pairs: NormsOfPairs<L, B>(X, runs, Y); return;
        case NormRoute::Triples: NormsOfTriples<L, B>(X, runs, Y); return;
        case NormRoute::CachedAdjacent:
            if constexpr (T.cachedRunValues > 0) {
                WalkRunGroupsOf<L, B, T.cachedRunGroups, true>(X, runs, length, plan, Y);
                return;
            }
            break;
        case NormRoute::CachedParts:
            if constexpr (T.cachedRunValues > 0) {
                WalkRunGroupsOf<L, B, T.cachedRunGroups, false>(X, runs, length, plan, Y);
                return;
            }
            break;
        case NormRoute::ShortAdjacent:
            if constexpr (T.shortRunLength > 0) {
                WalkRunGroupsOf<L, B, T.shortRunGroups, true>(X, runs, length, plan, Y);
                return;
            }
            break;
        default: break;
    }
    // RunParts, and any route this build does not have (none is planned):
    // the walk every run length of at least the lanes takes.
    WalkRunGroupsOf<L, B, T.runGroups, false>(X, runs, length, plan, Y);
}

// EuclidRuns over plan.runs > 0 runs of len values, on the route and lane
// set of the plan (PlanRuns).
template <class L, NormBuild B>
void RunsWalk(const double* X, std::int64_t len, const NormPlan& plan, double* Y) {
    if constexpr (L::kLanes == 8) {
        if (plan.lanes == NormLanes::Quarter) {
            RunsOn<typename L::Quarter, B, false>(X, len, plan.runs, plan, Y);
            return;
        }
    }
    RunsOn<L, B, true>(X, len, plan.runs, plan, Y);
}

template <class L, NormBuild B>
void EuclidTriplesWalk(const double* X, std::int32_t n, double* Y) {
    if (n <= 0) return;
    const std::uint32_t triples = (static_cast<std::uint32_t>(n) - 1u) / 3u + 1u;
    NormsOfTriples<L, B>(X, static_cast<Index>(triples), Y);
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

// Walks by their number of slots, looked up in one step: a table of plain
// function pointers (no library template, whose members would be shared
// with other units).
template <class W, int kCount>
struct WalkTable {
    W walks[kCount];
};

// The table of a kind of walk by its count (of slots, of a window's width)
// from 0 to kMost, and the walk for a count (null beyond kMost, or below
// the kind's least): Kind names the walks' type (Walk), the least count
// that has a walk (kLeast, at least 1) and the walk of each count from it
// (At<k>()).
template <class Kind, int kCount>
constexpr typename Kind::Walk EntryOf() {
    if constexpr (kCount < Kind::kLeast || kCount == 0) {
        return nullptr;
    } else {
        return Kind::template At<kCount>();
    }
}

template <class Kind, std::size_t... kCounts>
constexpr WalkTable<typename Kind::Walk, sizeof...(kCounts)> TableOf(std::index_sequence<kCounts...>) {
    return {{EntryOf<Kind, static_cast<int>(kCounts)>()...}};
}

template <class Kind, int kMost>
constexpr WalkTable<typename Kind::Walk, kMost + 1> kWalkTable = TableOf<Kind>(std::make_index_sequence<kMost + 1>());

template <class Kind, int kMost>
typename Kind::Walk WalkFor(Index count) {
    return count >= 0 && count <= kMost ? kWalkTable<Kind, kMost>.walks[count] : nullptr;
}

// The fold walks by their slots.
template <class L>
struct FoldWalks {
    using Walk = FoldWalk;
    static constexpr int kLeast = 1;
    template <int kSlots>
    static constexpr Walk At() {
        return &FoldSlices<L, kSlots / L::kLanes, kSlots % L::kLanes>;
    }
};

// The fold walk of 1 <= slots <= kSlots slots (null otherwise).
template <class L, int kSlots>
FoldWalk FoldWalkFor(Index slots) {
    return WalkFor<FoldWalks<L>, kSlots>(slots);
}

using NarrowSlabWalk = void (*)(const double* X, Index n, Index len, bool ahead, double* Y);

// How the narrow-slab walk packs the windows of kParts slabs (one of each
// part) into the lanes of kVectors registers: end to end, kPitch lanes
// apart, so that a register may hold the last slots of one part's window and
// the first of the next. A window narrower than a register has one of its
// own (kPitch = kLanes), the lanes past it unused.
template <class L, NormBuild B, int kWidth>
struct NarrowPacking {
    static constexpr int W = L::kLanes;
    static constexpr int kPitch = NarrowPitch(kTilesOf<L, B>, kWidth);
    static constexpr int kParts = NarrowParts(kTilesOf<L, B>, kWidth);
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
// at a time, with `ahead`, prefetching the build's narrowAheadBytes ahead
// along their stream.
template <class L, NormBuild B, int kWidth>
void NormsOfNarrowSlabs(const double* X, Index n, Index len, bool ahead, double* Y) {
    using P = NarrowPacking<L, B, kWidth>;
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
    constexpr int kAheadBytes = kTilesOf<L, B>.narrowAheadBytes;
    for (Index b = P::kParts * part; b < slabs; ++b) {
        if constexpr (kAheadBytes > 0) {
            if (ahead) {
                FoldSlices<L, kWidth / L::kLanes, kWidth % L::kLanes, kAheadBytes>(X + b * slabLength, kWidth, len,
                                                                                   true, true, Y + b * kWidth);
                continue;
            }
        }
        FoldSlices<L, kWidth / L::kLanes, kWidth % L::kLanes>(X + b * slabLength, kWidth, len, true, true,
                                                              Y + b * kWidth);
    }
}

// The narrow-slab walks by their window's width, from kLeast.
template <class L, NormBuild B, int kFrom>
struct NarrowSlabWalks {
    using Walk = NarrowSlabWalk;
    static constexpr int kLeast = kFrom;
    template <int kWidth>
    static constexpr Walk At() {
        return &NormsOfNarrowSlabs<L, B, kWidth>;
    }
};

// The narrow-slab walk for a stride of kLeast <= width <= kWidest (null
// otherwise).
template <class L, NormBuild B, int kLeast, int kWidest>
NarrowSlabWalk NarrowSlabWalkFor(Index width) {
    return WalkFor<NarrowSlabWalks<L, B, kLeast>, kWidest>(width);
}

// The norms of the long vectors of a window of kChains slots, one slab
// (NormsOfLongChains), by the window's width.
using ChainsWalk = void (*)(const double* x, Index len, double* y);

template <class L, Index kBlock, int kAheadBytes>
struct ChainsWalks {
    using Walk = ChainsWalk;
    static constexpr int kLeast = 1;
    template <int kChains>
    static constexpr Walk At() {
        return &NormsOfLongChains<L, kChains, kBlock, kAheadBytes>;
    }
};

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
            if (rest != nullptr) {
                // The rest's lines are fetched ahead as the blocks' are.
                if constexpr (kAheadBytes > 0) {
                    for (Index s = 0; s < slices; ++s) {
                        simd::PrefetchSpanAhead(slice + s * width + whole, width - whole, kAheadBytes);
                    }
                }
                rest(slice + whole, width, slices, first, last, Y + whole);
            }
        }
    }
}

// All slabs of a window of `width` slots on lane set L (the path's own, or
// half or a quarter of its width inside it) along the plan's route:
// narrow windows walked whole in registers (NarrowSlabs, widths from kLeast),
// a window of up to kWholeWindowSlots as one block in one pass per slab
// (WholeWindows), or blocks of kBlockSlots adjacent outputs plus a block of
// the rest in passes of plan.group slices, prefetching as the build says.
// kOwnLanes: L is the path's own lane set. Routes that no plan gives L are
// not compiled (on eight lanes, windows under a vector and, with the large
// slabs on half the width, passes of one slice and slabs beyond the
// whole-slab limit from memory go to the smaller lane sets); were one
// planned, the plain blocks would take it, with the same bits.
template <class L, NormBuild B, bool kOwnLanes>
void SlabsOn(const double* X, Index width, Index n, Index length, const NormPlan& plan, double* Y) {
    constexpr NormTiles T = kTilesOf<L, B>;
    const Index group = plan.group;
    const bool align = plan.align;
    switch (plan.route) {
        case NormRoute::NarrowSlabs: {
            constexpr int kLeast = kOwnLanes && T.narrowOnHalf ? L::kLanes : 1;
            constexpr int kWidest = kOwnLanes ? T.blockSlots - 1 : L::kLanes * 2 - 1;
            const NarrowSlabWalk walk = NarrowSlabWalkFor<L, B, kLeast, kWidest>(width);
            if (walk != nullptr) {
                walk(X, n, length, plan.aheadBytes > 0, Y);
                return;
            }
            break;
        }
        case NormRoute::LongChains:
            if constexpr (kOwnLanes && T.chainWindowSlots > 0) {
                const ChainsWalk walk =
                    WalkFor<ChainsWalks<L, T.chainBlockValues, T.chainAheadBytes>, T.chainWindowSlots>(width);
                if (walk != nullptr) {
                    for (Index start = 0; start < n; start += width * length, Y += width) walk(X + start, length, Y);
                    return;
                }
            }
            break;
        case NormRoute::WholeWindows:
            if constexpr (kOwnLanes && T.wholeWindowSlots > T.blockSlots) {
                const FoldWalk window = FoldWalkFor<L, T.wholeWindowSlots>(width);
                if (window != nullptr) {
                    for (Index start = 0; start < n; start += width * length, Y += width) {
                        window(X + start, width, length, true, true, Y);
                    }
                    return;
                }
            }
            break;
        case NormRoute::PlainPasses:
            if constexpr (T.plainSweepSlots > 0 && !(kOwnLanes && T.largeSlabsOnHalf)) {
                SweepWideSlabs<L, T.sweepBlockVectors, T.sweepAheadBytes>(X, width, n, length, group, align, Y);
                return;
            }
            break;
        case NormRoute::FoldedPasses:
            SweepWideSlabs<L, T.sweepBlockVectors, 0>(X, width, n, length, group, align, Y);
            return;
        // The wide folded passes (on the path's own lanes) are the large
        // slabs' blocks in passes of plan.group slices.
        case NormRoute::WideFoldedPasses:
        case NormRoute::LargeWholeSlabs:
            if constexpr (L::kLanes == 2 && !kOwnLanes) {
                SweepWideSlabs<L, T.quarterBlockVectors, T.wholeAheadBytes>(X, width, n, length, group, align, Y);
            } else {
                SweepWideSlabs<L, T.blockVectors, T.wholeAheadBytes>(X, width, n, length, group, align, Y);
            }
            return;
        default: break;
    }
    // WholeSlabs, and any route L does not have: blocks of kBlockVectors in
    // passes of plan.group slices, which serve any window of a block or more.
    if constexpr (kOwnLanes) {
        SweepWideSlabs<L, T.blockVectors, 0>(X, width, n, length, group, align, Y);
    } else {
        SweepWideSlabs<L, T.sweepBlockVectors, 0>(X, width, n, length, group, align, Y);
    }
}

// EuclidStrided and EuclidSliceSweep over n > 0 values in slabs of `width`
// slots by len slices, on the plan's route and lane set (PlanSlabs).
template <class L, NormBuild B>
void SlabsWalk(const double* X, std::int64_t width, std::int64_t n, std::int64_t len, const NormPlan& plan,
               double* Y) {
    if constexpr (L::kLanes == 8) {
        if (plan.lanes == NormLanes::Half) {
            SlabsOn<typename L::Half, B, false>(X, width, n, len, plan, Y);
            return;
        }
        if constexpr (kTilesOf<L, B>.quarterLaneSlices > 0) {
            if (plan.lanes == NormLanes::Quarter) {
                SlabsOn<typename L::Quarter, B, false>(X, width, n, len, plan, Y);
                return;
            }
        }
    }
    SlabsOn<L, B, true>(X, width, n, len, plan, Y);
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
