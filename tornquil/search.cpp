#include "tornquil/search.h"

#include <emmintrin.h>

namespace {

constexpr double kStartValue = -2147483648.0;  // -2^31: finite, not -infinity
constexpr std::int32_t kInt32Min = -2147483647 - 1;

// The best pair found so far in a scan.
struct Best {
    double value;
    std::int32_t member;       // from 1
    std::int32_t probeColumn;  // from 1
};

// Dot products of `Members` consecutive pool columns (the first at `pool`,
// the next ones m values apart) against `Probes` consecutive probe columns
// (the first at `probe`, m values apart); out[q][i] is the product of pool
// column i and probe column q.
//
// Every output is its own chain: it starts from +0.0 and adds the products of
// rows 0, 1, ..., m-1 one at a time in that order, four rows per step and then
// the zero to three remaining rows. The chains are interleaved only to hide
// the latency of the additions; no chain is split or reordered, so each
// output has the bits of the one-row-at-a-time sum (NaN payloads aside). With
// m = 0 every output is +0.0 and nothing is read.
//
// For an even `Members` the chains of two neighbouring pool columns share one
// SSE2 register: lane 0 holds column 2p, lane 1 column 2p+1. A packed
// multiplication or addition is two independent IEEE double operations, one
// per lane, so each lane is exactly the scalar chain.
template <int Members, int Probes>
void DotTile(const double* pool, const double* probe, std::int64_t m,
             double (&out)[Probes][Members]) {
    static_assert(Members == 1 || Members % 2 == 0, "one column, or pairs");
    const double* a[Members];
    for (int i = 0; i < Members; ++i) a[i] = pool + i * m;
    const double* b[Probes];
    for (int q = 0; q < Probes; ++q) b[q] = probe + q * m;

    if constexpr (Members == 1) {
        double acc[Probes];
        for (int q = 0; q < Probes; ++q) acc[q] = 0.0;
        std::int64_t k = 0;
        for (; k + 4 <= m; k += 4) {
            for (int q = 0; q < Probes; ++q) {
                acc[q] = acc[q] + a[0][k] * b[q][k];
                acc[q] = acc[q] + a[0][k + 1] * b[q][k + 1];
                acc[q] = acc[q] + a[0][k + 2] * b[q][k + 2];
                acc[q] = acc[q] + a[0][k + 3] * b[q][k + 3];
            }
        }
        for (; k < m; ++k) {
            for (int q = 0; q < Probes; ++q) acc[q] = acc[q] + a[0][k] * b[q][k];
        }
        for (int q = 0; q < Probes; ++q) out[q][0] = acc[q];
    } else {
        constexpr int kPairs = Members / 2;
        __m128d acc[Probes][kPairs];
#pragma GCC unroll 4
        for (int q = 0; q < Probes; ++q) {
#pragma GCC unroll 4
            for (int p = 0; p < kPairs; ++p) acc[q][p] = _mm_setzero_pd();
        }
        std::int64_t k = 0;
        for (; k + 4 <= m; k += 4) {
#pragma GCC unroll 4
            for (std::int64_t r = k; r < k + 4; ++r) {
#pragma GCC unroll 4
                for (int q = 0; q < Probes; ++q) {
                    const __m128d y = _mm_load1_pd(b[q] + r);
#pragma GCC unroll 4
                    for (int p = 0; p < kPairs; ++p) {
                        const __m128d x = _mm_loadh_pd(
                            _mm_load_sd(a[2 * p] + r), a[2 * p + 1] + r);
                        acc[q][p] = _mm_add_pd(acc[q][p], _mm_mul_pd(x, y));
                    }
                }
            }
        }
        for (; k < m; ++k) {
#pragma GCC unroll 4
            for (int q = 0; q < Probes; ++q) {
                const __m128d y = _mm_load1_pd(b[q] + k);
#pragma GCC unroll 4
                for (int p = 0; p < kPairs; ++p) {
                    const __m128d x = _mm_loadh_pd(_mm_load_sd(a[2 * p] + k),
                                                   a[2 * p + 1] + k);
                    acc[q][p] = _mm_add_pd(acc[q][p], _mm_mul_pd(x, y));
                }
            }
        }
        for (int q = 0; q < Probes; ++q) {
            for (int p = 0; p < kPairs; ++p) {
                out[q][2 * p] = _mm_cvtsd_f64(acc[q][p]);
                out[q][2 * p + 1] =
                    _mm_cvtsd_f64(_mm_unpackhi_pd(acc[q][p], acc[q][p]));
            }
        }
    }
}

// Members j .. j+Members-1 (from 0) of the block against probe columns
// c .. c+Probes-1 (from 0). Within each probe column the comparisons are made
// in member order against that column's running best, runs[q].
template <int Members, int Probes>
void ScanTile(const double* block, const double* probe, std::int64_t m,
              std::int64_t j, std::int32_t c, Best (&runs)[Probes]) {
    double s[Probes][Members];
    DotTile<Members, Probes>(block + j * m, probe + c * m, m, s);
    for (int q = 0; q < Probes; ++q) {
        for (int i = 0; i < Members; ++i) {
            // Written as selections, not a branch: with data of no order the
            // outcome is hard to predict.
            const bool better = s[q][i] > runs[q].value;
            runs[q].value = better ? s[q][i] : runs[q].value;
            runs[q].member =
                better ? static_cast<std::int32_t>(j + i + 1) : runs[q].member;
            runs[q].probeColumn = better ? c + q + 1 : runs[q].probeColumn;
        }
    }
}

// All members j = 0, 1, ... with j < G (as doubles) against probe columns
// c .. c+Probes-1, folded into `best`.
//
// Probe column c is compared against `best` itself. Each further column starts
// a running best of its own at the starting value and is folded in afterwards,
// in column order, by the same strict comparison. This gives exactly the
// result of comparing every pair in scan order: `best` never lies below the
// starting value, so a column's own first strict maximum replaces it exactly
// when the in-order scan would have replaced it, and by the same pair; a tie
// keeps the earlier column, and NaN never passes either comparison.
//
// Since converting j to double is monotone, j+t-1 < G means that all of the
// members j to j+t-1 exist, and the members are visited in the order j = 0,
// 1, 2, ... of the plain loop.
template <int Probes>
void ScanProbeGroup(const double* block, const double* probe, std::int64_t m,
                    double blockSize, std::int32_t c, Best& best) {
    Best runs[Probes];
    runs[0] = best;
    for (int q = 1; q < Probes; ++q) runs[q] = Best{kStartValue, 1, 1};

    // Full tiles of 8 members for a single probe column and of 4 for two, so
    // that a tile runs four packed chains; then the 0 to 7 (0 to 3) members
    // left, in tiles of 4, 2 and 1.
    constexpr int kFull = Probes == 1 ? 8 : 4;
    std::int64_t j = 0;
    for (; static_cast<double>(j + kFull - 1) < blockSize; j += kFull) {
        ScanTile<kFull, Probes>(block, probe, m, j, c, runs);
    }
    if constexpr (kFull > 4) {
        if (static_cast<double>(j + 3) < blockSize) {
            ScanTile<4, Probes>(block, probe, m, j, c, runs);
            j += 4;
        }
    }
    if (static_cast<double>(j + 1) < blockSize) {
        ScanTile<2, Probes>(block, probe, m, j, c, runs);
        j += 2;
    }
    if (static_cast<double>(j) < blockSize) {
        ScanTile<1, Probes>(block, probe, m, j, c, runs);
    }

    best = runs[0];
    for (int q = 1; q < Probes; ++q) {
        if (runs[q].value > best.value) best = runs[q];
    }
}

// One trial's scan of the block whose member 0 is at `block`: probe columns
// two at a time, then the last one alone.
void ScanBlock(const double* block, const double* probe, std::int64_t m,
               std::int32_t n, double blockSize, Best& best) {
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

        Best best{kStartValue, 1, 1};
        if (scans) {
            const std::int64_t first =
                (static_cast<std::int64_t>(block) - 1) * step;
            ScanBlock(inputs.pool + first * m, inputs.probe, m,
                      inputs.probeColumns, inputs.blockSize, best);
        }

        if (best.value > threshold || trial == limit) {
            return SearchResult{trial, block, best.member, best.value,
                                best.probeColumn};
        }
    }
}
