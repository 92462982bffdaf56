// Norm kernels and element-wise magnitudes. Each vector's sum of squares is
// one chain, added in increasing index order; the speed comes only from
// working on several vectors at once (independent chains side by side, or
// one vector per SSE2 lane), which leaves every output's bits as the plain
// one-vector walk gives them.
#include "vexlen/kernels.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

using Index = std::ptrdiff_t;

// The running values of two outputs, one per SSE2 lane.
using Pair = __m128d;

inline Pair Load(const double* p) { return _mm_loadu_pd(p); }
inline void Store(double* p, Pair v) { _mm_storeu_pd(p, v); }
// One value in the low lane (the high lane is 0 and never stored).
inline Pair LoadLow(const double* p) { return _mm_load_sd(p); }
inline void StoreLow(double* p, Pair v) { _mm_store_sd(p, v); }

inline double Square(double x) { return x * x; }
inline Pair Square(Pair x) { return _mm_mul_pd(x, x); }

inline double AddSquare(double sum, double x) { return sum + x * x; }
inline Pair AddSquare(Pair sum, Pair x) { return _mm_add_pd(sum, _mm_mul_pd(x, x)); }

// (a^2 + b^2) + c^2: the chain of a three-value vector.
inline double SumOfSquares(double a, double b, double c) {
    return (Square(a) + Square(b)) + Square(c);
}
inline Pair SumOfSquares(Pair a, Pair b, Pair c) {
    return _mm_add_pd(_mm_add_pd(Square(a), Square(b)), Square(c));
}

// The correctly rounded square root, as std::sqrt gives it, but without the
// errno test that std::sqrt carries (a sum of squares is never below 0).
inline double Root(double sum) {
    const Pair v = _mm_set_sd(sum);
    return _mm_cvtsd_f64(_mm_sqrt_sd(v, v));
}
inline Pair Root(Pair sums) { return _mm_sqrt_pd(sums); }

// Roots of count sums into y, two at a time.
template <int count>
void StoreRoots(const double (&sums)[count], double* y) {
    int r = 0;
    for (; count - r >= 2; r += 2) Store(y + r, Root(_mm_set_pd(sums[r + 1], sums[r])));
    if (r < count) y[r] = Root(sums[r]);
}

// Norms of runCount consecutive runs of len values from x, into y. The runs
// are summed side by side so that their chains overlap in the pipeline; each
// run's squares are added four per step, then the len mod 4 rest one at a
// time. (The unrolling keeps every sum in a register.)
template <int runCount>
void NormsOfRuns(const double* x, Index len, double* y) {
    double sums[runCount];
    for (double& sum : sums) sum = 0.0;
    Index k = 0;
    for (; len - k >= 4; k += 4) {
#pragma GCC unroll 8
        for (int r = 0; r < runCount; ++r) {
            const double* v = x + r * len + k;
            sums[r] = AddSquare(sums[r], v[0]);
            sums[r] = AddSquare(sums[r], v[1]);
            sums[r] = AddSquare(sums[r], v[2]);
            sums[r] = AddSquare(sums[r], v[3]);
        }
    }
    for (; k < len; ++k) {
#pragma GCC unroll 8
        for (int r = 0; r < runCount; ++r) sums[r] = AddSquare(sums[r], x[r * len + k]);
    }
    StoreRoots(sums, y);
}

