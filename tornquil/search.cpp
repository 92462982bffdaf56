#include "tornquil/search.h"

#include "tornquil/limits.h"
#include "tornquil/scan_paths.h"
#include "tornquil/scan_plan.h"
#include "tornquil/scan_settings.h"

namespace {

constexpr std::int32_t kInt32Min = -2147483647 - 1;

// The pair of the path and the build a plan names. A path this machine has
// no code for is never planned (PlanScan).
ScanFunctions FunctionsOf(const ScanPlan& plan) {
    switch (plan.path) {
#if defined(ARBUSK_X86_64)
#if !defined(ARBUSK_NO_WIDE_PATHS)
        case SimdPath::Avx512: return ScanFunctionsAvx512(plan.build);
        case SimdPath::Avx2: return ScanFunctionsAvx2(plan.build);
#else
        case SimdPath::Avx512:
        case SimdPath::Avx2:
#endif
        case SimdPath::Sse2: return ScanFunctionsSse2(plan.build);
#else
        case SimdPath::Avx512:
        case SimdPath::Avx2:
        case SimdPath::Sse2: break;
#endif
#if defined(ARBUSK_AARCH64)
        case SimdPath::Neon: return ScanFunctionsNeon(plan.build);
#else
        case SimdPath::Neon:
#endif
        case SimdPath::Scalar: break;
    }
    return ScanFunctionsScalar(plan.build);
}

// Whether this build has code for `path`.
bool PathBuilt(SimdPath path) {
    switch (path) {
#if defined(ARBUSK_X86_64)
        case SimdPath::Sse2: return true;
        case SimdPath::Avx2:
        case SimdPath::Avx512:
#if !defined(ARBUSK_NO_WIDE_PATHS)
            return true;
#else
            return false;
#endif
#else
        case SimdPath::Sse2:
        case SimdPath::Avx2:
        case SimdPath::Avx512: return false;
#endif
        case SimdPath::Neon:
#if defined(ARBUSK_AARCH64)
            return true;
#else
            return false;
#endif
        case SimdPath::Scalar: break;
    }
    return true;
}

// The packed probe's room within SearchScratchLength: the whole probe
// rounded up to whole vectors of the widest path, or the probe block.
std::int64_t ProbeBlockLength(std::int64_t poolRows, std::int32_t probeColumns) {
    if (poolRows <= 0 || probeColumns <= 0) return 0;
    const std::int64_t columns = (static_cast<std::int64_t>(probeColumns) + 7) / 8 * 8;
    const std::int64_t whole = poolRows * columns;
    return whole < kProbeBlockDoubles ? whole : kProbeBlockDoubles;
}

constexpr std::int64_t kAlignDoubles = 8;  // 64 bytes

// A scan takes at most the current trial's block and kDrawsAhead more.
constexpr int kMostBlocksPerScan = kDrawsAhead + 1;
constexpr bool BlocksPerScanFit() {
    if (kMemberLaneBlocksPerScan > kMostBlocksPerScan) return false;
    for (const WalkSet set : kWalkSets) {
        if (ScanSettingsOf(set).packedBlocksPerScan > kMostBlocksPerScan) return false;
    }
    return true;
}
static_assert(BlocksPerScanFit(), "no set scans more blocks at once than the draws a search peeks");

// Whether the walk of `path` reads two tiles (and packed blocks per scan)
// alike: the check that each set's build (ScanBuildOf) compiles the set's
// own settings.
constexpr bool SameWalk(SimdPath path, const ScanSettings& a, const ScanSettings& b) {
    const ScanTile x = ScanTileOf(path, a);
    const ScanTile y = ScanTileOf(path, b);
    return x.sumVectors == y.sumVectors && x.memberLanes == y.memberLanes && x.memberColumns == y.memberColumns &&
           x.packAheadBytes == y.packAheadBytes && x.columnLanes == y.columnLanes && x.trialLanes == y.trialLanes &&
           a.packedBlocksPerScan == b.packedBlocksPerScan;
}
constexpr bool BuildsCompileTheirSets() {
    for (const SimdPath path : kSimdPaths) {
        for (const WalkSet set : kWalkSets) {
            const WalkSet built = SetOfBuild(ScanBuildOf(path, set));
            if (!SameWalk(path, ScanSettingsOf(set), ScanSettingsOf(built))) return false;
        }
    }
    return true;
}
static_assert(BuildsCompileTheirSets(), "a set's build compiles the set's own tiles");

// The number of members j = 0, 1, ... with j < G (compared as doubles), for
// G > 0: the smallest whole number not below G. Blocks that large cannot lie
// within a pool, so sizes beyond 2^62 need no exact count.
std::int64_t MemberCount(double blockSize) {
    if (!(blockSize < 0x1p62)) return std::int64_t{1} << 62;
    const auto whole = static_cast<std::int64_t>(blockSize);
    return static_cast<double>(whole) < blockSize ? whole + 1 : whole;
}

// A block of one member goes on trial lanes where the tile of `path`'s
// build has them and its rows do not fit the probe block transposed for a
// full scan of member lanes, one member in each of the path's lanes (the
// probe, of at least a vector of columns in the packed layout, is then not
// packed whole either). Decided before the scalar lanes take a probe of few
// columns: there the lanes hold trials, not columns.
bool OnTrialLanes(SimdPath path, WalkSet set, std::int64_t m, std::int64_t members) {
    if (members != 1 || !PathBuilt(path) || !BuildTileOf(path, ScanBuildOf(path, set)).trialLanes) return false;
    return m > kProbeBlockDoubles / ScanLanesOf(path);
}

}  // namespace

