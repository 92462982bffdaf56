// The walk of the block scan, written once on a lane set L and a build of the
// scan settings (tornquil/scan_settings.h), and instantiated per vector-unit
// path for each build that a set of this machine runs on it
// (search_scalar.cpp, search_sse2.cpp, search_avx2.cpp, search_avx512.cpp,
// search_neon.cpp; FunctionsFor below). It carries out the plan of the call
// (tornquil/scan_plan.h, made in the baseline unit) and decides no route of
// its own.
//
// (The words of the walks, from slab to chunk, are explained at the top of
// vexlen/norm_walks.h.)
//
// L offers the operations of the lane sets in simd/ (Vec, kLanes, Zero,
// Broadcast, Load, Store, Add, Mul, LoadTransposed), its path (kPath, which
// picks its tile from the build) and two for the choice of the best:
// Greater(a, b), a lane-wise mask of a > b (false where either is NaN), and
// Select(mask, a, b), lane-wise a where the mask is set and b elsewhere; and
// Held(v), which gives v unchanged but makes the compiler keep it in a
// register, so that a probe vector is loaded once per row rather than once
// per multiplication that uses it.
//
// Layout. The probe columns go in groups, each group of W = V * kLanes
// columns for a V of Wide, Wide/2, ..., 1 vectors (Wide: kGroupVectors):
// as many groups of the widest kind as fit, then at most one
// of each narrower kind, then, when kLanes > 1 and fewer than kLanes columns
// are left, one group of one vector whose lanes past the last column hold
// zeros. A packed group holds its rows one after the other: row k holds the
// W values of its columns at k*W. When the whole packed probe (m * n doubles
// rounded up to whole vectors) fits in the probe block, it is packed once
// per call, the group that starts at probe column c at c*m. Otherwise each
// scan packs one group at a time into the block's start, and a group whose
// rows do not fit, a panel of rows at a time (a whole number of chunks; the
// plan's panelRows).
//
// Tiles. A group is scanned in tiles of T members x W columns, T * V = Chains
// vectors of sums in registers (the tile's sumVectors), or fewer when T is
// capped (kTileMostMembers). Members go T at a
// time, then T/2, ..., 1 at a time for the rest. Members go in panels; within
// a panel rows go in chunks, so that the group's rows of a chunk are read
// from the level-1 cache by every tile (see ScanGroup).
//
// Numerics. Every lane of a sum vector is one dot product (one member, one
// probe column). It starts from +0.0 and adds the products of rows 0, 1, ...,
// m-1 one at a time in that order: each product and each sum is one IEEE
// double operation, so each chain has the bits of the plain one-row-at-a-time
// sum. A sum that a chunk leaves for the next (or the next panel of rows) is
// stored and reloaded exactly. One row is one step: a row of a tile is
// already Chains independent additions, enough to fill the adders, and a
// longer step only tempts the compiler to load several rows ahead and spill
// the sums. Padding lanes compute something of no use, and are never
// compared.
//
// Member lanes (ScanTile::memberLanes; the plan's route). A block of few
// members whose probe is not packed whole is transposed into the probe block instead, row k of
// its members at k*kLanes (lanes past the last member zeros), and scanned
// against the probe as it stands, P = memberColumns columns at a time: a
// tile keeps one vector of sums per probe column, each lane one member's
// chain, and each row adds the products of the block's row with the
// column's value of that row, broadcast. Packing the probe for each block
// would read it from the caches and write it again on every trial; here it
// is read once, in order along its columns. The numerics are those above.
// At the end of a tile its sums are compared with the block's best column
// by column and, within a column, member by member, strictly: the plain
// scan's own order.
//
// Blocks of several trials (the plan's blocksPerScan). Where a block fills
// at most half the member lanes, the blocks of the next trials can share a
// scan, each block's members in lanes of their own: one pass over the probe
// then serves them all. Each lane is still one chain of one pair, and each
// block's lanes are folded into that block's best alone. With the probe
// packed whole and rows of one chunk (ScanSettings::packedBlocksPerScan),
// the blocks of the next trials share each group's
// scan instead: the blocks' tiles run one block after another, each block
// with runs of its own, so that the blocks share the group's set-up, which
// for a small block weighs as much as its rows. (The walk keeps partial
// sums per block too, for a caller that passes more rows.)
//
// Trial lanes (ScanTile::trialLanes; the plan's route). Blocks of one
// member whose rows do not fit the probe block transposed for a full scan
// of member lanes go with the blocks of the next trials in the lanes, one
// trial's member in each, their rows transposed in registers as they are
// read rather than into the block: one pass over the probe serves them
// all, and a probe of few columns keeps as many chains in flight as the
// lanes hold trials (see TrialLaneTile).
//
// The choice of the best. Within a group each column keeps a run of its own,
// from -2147483648.0 and member 1, that takes the members in increasing order
// with a strict comparison: it ends at the column's first largest value. The
// runs of the columns are then folded into the block's best in column order,
// again strictly. This is exactly the plain scan in order (probe column
// outer, member inner): the best so far is never below the starting value,
// so a column's run replaces it exactly when the plain scan would have
// replaced it within that column, and by the same pair; equal values keep
// the earlier column and member, and NaN passes neither comparison.
//
// All offsets are 64-bit. Everything here has internal linkage, so each
// path's unit keeps its own copy, compiled for its own instruction set.
#pragma once

#include <cstdint>

#include "simd/prefetch.h"
#include "simd/caches.h"
#include "tornquil/scan_paths.h"
#include "tornquil/scan_plan.h"
#include "tornquil/scan_settings.h"

