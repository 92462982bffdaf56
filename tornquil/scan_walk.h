// The walk of the block scan, written once on a lane set L and instantiated
// per vector-unit path (search_scalar.cpp, search_sse2.cpp, search_avx2.cpp).
//
// L offers the operations of the lane sets in simd/ (Vec, kLanes, Zero,
// Broadcast, Load, Store, Add, Mul) and two for the choice of the best:
// Greater(a, b), a lane-wise mask of a > b (false where either is NaN), and
// Select(mask, a, b), lane-wise a where the mask is set and b elsewhere; and
// Held(v), which gives v unchanged but makes the compiler keep it in a
// register, so that a probe vector is loaded once per row rather than once
// per multiplication that uses it.
//
// Layout. The probe columns go in groups, each group of W = V * kLanes
// columns for a V of Wide, Wide/2, ..., 1 vectors: as many groups of the
// widest kind as fit, then at most one of each narrower kind, then, when
// kLanes > 1 and fewer than kLanes columns are left, one group of one vector
// whose lanes past the last column hold zeros. The group that starts at probe
// column c sits at packed[c*m ..], row by row: row k holds the W values of its
// columns at packed[c*m + k*W ..]. So a row of a group is one to Wide
// vector loads, and the whole packed probe takes m * n doubles rounded up to
// whole vectors (SearchScratchLength in search.h covers every path).
//
// Tiles. A group is scanned in tiles of T members x W columns, T * V = Chains
// vectors of sums in registers. Members go T at a time, then T/2, ..., 1 at a
// time for the rest. Rows go in chunks, so that the group's rows of a chunk
// are read from the level-1 cache by every tile (see ScanGroup).
//
// Numerics. Every lane of a sum vector is one dot product (one member, one
// probe column). It starts from +0.0 and adds the products of rows 0, 1, ...,
// m-1 one at a time in that order: each product and each sum is one IEEE
// double operation, so each chain has the bits of the plain one-row-at-a-time
// sum. One row is one step: a row of a tile is already Chains independent
// additions, enough to fill the adders, and a longer step only tempts the
// compiler to load several rows ahead and spill the sums.
// Padding lanes compute something of no use, and are never compared.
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

#include "tornquil/scan_paths.h"

namespace scan {
namespace {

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
#pragma GCC unroll 8
    for (int i = 0; i < T; ++i) {
        const typename L::Vec pool = L::Broadcast(x[i][k]);
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) sum[i][v] = L::Add(sum[i][v], L::Mul(pool, probe[v]));
    }
}

// Where a tile stands in the rows: the chunk of `rows` rows from row k0, and
// whether it is the first and the last chunk.
struct Chunk {
    std::int64_t k0;
    std::int64_t rows;
    bool first;
    bool last;
};

// Members j .. j+T-1 of the block at `block` against the group at `group`
// (W = V * kLanes columns), over one chunk of rows. The sums start from +0.0
// in the first chunk and otherwise from `partial` (T * V vectors), where the
// chunk before left them; after the last chunk they are folded into the
// group's runs in member order, after any other chunk stored to `partial`.
template <class L, int T, int V>
inline void ScanTile(const double* block, const double* group, std::int64_t m, std::int64_t j,
                     const Chunk& chunk, double* partial, Runs<L, V>& runs) {
    constexpr std::int64_t kWidth = V * L::kLanes;
    typename L::Vec sum[T][V];
    const double* x[T];
#pragma GCC unroll 8
    for (int i = 0; i < T; ++i) {
        x[i] = block + (j + i) * m + chunk.k0;
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            sum[i][v] = chunk.first ? L::Zero() : L::Load(partial + (i * V + v) * L::kLanes);
        }
    }
    const double* y = group + chunk.k0 * kWidth;
    // One row per step (see the top of this file).
#pragma GCC unroll 1
    for (std::int64_t k = 0; k < chunk.rows; ++k, y += kWidth) AddRow<L, T, V>(x, k, y, sum);

    if (!chunk.last) {
#pragma GCC unroll 8
        for (int i = 0; i < T; ++i) {
#pragma GCC unroll 8
            for (int v = 0; v < V; ++v) L::Store(partial + (i * V + v) * L::kLanes, sum[i][v]);
        }
        return;
    }