// Norms of the width adjacent vectors of one slab at offsets 0 .. width-1
// from x, each walked with a step of stride values, into y[0 .. width-1]. The
// vectors at offsets 2p and 2p + 1 share the lanes of sums[p]; for an odd
// width the last vector has a pair of its own, with its high lane unused.
template <int width>
void NormsOfAdjacentVectors(const double* x, Index stride, Index len, double* y) {
    constexpr int kFullPairs = width / 2;
    constexpr bool kOdd = width % 2 != 0;
    Pair sums[(width + 1) / 2];
    for (Pair& sum : sums) sum = _mm_setzero_pd();
    for (Index k = 0; k < len; ++k) {
        const double* slice = x + k * stride;
#pragma GCC unroll 4
        for (int p = 0; p < kFullPairs; ++p) sums[p] = AddSquare(sums[p], Load(slice + 2 * p));
        if constexpr (kOdd) {
            sums[kFullPairs] = AddSquare(sums[kFullPairs], LoadLow(slice + width - 1));
        }
    }
    for (int p = 0; p < kFullPairs; ++p) Store(y + 2 * p, Root(sums[p]));
    if constexpr (kOdd) StoreLow(y + width - 1, Root(sums[kFullPairs]));
}

using AdjacentVectorNorms = void (*)(const double* x, Index stride, Index len, double* y);

// All slabs of a stride of fewer than eight, width = stride: one direct,
// inlined block per slab, so that the short chains of neighbouring slabs
// overlap in the pipeline.
template <int width>
void NormsOfNarrowSlabs(const double* x, Index n, Index len, double* y) {
    const Index slabLength = width * len;
    for (Index start = 0; start < n; start += slabLength, y += width) {
        NormsOfAdjacentVectors<width>(x + start, width, len, y);
    }
}

using NarrowSlabNorms = void (*)(const double* x, Index n, Index len, double* y);

constexpr NarrowSlabNorms kNarrowSlabs[8] = {
    nullptr,
    &NormsOfNarrowSlabs<1>,
    &NormsOfNarrowSlabs<2>,
    &NormsOfNarrowSlabs<3>,
    &NormsOfNarrowSlabs<4>,
    &NormsOfNarrowSlabs<5>,
    &NormsOfNarrowSlabs<6>,
    &NormsOfNarrowSlabs<7>,
};

// The blocks of fewer than eight vectors, by width.
constexpr AdjacentVectorNorms kNarrowBlocks[8] = {
    nullptr,
    &NormsOfAdjacentVectors<1>,
    &NormsOfAdjacentVectors<2>,
    &NormsOfAdjacentVectors<3>,
    &NormsOfAdjacentVectors<4>,
    &NormsOfAdjacentVectors<5>,
    &NormsOfAdjacentVectors<6>,
    &NormsOfAdjacentVectors<7>,
};

// The three passes of the slice sweep, each over one slice x of count values
// and the window w: four slots per step, then the count mod 4 rest as a pair
// and a single slot. Every pass splits the window the same way, so each
// reload of a slot is served by the store of the same width just before it.

// First pass: w[j] = x[j]^2; w is not read.
void StoreSquares(const double* x, Index count, double* w) {
    Index j = 0;
    for (; count - j >= 4; j += 4) {
        Store(w + j, Square(Load(x + j)));
        Store(w + j + 2, Square(Load(x + j + 2)));
    }
    if (count - j >= 2) {
        Store(w + j, Square(Load(x + j)));
        j += 2;
    }
    if (j < count) StoreLow(w + j, Square(LoadLow(x + j)));
}

// Middle passes: w[j] = x[j]^2 + w[j].
void AddSquares(const double* x, Index count, double* w) {
    Index j = 0;
    for (; count - j >= 4; j += 4) {
        Store(w + j, AddSquare(Load(w + j), Load(x + j)));
        Store(w + j + 2, AddSquare(Load(w + j + 2), Load(x + j + 2)));
    }
    if (count - j >= 2) {
        Store(w + j, AddSquare(Load(w + j), Load(x + j)));
        j += 2;
    }
    if (j < count) StoreLow(w + j, AddSquare(LoadLow(w + j), LoadLow(x + j)));
}