namespace scan {
namespace {

// The lane set and the build of one instantiation.
template <class Lanes, ScanBuild Build>
struct Walk {
    using L = Lanes;
    static constexpr ScanTile kTile = BuildTileOf(L::kPath, Build);
    static constexpr int kWide = kGroupVectors;
    static constexpr int kChains = kTile.sumVectors;
    // The members of a tile for groups of V vectors.
    static constexpr int TileMembers(int v) { return TileMembersOf(kTile, v); }
    static constexpr std::int64_t kChunkRows = ::kChunkRows;
    static constexpr std::int64_t kPanelMembers = ::kPanelMembers;
    static_assert(L::kLanes == ScanLanesOf(L::kPath), "the plan's lanes are the path's");
    static_assert(kWide >= 1 && (kWide & (kWide - 1)) == 0, "groups of a power of two vectors");
    static_assert(kWide >> (kGroupKinds - 1) == 1, "a panel of rows for each kind of group");
    static_assert(kChains % kWide == 0, "a tile is whole vectors of members");
    static_assert(kChunkRows >= 1, "chunks of rows");
    static_assert(kTileMostMembers >= 1 && (kTileMostMembers & (kTileMostMembers - 1)) == 0,
                  "tiles of a power of two members");
    // The largest tile is that of groups of one vector.
    static_assert(kPanelMembers % TileMembers(1) == 0, "a panel is whole tiles of members");
    static constexpr bool kPrefetches = kTile.packAheadBytes > 0;
    static constexpr int kMemberLanes = kTile.memberLanes;
    static constexpr int kMemberColumns = kTile.memberColumns;
    static constexpr int kPackedBlocksPerScan = PackedBlocksOf(Build);
    static_assert(kPackedBlocksPerScan >= 1, "at least one block per packed scan");
    static_assert(kMemberLanes >= 0 && kMemberLanes <= L::kLanes, "members on the lanes of one vector");
    static_assert(kMemberLanes == 0 || kMemberColumns >= 1, "member-lane tiles of whole columns");
    static_assert(!kTile.trialLanes || kMemberColumns >= 1, "trial-lane tiles of whole columns");
    static_assert(kProbeBlockDoubles >= kWide * L::kLanes * kChunkRows,
                  "the probe block holds a chunk of the widest group");
    static_assert(kProbePanelRows >= kChunkRows && kProbePanelRows % kChunkRows == 0 &&
                      kProbeBlockDoubles >= kWide * L::kLanes * kProbePanelRows,
                  "a panel of rows is whole chunks and fits the probe block");
};

// The plan's index of the groups of V vectors: 0 for the widest.
template <int V>
constexpr int GroupKind() {
    int kind = 0;
    for (int v = kGroupVectors; v > V; v /= 2) ++kind;
    return kind;
}

// Per column of a group: the best value of its run and its member (from 1,
// held as a double: exact, members being fewer than 2^53).
template <class L, int V>
struct Runs {
    typename L::Vec value[V];
    typename L::Vec member[V];
};

// Adds one row of T members times one row of a group to the sums: x[i][k]
// is the row's value of member i, y the row's W packed probe values.
template <class L, int T, int V>
inline void AddRow(const double* const (&x)[T], std::int64_t k, const double* y,
                   typename L::Vec (&sum)[T][V]) {
    typename L::Vec probe[V];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) probe[v] = L::Held(L::Load(y + v * L::kLanes));
#pragma GCC unroll 16
    for (int i = 0; i < T; ++i) {
        const typename L::Vec pool = L::Broadcast(x[i][k]);
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) sum[i][v] = L::Add(sum[i][v], L::Mul(pool, probe[v]));
    }
}

// Where a tile stands in the rows: the chunk of `rows` rows from row k0,
// whether it is the first and the last chunk, and the group's packed row k0.
struct Chunk {
    std::int64_t k0;
    std::int64_t rows;
    bool first;
    bool last;
    const double* probeRows;
};

// Members j .. j+T-1 of the block at `block` against a group of W = V *
// kLanes columns, over one chunk of rows. The sums start from +0.0 in the
// first chunk and otherwise from `partial` (T * V vectors), where the chunk
// before left them; after the last chunk they are folded into the group's
// runs in member order, after any other chunk stored to `partial`.
template <class L, int T, int V>
inline void ScanTile(const double* block, std::int64_t m, std::int64_t j, const Chunk& chunk,
                     double* partial, Runs<L, V>& runs) {
    constexpr std::int64_t kWidth = V * L::kLanes;
    typename L::Vec sum[T][V];
    const double* x[T];
#pragma GCC unroll 16
    for (int i = 0; i < T; ++i) {
        x[i] = block + (j + i) * m + chunk.k0;
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            sum[i][v] = chunk.first ? L::Zero() : L::Load(partial + (i * V + v) * L::kLanes);
        }
    }
    const double* y = chunk.probeRows;
    // One row per step (see the top of this file).
#pragma GCC unroll 1
    for (std::int64_t k = 0; k < chunk.rows; ++k, y += kWidth) AddRow<L, T, V>(x, k, y, sum);

    if (!chunk.last) {
#pragma GCC unroll 16
        for (int i = 0; i < T; ++i) {
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) L::Store(partial + (i * V + v) * L::kLanes, sum[i][v]);
        }
        return;
    }
    // Member numbers as doubles: exact, and j + 1 converted once.
    const typename L::Vec first = L::Broadcast(static_cast<double>(j + 1));
