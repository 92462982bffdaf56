// Block maximum search: the computing core of the `Tornquil` plug-in.
//
// Randomized trials over two column-major double matrices. Each trial draws
// one block number, takes that block of consecutive pool columns and finds
// the pair (pool column of the block, probe column) with the largest dot
// product. The search ends after the first trial whose best value exceeds the
// target level minus 1, or when the trial limit is used up.
//
// No host calls, no allocation, no exceptions; the routine never fails.
#pragma once

#include <cstdint>

#include "simd/paths.h"
#include "simd/settings.h"

// Source of draws: each call of next(state) yields the next draw, a
// nonnegative 32-bit value.
//
// peek (null: none) looks ahead without advancing: peek(state, k) yields the
// draw that the (k+1)-th call of next from now will yield, for k from 0 to
// kDrawsAhead - 1. With it, the search may scan the blocks of the next few
// trials together with the current one (see BlockMaxSearch); it still calls
// next exactly once per trial, and a peek that disagrees with next costs
// only time.
constexpr int kDrawsAhead = 7;
struct DrawSource {
    std::int32_t (*next)(void* state);
    void* state;
    std::int32_t (*peek)(void* state, int ahead);
};

// Inputs of one search; only read, and nothing they point to may change
// during the call.
//
// Layout, with m = poolRows: pool column p (from 0) is pool[p*m .. p*m+m-1];
// probe column c (from 0) is probe[c*m .. c*m+m-1], so the probe matrix has
// the pool matrix's row count and probeColumns (n) columns.
struct SearchInputs {
    double trialLimit;           // N = TruncateToInt32(trialLimit)
    const double* blockNumbers;  // block list; a draw r reads entry r mod N
    const double* pool;
    std::int32_t poolRows;       // m, the length of every dot product
    const double* probe;
    std::int32_t probeColumns;   // n
    double targetLevel;          // T; a trial whose best exceeds T - 1 stops
    double blockSize;            // G
    DrawSource generator;
    // The pool's column count, or 0 when not known. A block that a trial
    // ahead would scan is taken early only when it lies within this many
    // columns, so that a trial the search never reaches reads nothing.
    std::int64_t poolColumns;
};

// Fields in the order of the plug-in's outputs. All but `trials` describe the
// last trial alone.
struct SearchResult {
    std::int32_t trials;       // trials performed (N itself when N < 1)
    std::int32_t blockNumber;  // D of the last trial (0 when no trial ran)
    std::int32_t member;       // from 1: position of the best column in block D
    double bestValue;          // best dot product, or -2147483648.0
    std::int32_t probeColumn;  // from 1: probe column of the best pair
};

// 32-bit truncation toward zero (2.9 gives 2, -3.7 gives -3). NaN, the
// infinities and values whose truncation does not fit a 32-bit signed integer
// give INT32_MIN (-2147483648). Free of undefined behaviour for every input.
std::int32_t TruncateToInt32(double value);

// The number of doubles the scratch buffer of BlockMaxSearch must hold for m
// pool rows and n probe columns with the walk settings `set`: room for the
// whole packed probe (m times n rounded up to a multiple of 8, the widest
// path padding its last columns to a whole vector), at most the probe block
// (kProbeBlockDoubles in tornquil/scan_plan.h, a few hundred KiB, the same
// for every set, whatever the probe's size), and 7 more so that the search
// can start it on a 64-byte boundary. Computed in 64 bits, it cannot overflow. 0 when m or n is not
// above 0.
std::int64_t SearchScratchLength(std::int32_t poolRows, std::int32_t probeColumns, WalkSet set);

// Runs the trials on vector-unit path `path`, which the processor must
// support (SimdPathSupported), with the walk settings `set`; every path and
// every set give the same bits. `scratch` holds
// SearchScratchLength(poolRows, probeColumns, set) doubles, which the search
// overwrites; it may be null when that length is 0 or when no trial
// scans (trial limit below 1, no probe columns, block size not above 0).
//
// N = TruncateToInt32(trialLimit). For N < 1 no trial runs and the generator
// is not called: the result is {N, 0, 1, -2147483648.0, 1}, the values a trial
// starts from with no block drawn. Otherwise trials 1, 2, ... each take
// exactly one draw r (N = 1 takes none: its one trial reads entry 0 whatever
// r would be), read D = TruncateToInt32(blockNumbers[r mod N]) and,
// with g = TruncateToInt32(blockSize), scan members j = 0, 1, ... while
// j < blockSize (compared as doubles), that is pool columns (D-1)*g + j. The
// scan runs probe column outer, member inner, starting from best
// -2147483648.0, member 1, probe column 1; a dot product replaces the best only
// when strictly greater, so NaN never wins and the first of equal values
// wins. Each dot product starts from +0.0 and adds pool*probe products one
// by one in increasing row order (no fused multiply-add, no partial sums).
// The search stops after the trial whose best exceeds targetLevel - 1
// (strictly; never for a NaN target), or after trial N.
//
// Where the plan of the call scans several blocks at once (ScanPlan::
// blocksPerScan, tornquil/scan_plan.h) and the generator can peek, a trial's
// block is scanned together with those of the trials after it, up to trial
// N, as far as their blocks lie within poolColumns. Each later trial still
// takes its own draw and, when that draw is the one peeked, its result from
// the shared scan, which has the bits of its own scan. The scans of trials
// after the last one that runs are lost work and nothing else.
//
// The caller guarantees: blockNumbers holds at least N entries; in every
// trial that scans (n >= 1 and blockSize > 0) each visited pool column lies
// within the pool matrix; probe holds n*m values; m and n are not negative;
// the generator's draws are nonnegative (a negative draw is taken as its
// unsigned 32-bit value, so the entry read still lies below N).
SearchResult BlockMaxSearch(const SearchInputs& inputs, SimdPath path, WalkSet set, double* scratch);