std::int32_t TruncateToInt32(double value) {
    return TruncationFitsInt32(value) ? static_cast<std::int32_t>(value) : kInt32Min;
}

std::int64_t SearchScratchLength(std::int32_t poolRows, std::int32_t probeColumns, WalkSet set) {
    // One probe block for every set.
    static_cast<void>(set);
    const std::int64_t length = ProbeBlockLength(poolRows, probeColumns);
    return length > 0 ? length + kAlignDoubles - 1 : 0;
}

ScanPlan PlanScan(SimdPath path, WalkSet set, std::int64_t m, std::int32_t n, std::int64_t members) {
    ScanPlan plan{};
    // The path: few probe columns on the scalar lanes, few pool rows on the
    // short-rows path where it is narrower than the one chosen; a path this
    // build has no code for (the wide paths of a build without them, a path
    // of another machine) on SSE2 or the scalar lanes.
    plan.path = path;
    // (Where the blocks go on trial lanes, the path stays.)
    const bool onTrialLanes = OnTrialLanes(path, set, m, members);
    if (n <= ScalarColumnsOf(set) && !onTrialLanes) {
        plan.path = SimdPath::Scalar;
    } else if (m <= ShortRowsOf(set) && SimdPathRank(kShortRowsPath) < SimdPathRank(path)) {
        plan.path = kShortRowsPath;
    }
    if (!PathBuilt(plan.path)) plan.path = PathBuilt(SimdPath::Sse2) ? SimdPath::Sse2 : SimdPath::Scalar;
    plan.build = ScanBuildOf(plan.path, set);
    const ScanTile tile = BuildTileOf(plan.path, plan.build);
    const std::int64_t lanes = ScanLanesOf(plan.path);
    const std::int64_t half = HalfLanesOf(plan.path);
    const std::int64_t capacity = ProbeBlockLength(m, n);
    // The member lanes that k members take: those of half the width where
    // they fit them.
    auto laneWidth = [lanes, half](std::int64_t k) { return half > 0 && k <= half ? half : lanes; };

    // The probe, its columns rounded up to whole vectors, packed whole.
    const std::int64_t columns = (static_cast<std::int64_t>(n) + lanes - 1) / lanes * lanes;
    plan.probeWhole = m * columns <= capacity;
    plan.route = ScanRoute::PackedTiles;
    plan.blocksPerScan = 1;
    if (onTrialLanes) {
        plan.route = ScanRoute::TrialLanes;
        plan.blocksPerScan = static_cast<int>(lanes < kMemberLaneBlocksPerScan ? lanes : kMemberLaneBlocksPerScan);
        plan.halfLaneBlocks = static_cast<int>(half);
    } else if (!plan.probeWhole && members >= 1 && members <= tile.memberLanes && m <= capacity / laneWidth(members)) {
        plan.route = ScanRoute::MemberLanes;
        // As many blocks as fill the lanes, when their rows fit the block
        // transposed.
        if (members <= tile.memberLanes / 2) {
            const std::int64_t fit = tile.memberLanes / members;
            const int count = static_cast<int>(fit < kMemberLaneBlocksPerScan ? fit : kMemberLaneBlocksPerScan);
            if (m <= capacity / laneWidth(count * members)) plan.blocksPerScan = count;
        }
        const std::int64_t onHalf = half / members;
        plan.halfLaneBlocks = static_cast<int>(onHalf < plan.blocksPerScan ? onHalf : plan.blocksPerScan);
    } else if (!plan.probeWhole && members == 1 && n >= 2 && tile.columnLanes) {
        plan.route = ScanRoute::ColumnLanes;
    } else if (plan.probeWhole && members >= 1 && m <= kChunkRows) {
        plan.blocksPerScan = PackedBlocksOf(plan.build);
    }
    // Packed anew, a group takes a probe panel of rows with no more members
    // than a panel, else as many rows as the block holds.
    for (int kind = 0; kind < kGroupKinds; ++kind) {
        const std::int64_t width = (kGroupVectors >> kind) * lanes;
        const std::int64_t fitRows =
            members <= kPanelMembers ? kProbePanelRows : capacity / width / kChunkRows * kChunkRows;
        plan.panelRows[kind] = plan.probeWhole || m <= fitRows ? m : fitRows;
    }
    plan.packAheadBytes = tile.packAheadBytes;
    return plan;
}

