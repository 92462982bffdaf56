#include "tornquil/search.h"

#include <emmintrin.h>

namespace {

constexpr double kStartValue = -2147483648.0;  // -2^31: finite, not -infinity
constexpr std::int32_t kInt32Min = -2147483647 - 1;

// The best pair so far in a scan, kept in SSE2 registers so that it can be
// updated without a branch: lane 0 of `value` is the best value, and the low
// 64 bits of `where` hold its member (low 32 bits) and probe column (high 32
// bits), both counted from 1. The upper lanes carry nothing of use.
struct Run {
    __m128d value;
    __m128i where;
};

__m128i Where(std::int64_t member, std::int32_t probeColumn) {
    return _mm_set_epi32(0, 0, probeColumn, static_cast<std::int32_t>(member));
}

Run StartRun() { return Run{_mm_set_sd(kStartValue), Where(1, 1)}; }

// Folds the candidate in lane 0 of `s`, found at `where`, into `run`: it
// replaces the best only when strictly greater, so NaN never does and of
// equal values the earlier stays. MAXSD yields its first operand when that is
// greater and its second otherwise, NaN included. The outcome is hard to
// predict on unordered data, hence selections instead of a branch.
void Consider(Run& run, __m128d s, __m128i where) {
    const __m128i better = _mm_castpd_si128(_mm_cmpgt_sd(s, run.value));
    run.value = _mm_max_sd(s, run.value);
    run.where = _mm_or_si128(_mm_and_si128(better, where),
                             _mm_andnot_si128(better, run.where));
}

// Adds row r of 2*Pairs pool columns (the first at `pool`, the next ones m
// values apart) times row r of the probe columns b[0 .. Probes-1] to the
// packed chains acc: lane 0 of acc[q][p] belongs to pool column 2p and probe
// column q, lane 1 to pool column 2p+1. A packed multiplication or addition
// is two independent IEEE double operations, one per lane.
template <int Pairs, int Probes>
inline void AddPackedRow(const double* pool, const double* const (&b)[Probes],
                  std::int64_t m, std::int64_t r,
                  __m128d (&acc)[Probes][Pairs]) {
    __m128d x[Pairs];
#pragma GCC unroll 4
    for (int p = 0; p < Pairs; ++p) {
        const double* even = pool + 2 * p * m + r;
        x[p] = _mm_loadh_pd(_mm_load_sd(even), even + m);
    }
#pragma GCC unroll 4
    for (int q = 0; q < Probes; ++q) {
        const __m128d y = _mm_load1_pd(b[q] + r);
#pragma GCC unroll 4
        for (int p = 0; p < Pairs; ++p) {
            acc[q][p] = _mm_add_pd(acc[q][p], _mm_mul_pd(x[p], y));
        }
    }
}

// Dot products of 2*Pairs consecutive pool columns (the first at `pool`, the
// next ones m values apart) against `Probes` consecutive probe columns (the
// first at `probe`, m values apart), laid out in acc as for AddPackedRow.
//
// Every lane is its own chain: it starts from +0.0 and adds the products of
// rows 0, 1, ..., m-1 one at a time in that order, four rows per step and then
// the zero to three remaining rows. The chains are interleaved only to hide
// the latency of the additions; no chain is split or reordered, so each has
// the bits of the one-row-at-a-time sum (NaN payloads aside). With m = 0
// every dot product is +0.0 and nothing is read.
template <int Pairs, int Probes>
void PackedDots(const double* pool, const double* probe, std::int64_t m,
                __m128d (&acc)[Probes][Pairs]) {
    const double* b[Probes];
#pragma GCC unroll 4
    for (int q = 0; q < Probes; ++q) {
        b[q] = probe + q * m;
#pragma GCC unroll 4
        for (int p = 0; p < Pairs; ++p) acc[q][p] = _mm_setzero_pd();
    }
    std::int64_t k = 0;
    for (; k + 4 <= m; k += 4) {
        AddPackedRow<Pairs, Probes>(pool, b, m, k, acc);
        AddPackedRow<Pairs, Probes>(pool, b, m, k + 1, acc);
        AddPackedRow<Pairs, Probes>(pool, b, m, k + 2, acc);
        AddPackedRow<Pairs, Probes>(pool, b, m, k + 3, acc);
    }
    for (; k < m; ++k) AddPackedRow<Pairs, Probes>(pool, b, m, k, acc);
}

// The same for the one pool column at `pool`: one scalar chain per probe
// column, acc[q] for probe column q, in the same order of additions.
template <int Probes>
void SingleDots(const double* pool, const double* probe, std::int64_t m,
                double (&acc)[Probes]) {
    const double* b[Probes];
#pragma GCC unroll 4
    for (int q = 0; q < Probes; ++q) {
        b[q] = probe + q * m;
        acc[q] = 0.0;
    }
    std::int64_t k = 0;
    for (; k + 4 <= m; k += 4) {
#pragma GCC unroll 4
        for (int q = 0; q < Probes; ++q) {
            acc[q] = acc[q] + pool[k] * b[q][k];
            acc[q] = acc[q] + pool[k + 1] * b[q][k + 1];
            acc[q] = acc[q] + pool[k + 2] * b[q][k + 2];
            acc[q] = acc[q] + pool[k + 3] * b[q][k + 3];
        }
    }
    for (; k < m; ++k) {
#pragma GCC unroll 4
        for (int q = 0; q < Probes; ++q) acc[q] = acc[q] + pool[k] * b[q][k];
    }
}

// Members j .. j+2*Pairs-1 (from 0) of the block whose member 0 is at `block`,
// against probe columns c .. c+Probes-1 (from 0). Within probe column c+q the
// candidates go to runs[q] in member order.
template <int Pairs, int Probes>
void ScanPairs(const double* block, const double* probe, std::int64_t m,
               std::int64_t j, std::int32_t c, Run (&runs)[Probes]) {
    __m128d acc[Probes][Pairs];
    PackedDots<Pairs, Probes>(block + j * m, probe + c * m, m, acc);
#pragma GCC unroll 4
    for (int q = 0; q < Probes; ++q) {
        const __m128i first = Where(j + 1, c + q + 1);
#pragma GCC unroll 4
        for (int p = 0; p < Pairs; ++p) {
            Consider(runs[q], acc[q][p],
                     _mm_add_epi32(first, _mm_cvtsi32_si128(2 * p)));
            Consider(runs[q], _mm_unpackhi_pd(acc[q][p], acc[q][p]),
                     _mm_add_epi32(first, _mm_cvtsi32_si128(2 * p + 1)));
        }
    }
}

// Member j alone against probe columns c .. c+Probes-1.
template <int Probes>
void ScanSingle(const double* block, const double* probe, std::int64_t m,
                std::int64_t j, std::int32_t c, Run (&runs)[Probes]) {
    double acc[Probes];
    SingleDots<Probes>(block + j * m, probe + c * m, m, acc);
#pragma GCC unroll 4
    for (int q = 0; q < Probes; ++q) {
        Consider(runs[q], _mm_set_sd(acc[q]), Where(j + 1, c + q + 1));
    }
}

// All members j = 0, 1, ... with j < G (as doubles) against probe columns
// c .. c+Probes-1, folded into `best`.
//
// Probe column c is compared against `best` itself. Each further column keeps
// a run of its own from the starting value and is folded in afterwards, in
// column order, by the same strict comparison. This gives exactly the result
// of comparing every pair in scan order: `best` never lies below the starting
// value, so a column's own first strict maximum replaces it exactly when the
// in-order scan would have replaced it, and by the same pair; a tie keeps the
// earlier column, and NaN passes neither comparison.
//
// Since converting j to double is monotone, j+t-1 < G means that all of the
// members j to j+t-1 exist, and the members are visited in the order j = 0,
// 1, 2, ... of the plain loop. Members go in tiles of 4, then 2 and 1.
template <int Probes>
void ScanProbeGroup(const double* block, const double* probe, std::int64_t m,
                    double blockSize, std::int32_t c, Run& best) {
    Run runs[Probes];
    runs[0] = best;
#pragma GCC unroll 4
    for (int q = 1; q < Probes; ++q) runs[q] = StartRun();

    std::int64_t j = 0;
    for (; static_cast<double>(j + 3) < blockSize; j += 4) {
        ScanPairs<2, Probes>(block, probe, m, j, c, runs);
    }
    if (static_cast<double>(j + 1) < blockSize) {
        ScanPairs<1, Probes>(block, probe, m, j, c, runs);
        j += 2;
    }
    if (static_cast<double>(j) < blockSize) {
        ScanSingle<Probes>(block, probe, m, j, c, runs);
    }

#pragma GCC unroll 4
    for (int q = 1; q < Probes; ++q) {
        Consider(runs[0], runs[q].value, runs[q].where);
    }
    best = runs[0];
}

// One trial's scan of the block whose member 0 is at `block`: probe columns
// two at a time, then the last one alone.
void ScanBlock(const double* block, const double* probe, std::int64_t m,
               std::int32_t n, double blockSize, Run& best) {
    std::int32_t c = 0;
    for (; c < n - 1; c += 2) {
        ScanProbeGroup<2>(block, probe, m, blockSize, c, best);
    }
    if (c < n) ScanProbeGroup<1>(block, probe, m, blockSize, c, best);
}

}  // namespace