#pragma GCC unroll 16
    for (int i = 0; i < T; ++i) {
        const typename L::Vec member = L::Add(first, L::Broadcast(static_cast<double>(i)));
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            const auto better = L::Greater(sum[i][v], runs.value[v]);
            runs.value[v] = L::Select(better, sum[i][v], runs.value[v]);
            runs.member[v] = L::Select(better, member, runs.member[v]);
        }
    }
}

// Members j, j+1, ... below `end` over one chunk of rows, T at a time, then
// fewer; member j's partial sums sit at panel[(j - start) * W ..].
template <class L, int T, int V>
inline void ScanMembers(const double* block, std::int64_t m, std::int64_t start, std::int64_t end,
                        std::int64_t& j, const Chunk& chunk, double* panel, Runs<L, V>& runs) {
    constexpr std::int64_t kWidth = V * L::kLanes;
    for (; end - j >= T; j += T) {
        ScanTile<L, T, V>(block, m, j, chunk, panel + (j - start) * kWidth, runs);
    }
    if constexpr (T > 1) {
        ScanMembers<L, T / 2, V>(block, m, start, end, j, chunk, panel, runs);
    }
}

// kLanes rows of kLanes streams, transposed: lane i of rows[r] from
// stream[i] + r, which then moves on by step[i] (0 for a vector of zeros
// that stands in for a stream).
template <class L>
[[gnu::always_inline]] inline void LoadStreamRows(const double** stream, const std::int64_t* step,
                                                  typename L::Vec* rows) {
#pragma GCC unroll 8
    for (int i = 0; i < L::kLanes; ++i) {
        rows[i] = L::Load(stream[i]);
        stream[i] += step[i];
    }
    L::Transpose(rows);
}

// ... stored, row r at out + r * outStride.
template <class L>
inline void TransposeStreamRows(const double** stream, const std::int64_t* step, double* out,
                                std::int64_t outStride) {
    typename L::Vec values[L::kLanes];
    LoadStreamRows<L>(stream, step, values);
#pragma GCC unroll 8
    for (int r = 0; r < L::kLanes; ++r) L::Store(out + r * outStride, values[r]);
}

// Rows r0 .. r0+rows-1 of the group of `Width` columns from probe column c,
// `count` of them real (the others zeros), packed at `packed`: row r0 + k at
// packed[k * Width ..]. A whole group, and on four lanes or more the padded
// one, goes kLanes rows at a time, each vector's kLanes columns loaded and
// transposed into its rows, each real column prefetched aheadBytes ahead
// once per cache line of its rows where kPrefetch (and aheadBytes is above
// 0).
//
// No load reaches the columns past the last real one, where they would lie:
// past the end of the probe, in memory of the host's that may not be mapped,
// or not yet touched. Written as a choice between a column's value and zero,
// the padding became an AVX-512 masked load from there, its lanes all off,
// per kLanes rows of each padding column; such a load is not free where its
// page is not present (a fault held back): on the Zen 5 class processor of
// the record 70 to 110 ns each, against 0.6 where the page was in use. With
// the probe packed for every scan, a search ran 20 to 60 times slower
// wherever the host left the pages after the probe unused.
template <class L, int Width, bool kPrefetch>
inline void PackRows(const double* probe, std::int64_t m, std::int32_t c, std::int32_t count,
                     std::int64_t r0, std::int64_t rows, double* packed, int aheadBytes) {
    constexpr int kLanes = L::kLanes;
    constexpr std::int64_t kRowsPerLine = kCacheLineBytes / static_cast<int>(sizeof(double));
    const double* first = probe + static_cast<std::int64_t>(c) * m + r0;
    static_cast<void>(aheadBytes);
    std::int64_t k = 0;
    // Without rows there may be no block (null): no pointer into it is
    // formed.
    if (count == Width && rows >= kLanes) {
        // A vector's columns at a time, so that only kLanes columns are
        // read side by side.
        const std::int64_t whole = rows / kLanes * kLanes;
#pragma GCC unroll 1
        for (int v = 0; v < Width / kLanes; ++v) {
            const double* columns = first + v * kLanes * m;
            double* out = packed + v * kLanes;
#pragma GCC unroll 1
            for (std::int64_t r = 0; r < whole; r += kLanes) {
                if constexpr (kPrefetch) {
                    if (r % kRowsPerLine == 0 && aheadBytes > 0) {
#pragma GCC unroll 8
                        for (int i = 0; i < kLanes; ++i) simd::PrefetchAhead(columns + i * m + r, aheadBytes);
                    }
                }
                typename L::Vec values[kLanes];
                L::LoadTransposed(columns + r, m, values);
#pragma GCC unroll 8
                for (int i = 0; i < kLanes; ++i) L::Store(out + (r + i) * Width, values[i]);
            }
        }
        k = whole;
    } else if (kLanes >= 4 && rows >= kLanes) {
        // The padded last group: each lane's own column, the padding lanes'
        // from `zeros` without moving along it.
        alignas(64) const double zeros[kLanes] = {};
        const std::int64_t whole = rows / kLanes * kLanes;
#pragma GCC unroll 1
        for (int v = 0; v < Width / kLanes; ++v) {
            const double* column[kLanes];
            std::int64_t advance[kLanes];
#pragma GCC unroll 8
            for (int i = 0; i < kLanes; ++i) {
                const bool real = v * kLanes + i < count;
                column[i] = real ? first + (v * kLanes + i) * m : zeros;
                advance[i] = real ? kLanes : 0;
            }
            double* out = packed + v * kLanes;
#pragma GCC unroll 1
            for (std::int64_t r = 0; r < whole; r += kLanes) {
                if constexpr (kPrefetch) {
                    if (r % kRowsPerLine == 0 && aheadBytes > 0) {
#pragma GCC unroll 8
                        for (int i = 0; i < kLanes; ++i) {
                            if (advance[i] != 0) simd::PrefetchAhead(column[i], aheadBytes);
                        }
                    }
                }
                TransposeStreamRows<L>(column, advance, out + r * Width, Width);
            }
        }
        k = whole;
    }
    // The rest one value at a time: the last rows (fewer than kLanes), and
    // on two lanes all of them, faster so on SSE2 (100000 rows of 3 columns
    // took 6 to 8 % longer in vectors). The choice between a column's value
    // and zero is safe on lanes that have no masked loads (SSE2, NEON, the
    // scalar lanes); on wider ones the real columns are read and the padding
    // written apart.
    if constexpr (kLanes <= 2) {
        for (; k < rows; ++k) {
            for (std::int32_t w = 0; w < Width; ++w) {
                packed[k * Width + w] = w < count ? first[w * m + k] : 0.0;
            }
        }
    } else {
        for (; k < rows; ++k) {
            std::int32_t w = 0;
            for (; w < count; ++w) packed[k * Width + w] = first[w * m + k];
            for (; w < Width; ++w) packed[k * Width + w] = 0.0;
        }
    }
}