SearchResult BlockMaxSearch(const SearchInputs& inputs, SimdPath path, WalkSet set, double* scratch) {
    const std::int32_t limit = TruncateToInt32(inputs.trialLimit);
    if (limit < 1) return SearchResult{limit, 0, 1, kStartValue, 1};

    const std::int32_t step = TruncateToInt32(inputs.blockSize);
    const std::int64_t m = inputs.poolRows;
    const std::int32_t n = inputs.probeColumns;
    // Member 0 exists exactly when 0 < G; no probe columns, no scan.
    const bool scans = n >= 1 && inputs.blockSize > 0.0;
    const std::int64_t members = scans ? MemberCount(inputs.blockSize) : 0;
    const double threshold = inputs.targetLevel - 1.0;
    const std::uint32_t entries = static_cast<std::uint32_t>(limit);

    // The route of every scan of the call, planned once. The probe block
    // starts on a 64-byte boundary, so that a row of a packed group is whole
    // aligned vectors.
    ProbeBlock probe{inputs.probe, nullptr};
    ScanPlan plan{};
    ScanFunctions functions{};
    if (scans) {
        plan = PlanScan(path, set, m, n, members);
        functions = FunctionsOf(plan);
        if (ProbeBlockLength(m, n) > 0) {
            const auto address = reinterpret_cast<std::uintptr_t>(scratch);
            const auto skip = static_cast<std::int64_t>((0 - address / sizeof(double)) % kAlignDoubles);
            probe.packed = scratch + skip;
        }
        if (plan.probeWhole) functions.pack(inputs.probe, m, n, probe.packed);
    }

    // The counter only goes up while it is below the limit, so it cannot
    // overflow even for a limit of INT32_MAX. With a single entry (N = 1, a
    // single trial) every draw reads entry 0: no draw can change the result,
    // and the generator, whose state ends with the call, is not called. For
    // a small search that saves the generator's start, which costs more than
    // the search itself.
    //
    // Where one scan takes several blocks, the blocks of the trials after
    // this one (as far as N) are peeked and scanned with it, those within the
    // pool only; their results wait in `ahead` for the trials whose draws
    // turn out to be the ones peeked.
    const int perScan =
        scans && inputs.generator.peek != nullptr && inputs.poolColumns > 0 ? plan.blocksPerScan : 1;
    std::int32_t aheadDraws[kDrawsAhead];
    ScanBest ahead[kDrawsAhead];
    int aheadCount = 0;
    int aheadUsed = 0;
    // The block a draw names, and the block's first pool column.
    auto blockOf = [&inputs, entries](std::int32_t draw) {
        return TruncateToInt32(inputs.blockNumbers[static_cast<std::uint32_t>(draw) % entries]);
    };
    auto firstColumn = [step](std::int32_t block) { return (static_cast<std::int64_t>(block) - 1) * step; };
    for (std::int32_t trial = 1;; ++trial) {
        const std::int32_t draw = entries == 1 ? 0 : inputs.generator.next(inputs.generator.state);
        const std::int32_t block = blockOf(draw);

        ScanBest best{kStartValue, 1, 1};
        if (scans && aheadUsed < aheadCount && draw == aheadDraws[aheadUsed]) {
            best = ahead[aheadUsed++];
        } else if (scans) {
            aheadCount = aheadUsed = 0;
            const double* blocks[kMostBlocksPerScan] = {inputs.pool + firstColumn(block) * m};
            int count = 1;
            // A block peeked lies within the pool, or the scan stops before
            // it. first (the block and the step each of 32 bits) and the
            // pool's column count are far from the limits of 64 bits, but
            // members may be near 2^62: the check subtracts rather than adds.
            for (; count < perScan && count <= limit - trial; ++count) {
                const std::int32_t later = inputs.generator.peek(inputs.generator.state, count - 1);
                const std::int64_t first = firstColumn(blockOf(later));
                if (first < 0 || members > inputs.poolColumns - first) break;
                aheadDraws[count - 1] = later;
                blocks[count] = inputs.pool + first * m;
            }
            ScanBest results[kMostBlocksPerScan];
            functions.scan(plan, blocks, count, probe, m, n, members, results);
            best = results[0];
            for (int b = 1; b < count; ++b) ahead[b - 1] = results[b];
            aheadCount = count - 1;
        }
        if (best.value > threshold || trial == limit) {
            return SearchResult{trial, block, best.member, best.value, best.probeColumn};
        }
    }
}