#pragma GCC unroll 8
    for (int i = 0; i < T; ++i) {
        const typename L::Vec member = L::Broadcast(static_cast<double>(j + i + 1));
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
inline void ScanMembers(const double* block, const double* group, std::int64_t m,
                        std::int64_t start, std::int64_t end, std::int64_t& j,
                        const Chunk& chunk, double* panel, Runs<L, V>& runs) {
    constexpr std::int64_t kWidth = V * L::kLanes;
    for (; end - j >= T; j += T) {
        ScanTile<L, T, V>(block, group, m, j, chunk, panel + (j - start) * kWidth, runs);
    }
    if constexpr (T > 1) {
        ScanMembers<L, T / 2, V>(block, group, m, start, end, j, chunk, panel, runs);
    }
}

// Rows per chunk and members per panel (a multiple of every tile's member count). The group's
// rows of one chunk (16 columns x 128 rows, 16 KiB, on AVX2) stay in the
// level-1 cache while every tile of a panel passes over them; the panel's
// partial sums between chunks take at most 32 x 16 doubles.
constexpr std::int64_t kChunkRows = 128;
constexpr std::int64_t kPanelMembers = 32;

// The group of V vectors at probe column c, all members, folded into `best`;
// only its columns below n count. Members go in panels, each panel chunk by
// chunk over the rows, and within a chunk tile by tile in member order. A
// sum left in `panel` between chunks is stored and reloaded exactly, so each
// chain still adds its rows one at a time in increasing order.
template <class L, int V, int Chains>
inline void ScanGroup(const double* block, const double* packed, std::int64_t m,
                      std::int32_t n, std::int64_t members, std::int32_t c, ScanBest& best) {
    constexpr int kWidth = V * L::kLanes;
    Runs<L, V> runs;
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
        runs.value[v] = L::Broadcast(kStartValue);
        runs.member[v] = L::Broadcast(1.0);
    }
    const double* group = packed + static_cast<std::int64_t>(c) * m;
    double panel[kPanelMembers * kWidth];
    for (std::int64_t start = 0; start < members; start += kPanelMembers) {
        const std::int64_t end = members - start < kPanelMembers ? members : start + kPanelMembers;
        for (std::int64_t k0 = 0;; k0 += kChunkRows) {
            const bool last = m - k0 <= kChunkRows;
            const Chunk chunk{k0, last ? m - k0 : kChunkRows, k0 == 0, last};
            std::int64_t j = start;
            ScanMembers<L, Chains / V, V>(block, group, m, start, end, j, chunk, panel, runs);
            if (last) break;
        }
    }

    double value[kWidth];
    double member[kWidth];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
        L::Store(value + v * L::kLanes, runs.value[v]);
        L::Store(member + v * L::kLanes, runs.member[v]);
    }
    const std::int32_t count = n - c < kWidth ? n - c : kWidth;
    for (std::int32_t w = 0; w < count; ++w) {
        if (value[w] > best.value) {
            best = ScanBest{value[w], static_cast<std::int32_t>(member[w]), c + w + 1};
        }
    }
}

// Groups of V vectors from probe column c on while whole ones fit, then the
// narrower kinds and the padded last group.
template <class L, int V, int Chains>
inline void ScanGroups(const double* block, const double* packed, std::int64_t m,
                       std::int32_t n, std::int64_t members, std::int32_t& c, ScanBest& best) {
    constexpr std::int32_t kWidth = V * L::kLanes;
    for (; n - c >= kWidth; c += kWidth) {
        ScanGroup<L, V, Chains>(block, packed, m, n, members, c, best);
    }
    if constexpr (V > 1) {
        ScanGroups<L, V / 2, Chains>(block, packed, m, n, members, c, best);
    } else if (c < n) {
        ScanGroup<L, 1, Chains>(block, packed, m, n, members, c, best);
        c = n;
    }
}

// The scan of one block: see ScanBlock* in scan_paths.h. Wide is the widest
// group in vectors, a power of two; Chains the sum vectors of a tile, a
// multiple of Wide.
template <class L, int Wide, int Chains>
ScanBest ScanBlockWalk(const double* block, const double* packed, std::int64_t m, std::int32_t n,
                       std::int64_t members) {
    static_assert(Chains % Wide == 0, "a tile is whole vectors of members");
    ScanBest best{kStartValue, 1, 1};
    std::int32_t c = 0;
    ScanGroups<L, Wide, Chains>(block, packed, m, n, members, c, best);
    return best;
}

// One group of `width` columns from probe column c, `count` of them real.
template <int Width>
inline void PackGroup(const double* probe, std::int64_t m, std::int32_t c, std::int32_t count,
                      double* packed) {
    // Indexed from the group's start: with m = 0 there is no buffer (null),
    // and no pointer into it is formed.
    double* group = packed + static_cast<std::int64_t>(c) * m;
    for (std::int32_t w = 0; w < Width; ++w) {
        if (w < count) {
            const double* column = probe + static_cast<std::int64_t>(c + w) * m;
            for (std::int64_t k = 0; k < m; ++k) group[k * Width + w] = column[k];
        } else {
            for (std::int64_t k = 0; k < m; ++k) group[k * Width + w] = 0.0;
        }
    }
}

// The groups in the order of ScanGroups.
template <int Lanes, int V>
inline void PackGroups(const double* probe, std::int64_t m, std::int32_t n, std::int32_t& c,
                       double* packed) {
    constexpr std::int32_t kWidth = V * Lanes;
    for (; n - c >= kWidth; c += kWidth) PackGroup<kWidth>(probe, m, c, kWidth, packed);
    if constexpr (V > 1) {
        PackGroups<Lanes, V / 2>(probe, m, n, c, packed);
    } else if (c < n) {
        PackGroup<Lanes>(probe, m, c, n - c, packed);
        c = n;
    }
}

// The packed probe of the layout above, for lane sets of `Lanes` doubles and
// groups of up to Wide vectors.
template <int Lanes, int Wide>
void PackProbeWalk(const double* probe, std::int64_t m, std::int32_t n, double* packed) {
    std::int32_t c = 0;
    PackGroups<Lanes, Wide>(probe, m, n, c, packed);
}

}  // namespace
}  // namespace scan