// The group of V vectors at probe column c, all members of each of the K
// blocks, each block folded into its own best; only the group's columns
// below n count. Members go in panels, each panel chunk by chunk over the
// rows, and within a chunk block by block, tile by tile in member order. A
// group packed anew (the probe not packed whole) goes the plan's panel of
// rows at a time (read back from the level-1 cache), packed again for each
// member panel; a group whose rows fit one panel is packed once.
template <class S, int V, int K>
inline void ScanGroup(const ScanPlan& plan, const double* const* blocks, const ProbeBlock& probe,
                      std::int64_t m, std::int32_t n, std::int64_t members, std::int32_t c, ScanBest* best) {
    using L = typename S::L;
    constexpr int kWidth = V * L::kLanes;
    Runs<L, V> runs[K];
#pragma GCC unroll 8
    for (int b = 0; b < K; ++b) {
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            runs[b].value[v] = L::Broadcast(kStartValue);
            runs[b].member[v] = L::Broadcast(1.0);
        }
    }
    const std::int32_t count = n - c < kWidth ? n - c : kWidth;
    const std::int64_t panelRows = plan.panelRows[GroupKind<V>()];
    const bool oneRowPanel = panelRows >= m;
    const double* group = plan.probeWhole ? probe.packed + static_cast<std::int64_t>(c) * m : probe.packed;
    if (!plan.probeWhole && oneRowPanel) {
        PackRows<L, kWidth, S::kPrefetches>(probe.probe, m, c, count, 0, m, probe.packed, plan.packAheadBytes);
    }

    // Each block's partial sums of a chunk apart from the others'.
    alignas(64) double panel[K * S::kPanelMembers * kWidth];
    for (std::int64_t start = 0; start < members; start += S::kPanelMembers) {
        const std::int64_t end = members - start < S::kPanelMembers ? members : start + S::kPanelMembers;
        for (std::int64_t r0 = 0;; r0 += panelRows) {
            const std::int64_t panelEnd = m - r0 < panelRows ? m : r0 + panelRows;
            if (!oneRowPanel) {
                PackRows<L, kWidth, S::kPrefetches>(probe.probe, m, c, count, r0, panelEnd - r0, probe.packed,
                                                    plan.packAheadBytes);
            }
            for (std::int64_t k0 = r0;; k0 += S::kChunkRows) {
                const std::int64_t rows = panelEnd - k0 < S::kChunkRows ? panelEnd - k0 : S::kChunkRows;
                const Chunk chunk{k0, rows, k0 == 0, k0 + rows == m, group + (k0 - r0) * kWidth};
#pragma GCC unroll 8
                for (int b = 0; b < K; ++b) {
                    std::int64_t j = start;
                    ScanMembers<L, S::TileMembers(V), V>(blocks[b], m, start, end, j, chunk,
                                                         panel + b * S::kPanelMembers * kWidth, runs[b]);
                }
                if (k0 + rows == panelEnd) break;
            }
            if (panelEnd == m) break;
        }
    }

#pragma GCC unroll 8
    for (int b = 0; b < K; ++b) {
        double value[kWidth];
        double member[kWidth];
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            L::Store(value + v * L::kLanes, runs[b].value[v]);
            L::Store(member + v * L::kLanes, runs[b].member[v]);
        }
        for (std::int32_t w = 0; w < count; ++w) {
            if (value[w] > best[b].value) {
                best[b] = ScanBest{value[w], static_cast<std::int32_t>(member[w]), c + w + 1};
            }
        }
    }
}

// Groups of V vectors from probe column c on while whole ones fit, then the
// narrower kinds and the padded last group, for K blocks.
template <class S, int V, int K>
inline void ScanGroups(const ScanPlan& plan, const double* const* blocks, const ProbeBlock& probe,
                       std::int64_t m, std::int32_t n, std::int64_t members, std::int32_t& c, ScanBest* best) {
    constexpr std::int32_t kWidth = V * S::L::kLanes;
    for (; n - c >= kWidth; c += kWidth) ScanGroup<S, V, K>(plan, blocks, probe, m, n, members, c, best);
    if constexpr (V > 1) {
        ScanGroups<S, V / 2, K>(plan, blocks, probe, m, n, members, c, best);
    } else if (c < n) {
        ScanGroup<S, 1, K>(plan, blocks, probe, m, n, members, c, best);
        c = n;
    }
}