// Last pass: w[j] = sqrt(x[j]^2 + w[j]).
void AddSquaresAndRoot(const double* x, Index count, double* w) {
    Index j = 0;
    for (; count - j >= 4; j += 4) {
        Store(w + j, Root(AddSquare(Load(w + j), Load(x + j))));
        Store(w + j + 2, Root(AddSquare(Load(w + j + 2), Load(x + j + 2))));
    }
    if (count - j >= 2) {
        Store(w + j, Root(AddSquare(Load(w + j), Load(x + j))));
        j += 2;
    }
    if (j < count) StoreLow(w + j, Root(AddSquare(LoadLow(w + j), LoadLow(x + j))));
}

// The slice sweep over the slabs of a window of Width <= 8 slots. The
// window's running sums stay in registers as well, so a pass never waits for
// the reload of slots that the pass before has just stored; every pass still
// stores every slot, and each slot's chain is the same as in the passes
// above (the first slice squared, then x_j^2 + w[j] for each further slice,
// the root taken in the last pass).
template <int Width>
void SweepNarrowSlabs(const double* x, Index n, Index len, double* w) {
    constexpr int kPairs = Width / 2;
    constexpr bool kOdd = Width % 2 != 0;
    const Index slabLength = Width * len;
    for (Index start = 0; start < n; start += slabLength, w += Width) {
        const double* slice = x + start;
        Pair pairs[kPairs > 0 ? kPairs : 1];
        double single = 0.0;
#pragma GCC unroll 4
        for (int p = 0; p < kPairs; ++p) {
            pairs[p] = Square(Load(slice + 2 * p));
            Store(w + 2 * p, pairs[p]);
        }
        if constexpr (kOdd) {
            single = Square(slice[Width - 1]);
            w[Width - 1] = single;
        }
        for (Index k = 1; k < len - 1; ++k) {
            slice += Width;
#pragma GCC unroll 4
            for (int p = 0; p < kPairs; ++p) {
                pairs[p] = AddSquare(pairs[p], Load(slice + 2 * p));
                Store(w + 2 * p, pairs[p]);
            }
            if constexpr (kOdd) {
                single = AddSquare(single, slice[Width - 1]);
                w[Width - 1] = single;
            }
        }
        slice += Width;
#pragma GCC unroll 4
        for (int p = 0; p < kPairs; ++p) Store(w + 2 * p, Root(AddSquare(pairs[p], Load(slice + 2 * p))));
        if constexpr (kOdd) w[Width - 1] = Root(AddSquare(single, slice[Width - 1]));
    }
}

using NarrowSweep = void (*)(const double* x, Index n, Index len, double* w);

constexpr NarrowSweep kNarrowSweeps[9] = {
    nullptr,
    &SweepNarrowSlabs<1>,
    &SweepNarrowSlabs<2>,
    &SweepNarrowSlabs<3>,
    &SweepNarrowSlabs<4>,
    &SweepNarrowSlabs<5>,
    &SweepNarrowSlabs<6>,
    &SweepNarrowSlabs<7>,
    &SweepNarrowSlabs<8>,
};

// The sign rule of the magnitudes, in both lanes: keep x where x >= +0 (an
// ordered comparison, false for NaN), otherwise flip the sign bit. Only bit
// operations touch x, so a NaN keeps its payload and its signalling bit.
inline Pair Magnitude(Pair x) {
    const Pair keep = _mm_cmpge_pd(x, _mm_setzero_pd());
    const Pair signBit = _mm_set1_pd(-0.0);
    return _mm_xor_pd(x, _mm_andnot_pd(keep, signBit));
}

}  // namespace

void EuclidRuns(const double* X, std::int32_t n, std::int32_t len, double* Y) {
    if (n <= 0) return;
    const Index length = len;
    const Index runs = n / len;
    // Eight runs side by side while they last, then the rest in groups of
    // four, two and one.
    Index r = 0;
    for (; runs - r >= 8; r += 8) NormsOfRuns<8>(X + r * length, length, Y + r);
    if (runs - r >= 4) {
        NormsOfRuns<4>(X + r * length, length, Y + r);
        r += 4;
    }
    if (runs - r >= 2) {
        NormsOfRuns<2>(X + r * length, length, Y + r);
        r += 2;
    }
    if (runs - r == 1) NormsOfRuns<1>(X + r * length, length, Y + r);
}