std::int32_t TruncateToInt32(double value) {
    // Exactly the doubles in (-2^31 - 1, 2^31) truncate into the 32-bit range;
    // both comparisons fail for NaN.
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<std::int32_t>(value);
    }
    return kInt32Min;
}

SearchResult BlockMaxSearch(const SearchInputs& inputs) {
    const std::int32_t limit = TruncateToInt32(inputs.trialLimit);
    if (limit < 1) return SearchResult{limit, 0, 1, kStartValue, 1};

    const std::int32_t step = TruncateToInt32(inputs.blockSize);
    const std::int64_t m = inputs.poolRows;
    // Member 0 exists exactly when 0 < G; no probe columns, no scan.
    const bool scans = inputs.probeColumns >= 1 && inputs.blockSize > 0.0;
    const double threshold = inputs.targetLevel - 1.0;
    const std::uint32_t entries = static_cast<std::uint32_t>(limit);

    // The counter only goes up while it is below the limit, so it cannot
    // overflow even for a limit of INT32_MAX.
    for (std::int32_t trial = 1;; ++trial) {
        const std::int32_t draw = inputs.generator.next(inputs.generator.state);
        const std::uint32_t entry = static_cast<std::uint32_t>(draw) % entries;
        const std::int32_t block = TruncateToInt32(inputs.blockNumbers[entry]);

        Run best = StartRun();
        if (scans) {
            const std::int64_t first =
                (static_cast<std::int64_t>(block) - 1) * step;
            ScanBlock(inputs.pool + first * m, inputs.probe, m,
                      inputs.probeColumns, inputs.blockSize, best);
        }

        const double bestValue = _mm_cvtsd_f64(best.value);
        if (bestValue > threshold || trial == limit) {
            return SearchResult{
                trial, block, _mm_cvtsi128_si32(best.where), bestValue,
                _mm_cvtsi128_si32(_mm_srli_epi64(best.where, 32))};
        }
    }
}