// The members of `count` blocks (at most kLanes members in all) transposed
// to `rows`: row k at rows[k * kLanes ..], lane l holding member l % members
// of block l / members, lanes from count * members on zeros. kLanes rows at
// a time, each member's run of them loaded as one vector.
template <class L>
inline void TransposeMembers(const double* const* blocks, int count, std::int64_t m, std::int64_t members,
                             double* rows) {
    constexpr int kLanes = L::kLanes;
    // The lanes past the last member read a vector of zeros without moving
    // along it: plain loads, none of them masked (see PackRows).
    alignas(64) const double zeros[kLanes] = {};
    const std::int64_t filled = count * members;
    const double* member[kLanes];
    std::int64_t advance[kLanes];
    for (int i = 0; i < kLanes; ++i) {
        member[i] = i < filled ? blocks[i / members] + i % members * m : zeros;
        advance[i] = i < filled ? kLanes : 0;
    }
    std::int64_t k = 0;
#pragma GCC unroll 1
    for (; m - k >= kLanes; k += kLanes) {
        TransposeStreamRows<L>(member, advance, rows + k * kLanes, kLanes);
    }
    // The last rows (fewer than kLanes): the members' read, the rest written.
    for (std::int64_t r = 0; k < m; ++k, ++r) {
        std::int64_t i = 0;
        for (; i < filled; ++i) rows[k * kLanes + i] = member[i][r];
        for (; i < kLanes; ++i) rows[k * kLanes + i] = 0.0;
    }
}

// Probe columns c .. c+P-1 against the transposed members of `count` blocks
// at `rows`, folded into best[0 .. count-1], each block's lanes into its own
// (see the top of this file).
template <class L, int P>
inline void MemberLaneTile(const double* rows, const double* probe, std::int64_t m, std::int32_t c,
                           std::int64_t members, int count, ScanBest* best) {
    constexpr int kLanes = L::kLanes;
    typename L::Vec sum[P];
    const double* column[P];
#pragma GCC unroll 16
    for (int p = 0; p < P; ++p) {
        sum[p] = L::Zero();
        column[p] = probe + static_cast<std::int64_t>(c + p) * m;
    }
    // One row per step, as in ScanTile.
#pragma GCC unroll 1
    for (std::int64_t k = 0; k < m; ++k) {
        const typename L::Vec row = L::Load(rows + k * kLanes);
#pragma GCC unroll 16
        for (int p = 0; p < P; ++p) sum[p] = L::Add(sum[p], L::Mul(row, L::Broadcast(column[p][k])));
    }
    double value[P * kLanes];
#pragma GCC unroll 16
    for (int p = 0; p < P; ++p) L::Store(value + p * kLanes, sum[p]);
    for (int b = 0; b < count; ++b) {
        const double* lanes = value + b * members;
        for (int p = 0; p < P; ++p) {
            for (std::int64_t i = 0; i < members; ++i) {
                if (lanes[p * kLanes + i] > best[b].value) {
                    best[b] = ScanBest{lanes[p * kLanes + i], static_cast<std::int32_t>(i + 1), c + p + 1};
                }
            }
        }
    }
}

// Tiles of P probe columns from column c on while whole ones fit, then of
// P/2, ..., 1.
template <class L, int P>
inline void MemberLaneTiles(const double* rows, const double* probe, std::int64_t m, std::int32_t n,
                            std::int64_t members, int count, std::int32_t& c, ScanBest* best) {
    for (; n - c >= P; c += P) MemberLaneTile<L, P>(rows, probe, m, c, members, count, best);
    if constexpr (P > 1) MemberLaneTiles<L, P / 2>(rows, probe, m, n, members, count, c, best);
}

// The scan of `count` blocks on member lanes of lane set L, their
// transposed rows in the probe block (the plan saw that they fit).
template <class L, int P>
inline void MemberLaneScan(const double* const* blocks, int count, const ProbeBlock& probe, std::int64_t m,
                           std::int32_t n, std::int64_t members, ScanBest* best) {
    TransposeMembers<L>(blocks, count, m, members, probe.packed);
    std::int32_t c = 0;
    MemberLaneTiles<L, P>(probe.packed, probe.probe, m, n, members, count, c, best);
}

// Column lanes (the plan's ColumnLanes route): one member against the probe
// as it stands. Each group of kLanes columns keeps one vector of sums, lane
// c the chain of column c; each step transposes the group's next kLanes
// rows as it loads them (lane c of rows[r] is row k + r of column c) and
// adds their products with the member's rows, broadcast, one row after the
// other. Where every column starts at the same distance from a boundary of
// a vector's bytes (the rows a whole number of vectors), the rows up to the
// first boundary go first, value by value, so that the steps' loads are
// aligned: unaligned, each of 512 bits touches two cache lines, and the
// time of a call had changed by a quarter with where the host put the
// probe. The rows past the last whole step go value by value, in order.
// A last group of fewer than kLanes columns takes the kLanes columns that
// end with the probe's (its first lanes repeat earlier columns with the
// same bits; compared again they change nothing, the best being at least
// their value already). On eight lanes four to seven columns go on the
// lanes of half the width, and fewer columns than those lanes as scalar
// chains side by side. Every chain starts from +0.0 and adds the
// rows in increasing order, as the plain scan does.
// The rows before the first boundary of kLanes doubles' bytes in columns
// of m rows from `first` on, which all start at its distance from one when
// m is a whole number of vectors: the rows that go value by value first so
// that the steps' loads are aligned (0 where m is not, where `first` is off
// a double's boundary, or where the column is under two steps).
template <int kLanes>
std::int64_t RowsToABoundary(const double* first, std::int64_t m) {
    const auto address = reinterpret_cast<std::uintptr_t>(first);
    if (m % kLanes != 0 || address % sizeof(double) != 0 || m < 2 * kLanes) return 0;
    const auto past = static_cast<std::int64_t>(address / sizeof(double) % kLanes);
    return past == 0 ? 0 : kLanes - past;
}