void EuclidTriples(const double* X, std::int32_t n, double* Y) {
    if (n <= 0) return;
    const std::uint32_t triples = (static_cast<std::uint32_t>(n) - 1u) / 3u + 1u;
    std::size_t t = 0;
    // Two triples per step: (a0 b0 c0 a1 b1 c1) regrouped into the lanes
    // (a0 a1), (b0 b1), (c0 c1).
    for (; triples - t >= 2; t += 2) {
        const double* v = X + 3 * t;
        const Pair a0b0 = Load(v);
        const Pair c0a1 = Load(v + 2);
        const Pair b1c1 = Load(v + 4);
        const Pair a = _mm_shuffle_pd(a0b0, c0a1, 2);
        const Pair b = _mm_shuffle_pd(a0b0, b1c1, 1);
        const Pair c = _mm_shuffle_pd(c0a1, b1c1, 2);
        Store(Y + t, Root(SumOfSquares(a, b, c)));
    }
    if (t < triples) {
        const double* v = X + 3 * t;
        Y[t] = Root(SumOfSquares(v[0], v[1], v[2]));
    }
}

void EuclidThreeColumns(const double* X, std::int32_t rows, double* Y) {
    if (rows <= 0) return;
    const Index count = rows;
    const double* first = X;
    const double* second = X + count;
    const double* third = X + 2 * count;
    Index i = 0;
    for (; count - i >= 4; i += 4) {
        Store(Y + i, Root(SumOfSquares(Load(first + i), Load(second + i), Load(third + i))));
        Store(Y + i + 2,
              Root(SumOfSquares(Load(first + i + 2), Load(second + i + 2), Load(third + i + 2))));
    }
    for (; i < count; ++i) Y[i] = Root(SumOfSquares(first[i], second[i], third[i]));
}

void EuclidStrided(const double* X, std::int32_t stride, std::int32_t n, std::int32_t len,
                   double* Y) {
    if (n <= 0) return;
    const Index step = stride;
    const Index length = len;
    if (step < 8) {
        kNarrowSlabs[step](X, n, length, Y);
        return;
    }
    const Index slabLength = step * length;
    // Eight adjacent offsets (a cache line of each slice) at a time, then the
    // stride mod 8 remaining offsets together.
    const Index wide = step - step % 8;
    const AdjacentVectorNorms narrow = kNarrowBlocks[step % 8];
    for (Index start = 0; start < n; start += slabLength, Y += step) {
        const double* slab = X + start;
        for (Index s = 0; s < wide; s += 8) NormsOfAdjacentVectors<8>(slab + s, step, length, Y + s);
        if (narrow != nullptr) narrow(slab + wide, step, length, Y + wide);
    }
}

void EuclidSliceSweep(const double* X, std::int32_t stride, std::int32_t n, std::int32_t len,
                      double* Y) {
    if (n <= 0) return;
    const Index width = stride;
    if (width <= 8) {
        kNarrowSweeps[width](X, n, len, Y);
        return;
    }
    const Index slabLength = width * len;
    for (Index start = 0; start < n; start += slabLength, Y += width) {
        const double* slice = X + start;
        StoreSquares(slice, width, Y);
        for (std::int32_t k = 1; k < len - 1; ++k) {
            slice += width;
            AddSquares(slice, width, Y);
        }
        AddSquaresAndRoot(slice + width, width, Y);
    }
}

void AbsCopy(const double* X, std::int32_t n, double* Y) {
    if (n <= 0) return;
    const Index count = n;
    Index i = 0;
    for (; count - i >= 2; i += 2) Store(Y + i, Magnitude(Load(X + i)));
    if (i < count) StoreLow(Y + i, Magnitude(LoadLow(X + i)));
}
