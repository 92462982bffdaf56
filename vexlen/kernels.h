// Norm kernels of the norm plug-in: Euclidean norms of the vectors of a real
// double array along one dimension, one kernel per memory layout, and the
// element-wise magnitudes.
//
// The input X holds n doubles in column-major order, described by three
// nested extents: stride (product of the extents before the working
// dimension), len (the working dimension's extent) and the slab count
// n / (stride * len). Vector (b, s), for slab b and offset 0 <= s < stride,
// is X[b*stride*len + s + k*stride], k = 0 .. len-1; its norm goes to
// Y[b*stride + s], so Y holds the n / len norms in column-major order.
//
// Every norm kernel computes each vector's value the same way:
//   sum = x0*x0;  sum = sum + xk*xk  for k = 1 .. len-1 in increasing k;
//   result = sqrt(sum),
// each square, addition and root a single IEEE double operation (no fused
// multiply-add, no wider intermediate, no partial sums, no scaling). Starting
// from +0 and adding x0*x0 gives the same bits, as a square is never -0.
// Kernels differ only in which vectors they work on at once, so for the same
// input all five give the same bits in every output (a NaN output whose
// vector holds NaNs of different bit patterns aside). Consequences: a square
// that overflows makes the norm +Inf (also where the exact norm would fit),
// squares may underflow to subnormals or 0, zeros of either sign give +0,
// +-Inf without NaN gives +Inf, and a NaN gives a NaN (a signalling NaN comes
// out quiet).
//
// The kernels only read X and only write Y (EuclidSliceSweep also reads back
// what it stored in Y during the same call); X and Y must not overlap. They
// allocate nothing, keep no state of their own (their plans read the tiles
// that AdaptNormTiles sets once per load), call nothing, do not check their
// preconditions and do not fail. A count (n, or rows) of 0 or less means that
// nothing is read or written. Positions are computed at pointer width.
//
// Each kernel exists once per vector-unit path (simd/paths.h) and walk set
// (simd/settings.h): the same walk on one double, two SSE2 lanes, four AVX2
// lanes or eight AVX-512 lanes, shaped by the set's settings, with the same
// bits on every path and set. NormKernelsFor gives a path's table for a set;
// the caller picks both once (ChooseSimdPath), before any kernel runs.
#pragma once

#include <cstdint>

#include "simd/caches.h"
#include "simd/paths.h"
#include "simd/settings.h"

struct NormKernelSet {
    // Stride 1, any run length: the runs X[r*len .. r*len + len-1] in order,
    // norm of run r to Y[r]. Preconditions: len >= 1, n a multiple of len.
    // Reads X[0, n), writes Y[0, n/len). Runs of one, two and three values
    // are de-interleaved, one run per lane; longer runs are summed a group
    // of one run per lane at a time (blocks of the runs transposed, so that
    // each step adds the next value of every run), several groups in flight.
    void (*EuclidRuns)(const double* X, std::int32_t n, std::int32_t len, double* Y);

    // Stride 1, run length 3: Y[t] = sqrt((a*a + b*b) + c*c) for the triple
    // (a, b, c) = X[3t .. 3t+2]. The triple count is (n - 1) / 3 + 1 in
    // unsigned 32-bit arithmetic, which is n / 3 under the precondition that
    // n is a multiple of 3. Reads X[0, n), writes Y[0, n/3). The triples are
    // de-interleaved, one triple per lane.
    void (*EuclidTriples)(const double* X, std::int32_t n, double* Y);

    // A rows x 3 input, norms along the second dimension (stride = rows): the
    // columns start at X, X + rows and X + 2*rows, and
    // Y[i] = sqrt((X[i]^2 + X[rows+i]^2) + X[2*rows+i]^2), adjacent rows in
    // the lanes, the rows that do not fill a vector in a partial one.
    // Reads X[0, 3*rows), writes Y[0, rows).
    void (*EuclidThreeColumns)(const double* X, std::int32_t rows, double* Y);

    // Any stride: each vector is walked with a step of stride values and each
    // output is written once. A block of adjacent offsets of a slab (eight
    // vector registers' worth) is summed side by side, each vector still one
    // chain in increasing k; a stride narrower than a block is walked whole,
    // one slab from each of several parts of X side by side. Preconditions: stride >= 1, len >= 1, n a multiple of
    // stride * len. Reads X[0, n), writes Y[0, n/len).
    void (*EuclidStrided)(const double* X, std::int32_t stride, std::int32_t n, std::int32_t len,
                          double* Y);

    // Any stride: reads X in memory order, slab after slab, with each slab's
    // window of stride output slots W = Y[b*stride .. b*stride + stride-1] as
    // the accumulator. The slices are taken in groups (eight, or the whole
    // slab when it is small): in each pass, a block of adjacent slots is
    // loaded from W (the first pass instead squares slice 0, never reading
    // W's earlier contents), the group's slices are added to it in order
    // (W[j] = x_j^2 + W[j]) in registers, and the block is stored back, as
    // roots after the last slice. A window narrower than a block stays in
    // registers for the whole slab and is stored once (slabs from several
    // parts of X side by side, each part in memory order). Preconditions:
    // stride >= 1, len >= 2, n a multiple of stride * len. Reads X[0, n),
    // reads and writes Y[0, n/len).
    void (*EuclidSliceSweep)(const double* X, std::int32_t stride, std::int32_t n, std::int32_t len,
                             double* Y);

    // Element-wise magnitudes, Y[i] for X[i], i = 0 .. n-1: an x with x >= +0
    // in an ordered comparison (true for -0 and +Inf) is copied unchanged;
    // any other x, NaNs included, is copied with its sign bit inverted and
    // every other bit unchanged. So -0 stays -0, -Inf becomes +Inf, a NaN's
    // sign bit flips and a signalling NaN stays signalling. Nothing is
    // squared, so nothing overflows. Reads X[0, n), writes Y[0, n).
    void (*AbsCopy)(const double* X, std::int32_t n, double* Y);
};

// The kernels of one path under one walk set. The path must be supported
// (SimdPathSupported); a path this build has no kernels for (SSE2, AVX2 and
// AVX-512 off x86-64, NEON off 64-bit ARM) gives the scalar kernels of the
// set. Each call is planned in the baseline unit (vexlen/norm_plan.h) and
// the plan handed to the path's walk.
const NormKernelSet& NormKernelsFor(SimdPath path, WalkSet set);

// The caches the plans of every path and set take their cache thresholds
// from (vexlen/norm_settings.h): kFallbackCaches until this is called. The
// gateway calls it once, with the caches of its choice (ChooseSimdPath),
// before its first kernel call; the kernels' results do not depend on it.
void AdaptNormTiles(const CacheSizes& caches);