template <class L, int kGroups>
inline void ColumnLaneGroups(const double* member, const double* probe, std::int64_t m, const std::int32_t* first,
                             double* sums) {
    constexpr int kLanes = L::kLanes;
    typename L::Vec sum[kGroups];
    const double* column[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        sum[g] = L::Zero();
        column[g] = probe + static_cast<std::int64_t>(first[g]) * m;
    }
    std::int64_t k = 0;
    const std::int64_t head = RowsToABoundary<kLanes>(column[0], m);
    if (head > 0) {
        double lanes[kGroups * kLanes];
        for (double& s : lanes) s = 0.0;
        for (; k < head; ++k) {
            for (int g = 0; g < kGroups; ++g) {
                for (int c = 0; c < kLanes; ++c) {
                    double& s = lanes[g * kLanes + c];
                    s = s + member[k] * column[g][static_cast<std::int64_t>(c) * m + k];
                }
            }
        }
        for (int g = 0; g < kGroups; ++g) sum[g] = L::Load(lanes + g * kLanes);
    }
#pragma GCC unroll 1
    for (; m - k >= kLanes; k += kLanes) {
#pragma GCC unroll 4
        for (int g = 0; g < kGroups; ++g) {
            typename L::Vec rows[kLanes];
            L::LoadTransposed(column[g] + k, m, rows);
            for (int r = 0; r < kLanes; ++r) sum[g] = L::Add(sum[g], L::Mul(L::Broadcast(member[k + r]), rows[r]));
        }
    }
    for (int g = 0; g < kGroups; ++g) L::Store(sums + g * kLanes, sum[g]);
    for (; k < m; ++k) {
        for (int g = 0; g < kGroups; ++g) {
            for (int c = 0; c < kLanes; ++c) {
                double& s = sums[g * kLanes + c];
                s = s + member[k] * column[g][static_cast<std::int64_t>(c) * m + k];
            }
        }
    }
}

// Columns 0 .. kColumns-1 as scalar chains side by side.
template <int kColumns>
inline void ColumnChains(const double* member, const double* probe, std::int64_t m, double* sums) {
    double s[kColumns];
    const double* column[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        s[c] = 0.0;
        column[c] = probe + static_cast<std::int64_t>(c) * m;
    }
#pragma GCC unroll 1
    for (std::int64_t k = 0; k < m; ++k) {
        const double a = member[k];
        for (int c = 0; c < kColumns; ++c) s[c] = s[c] + a * column[c][k];
    }
    for (int c = 0; c < kColumns; ++c) sums[c] = s[c];
}

// Folds the sums of columns from[0 .. count), in increasing order, into
// the block's best, strictly.
inline void FoldColumns(const double* sums, const std::int32_t* from, int count, ScanBest* best) {
    for (int i = 0; i < count; ++i) {
        if (sums[i] > best->value) *best = ScanBest{sums[i], 1, from[i] + 1};
    }
}

template <class L>
void ColumnLaneScan(const double* member, const double* probe, std::int64_t m, std::int32_t n, ScanBest* best) {
    constexpr int kLanes = L::kLanes;
    constexpr int kTileGroups = 4;
    double sums[kTileGroups * kLanes];
    std::int32_t columns[kTileGroups * kLanes];
    if (n < kLanes) {
        // Four to seven columns on eight lanes: groups on the lanes of half
        // the width, one vector of chains a group, where five to seven
        // scalar chains side by side took 3.5 to 4 cycles a row (a
        // vector's chain takes the adder's latency, two).
        if constexpr (kLanes == 8) {
            if (n >= kLanes / 2) {
                ColumnLaneScan<typename L::Half>(member, probe, m, n, best);
                return;
            }
        }
        static_assert(kLanes <= 8, "scalar chains for up to seven columns");
        switch (n) {
            case 1: ColumnChains<1>(member, probe, m, sums); break;
            case 2: ColumnChains<2>(member, probe, m, sums); break;
            case 3: ColumnChains<3>(member, probe, m, sums); break;
            case 4: ColumnChains<4>(member, probe, m, sums); break;
            case 5: ColumnChains<5>(member, probe, m, sums); break;
            case 6: ColumnChains<6>(member, probe, m, sums); break;
            default: ColumnChains<7>(member, probe, m, sums); break;
        }
        for (int c = 0; c < n; ++c) columns[c] = c;
        FoldColumns(sums, columns, n, best);
        return;
    }
    // Groups of kLanes columns, kTileGroups of them side by side while that
    // many are left, then fewer; the last group ends with the last column.
    const std::int32_t groups = (n + kLanes - 1) / kLanes;
    for (std::int32_t g = 0; g < groups;) {
        const std::int32_t left = groups - g;
        const int take = left >= kTileGroups ? kTileGroups : left >= 2 ? 2 : 1;
        std::int32_t first[kTileGroups];
        for (int t = 0; t < take; ++t) {
            const std::int32_t start = (g + t) * kLanes;
            first[t] = start + kLanes <= n ? start : n - kLanes;
            for (int c = 0; c < kLanes; ++c) columns[t * kLanes + c] = first[t] + c;
        }
        if (take == kTileGroups) {
            ColumnLaneGroups<L, kTileGroups>(member, probe, m, first, sums);
        } else if (take == 2) {
            ColumnLaneGroups<L, 2>(member, probe, m, first, sums);
        } else {
            ColumnLaneGroups<L, 1>(member, probe, m, first, sums);
        }
        FoldColumns(sums, columns, take * kLanes, best);
        g += take;
    }
}

// Trial lanes (the plan's TrialLanes route): the blocks of `count`
// successive trials, one member each, against the probe as it stands. Lane
// b of every vector is block b's (lanes from count on read zeros and are
// never compared); a tile keeps one vector of sums per probe column, P
// columns at a time, and each step transposes the blocks' next kLanes rows
// as it loads them and adds their products with the columns' values of
// those rows, broadcast, one row after the other. The probe is read once
// for all the blocks, in order along its columns, where each block on
// column lanes would read it again. Where the blocks start at the same
// distance from a boundary of a vector's bytes (the rows a whole number of
// vectors), the rows up to the first boundary go first, value by value, as
// on column lanes; the rows past the last whole step likewise. Every chain
// starts from +0.0 and adds the rows in increasing order, and each block's
// columns fold into its own best in column order, strictly.
template <class L, int P>
inline void TrialLaneTile(const double* const* blocks, int count, const double* probe, std::int64_t m,
                          std::int32_t c, ScanBest* best) {
    constexpr int kLanes = L::kLanes;
    alignas(64) const double zeros[kLanes] = {};
    const double* column[P];
    for (int p = 0; p < P; ++p) column[p] = probe + static_cast<std::int64_t>(c + p) * m;
    double value[P * kLanes];
    for (double& v : value) v = 0.0;
    const auto addRow = [&](std::int64_t k) {
        for (int b = 0; b < count; ++b) {
            for (int p = 0; p < P; ++p) value[p * kLanes + b] = value[p * kLanes + b] + blocks[b][k] * column[p][k];
        }
    };
    std::int64_t k = 0;
    for (const std::int64_t head = RowsToABoundary<kLanes>(blocks[0], m); k < head; ++k) addRow(k);
    typename L::Vec sum[P];
#pragma GCC unroll 16
    for (int p = 0; p < P; ++p) sum[p] = L::Load(value + p * kLanes);
    const double* stream[kLanes];
    std::int64_t step[kLanes];
    for (int b = 0; b < kLanes; ++b) {
        stream[b] = b < count ? blocks[b] + k : zeros;
        step[b] = b < count ? kLanes : 0;
    }
#pragma GCC unroll 1
    for (; m - k >= kLanes; k += kLanes) {
        typename L::Vec rows[kLanes];
        LoadStreamRows<L>(stream, step, rows);
#pragma GCC unroll 8
        for (int r = 0; r < kLanes; ++r) {
#pragma GCC unroll 16
            for (int p = 0; p < P; ++p) sum[p] = L::Add(sum[p], L::Mul(rows[r], L::Broadcast(column[p][k + r])));
        }
    }
#pragma GCC unroll 16
    for (int p = 0; p < P; ++p) L::Store(value + p * kLanes, sum[p]);
    for (; k < m; ++k) addRow(k);
    for (int b = 0; b < count; ++b) {
        for (int p = 0; p < P; ++p) {
            if (value[p * kLanes + b] > best[b].value) best[b] = ScanBest{value[p * kLanes + b], 1, c + p + 1};
        }
    }
}

// The tile of the most columns at most `width` (at most P) from column c
// that the tile widths kWidths have: every width, or the powers of two. It
// returns the columns it took.
enum class TileWidths { Every, PowersOfTwo };

template <class L, int P, TileWidths kWidths>
inline int TrialLaneTileOf(int width, const double* const* blocks, int count, const double* probe,
                           std::int64_t m, std::int32_t c, ScanBest* best) {
    if constexpr (P > 1) {
        if (width < P) {
            constexpr int kNext = kWidths == TileWidths::Every ? P - 1 : P / 2;
            return TrialLaneTileOf<L, kNext, kWidths>(width, blocks, count, probe, m, c, best);
        }
    }
    TrialLaneTile<L, P>(blocks, count, probe, m, c, best);
    return P;
}

// Tiles of P probe columns from column 0 on, then of the columns left:
// each tile reads the blocks' rows once more, so that with every width a
// probe of fewer than P columns takes one pass over them. The scans of
// most blocks have every width, those on the lanes of half the width (a
// few blocks at the end of a search) the powers of two, in less code.
template <class L, int P, TileWidths kWidths>
void TrialLaneScan(const double* const* blocks, int count, const double* probe, std::int64_t m, std::int32_t n,
                   ScanBest* best) {
    for (std::int32_t c = 0; c < n;) {
        const int width = n - c < P ? n - c : P;
        c += TrialLaneTileOf<L, P, kWidths>(width, blocks, count, probe, m, c, best);
    }
}

// The scans of `count` blocks at once: see ScanFunctions in scan_paths.h.
// On member lanes where the plan says so, on the lanes of half the width for
// as many blocks as the plan puts there; in packed tiles, the blocks
// together when they are as many as the build's packedBlocksPerScan and the
// plan takes that many, and one at a time otherwise.
template <class S>
void ScanBlocksWalk(const ScanPlan& plan, const double* const* blocks, int count, const ProbeBlock& probe,
                    std::int64_t m, std::int32_t n, std::int64_t members, ScanBest* best) {
    using L = typename S::L;
    for (int b = 0; b < count; ++b) best[b] = ScanBest{kStartValue, 1, 1};
    // A plan of this build's tile: member lanes, column lanes and trial
    // lanes only where it has them. On trial lanes a scan of one block goes
    // on column lanes where the tile has them (its lanes then hold columns
    // rather than one trial), and scans of up to the plan's halfLaneBlocks
    // on the lanes of half the width.
    if constexpr (S::kTile.trialLanes && L::kLanes > 1) {
        if (plan.route == ScanRoute::TrialLanes) {
            if constexpr (S::kTile.columnLanes) {
                if (count == 1 && n >= 2) {
                    ColumnLaneScan<L>(blocks[0], probe.probe, m, n, best);
                    return;
                }
            }
            if constexpr (L::kLanes == 8) {
                if (count <= plan.halfLaneBlocks) {
                    TrialLaneScan<typename L::Half, S::kMemberColumns, TileWidths::PowersOfTwo>(blocks, count, probe.probe,
                                                                                            m, n, best);
                    return;
                }
            }
            TrialLaneScan<L, S::kMemberColumns, TileWidths::Every>(blocks, count, probe.probe, m, n, best);
            return;
        }
    }
    if constexpr (S::kTile.columnLanes && L::kLanes > 1) {
        if (plan.route == ScanRoute::ColumnLanes) {
            for (int b = 0; b < count; ++b) ColumnLaneScan<L>(blocks[b], probe.probe, m, n, best + b);
            return;
        }
    }
    if constexpr (S::kMemberLanes > 0) {
        if (plan.route == ScanRoute::MemberLanes) {
            if constexpr (L::kLanes == 8) {
                using H = typename L::Half;
                static_assert(H::kLanes == HalfLanesOf(L::kPath), "the plan's half lanes are the path's");
                if (count <= plan.halfLaneBlocks) {
                    MemberLaneScan<H, S::kMemberColumns>(blocks, count, probe, m, n, members, best);
                    return;
                }
            }
            MemberLaneScan<L, S::kMemberColumns>(blocks, count, probe, m, n, members, best);
            return;
        }
    }
    if constexpr (S::kPackedBlocksPerScan > 1) {
        if (count == S::kPackedBlocksPerScan && plan.blocksPerScan == count) {
            std::int32_t c = 0;
            ScanGroups<S, S::kWide, S::kPackedBlocksPerScan>(plan, blocks, probe, m, n, members, c, best);
            return;
        }
    }
    for (int b = 0; b < count; ++b) {
        std::int32_t c = 0;
        ScanGroups<S, S::kWide, 1>(plan, blocks + b, probe, m, n, members, c, best + b);
    }
}

// The groups in the order of ScanGroups, each at packed[c*m ..].
template <class S, int V>
inline void PackGroups(const double* probe, std::int64_t m, std::int32_t n, std::int32_t& c,
                       double* packed) {
    using L = typename S::L;
    constexpr std::int32_t kWidth = V * L::kLanes;
    // Indexed from the group's start: with m = 0 there is no block (null),
    // and no pointer into it is formed.
    for (; n - c >= kWidth; c += kWidth) {
        PackRows<L, kWidth, false>(probe, m, c, kWidth, 0, m, packed + static_cast<std::int64_t>(c) * m, 0);
    }
    if constexpr (V > 1) {
        PackGroups<S, V / 2>(probe, m, n, c, packed);
    } else if (c < n) {
        PackRows<L, L::kLanes, false>(probe, m, c, n - c, 0, m, packed + static_cast<std::int64_t>(c) * m, 0);
        c = n;
    }
}

// The whole packed probe of the layout above (the plan saw that it fits).
template <class S>
void PackProbeWalk(const double* probe, std::int64_t m, std::int32_t n, double* packed) {
    std::int32_t c = 0;
    PackGroups<S, S::kWide>(probe, m, n, c, packed);
}

template <class L, ScanBuild Build>
constexpr ScanFunctions FunctionsOf() {
    return ScanFunctions{&PackProbeWalk<Walk<L, Build>>, &ScanBlocksWalk<Walk<L, Build>>};
}

// Whether a set of this machine runs `build` on `path`.
constexpr bool BuildRuns(SimdPath path, ScanBuild build) {
    for (const WalkSet set : kWalkSets) {
        if (ScanBuildOf(path, set) == build) return true;
    }
    return false;
}

// The walk of lane set L in each build that a set of this machine runs on
// its path (ScanBuildOf names no other for it).
template <class L>
ScanFunctions FunctionsFor(ScanBuild build) {
    switch (build) {
        case ScanBuild::Zen3:
            if constexpr (BuildRuns(L::kPath, ScanBuild::Zen3)) return FunctionsOf<L, ScanBuild::Zen3>();
            break;
        case ScanBuild::Zen5:
            if constexpr (BuildRuns(L::kPath, ScanBuild::Zen5)) return FunctionsOf<L, ScanBuild::Zen5>();
            break;
        case ScanBuild::Generic: break;
    }
    return FunctionsOf<L, ScanBuild::Generic>();
}

}  // namespace
}  // namespace scan
