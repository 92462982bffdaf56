#include "tornquil/search.h"

#include "tornquil/limits.h"
#include "tornquil/scan_paths.h"
#include "tornquil/scan_settings.h"

namespace {

constexpr std::int32_t kInt32Min = -2147483647 - 1;

// The pair of a path and a set, chosen once per call. A probe of few
// columns runs on the scalar lanes, and a pool of few rows on a narrower
// path, when the set says so (see ScanSettings).
ScanFunctions ForPath(SimdPath path, WalkSet set, std::int64_t m, std::int32_t n) {
    const ScanSettings& settings = ScanSettingsOf(set);
    if (n <= settings.scalarColumns) return ScanFunctionsScalar(set);
    if (m <= settings.shortRows && SimdPathRank(settings.shortRowsPath) < SimdPathRank(path)) {
        path = settings.shortRowsPath;
    }
    switch (path) {
#if defined(ARBUSK_X86_64)
#if !defined(ARBUSK_NO_WIDE_PATHS)
        case SimdPath::Avx512: return ScanFunctionsAvx512(set);
        case SimdPath::Avx2: return ScanFunctionsAvx2(set);
#else
        case SimdPath::Avx512:
        case SimdPath::Avx2:
#endif
        case SimdPath::Sse2: return ScanFunctionsSse2(set);
#else
        case SimdPath::Avx512:
        case SimdPath::Avx2:
        case SimdPath::Sse2: break;
#endif
#if defined(ARBUSK_AARCH64)
        case SimdPath::Neon: return ScanFunctionsNeon(set);
#else
        case SimdPath::Neon:
#endif
        case SimdPath::Scalar: break;
    }
    return ScanFunctionsScalar(set);
}

// The packed probe's room within SearchScratchLength: the whole probe
// rounded up to whole vectors of the widest path, or the set's block.
std::int64_t ProbeBlockLength(std::int32_t poolRows, std::int32_t probeColumns, WalkSet set) {
    if (poolRows <= 0 || probeColumns <= 0) return 0;
    const std::int64_t columns = (static_cast<std::int64_t>(probeColumns) + 7) / 8 * 8;
    const std::int64_t whole = static_cast<std::int64_t>(poolRows) * columns;
    const std::int64_t bound = ScanSettingsOf(set).probeBlockDoubles;
    return whole < bound ? whole : bound;
}

constexpr std::int64_t kAlignDoubles = 8;  // 64 bytes

// A scan takes at most the current trial's block and kDrawsAhead more.
constexpr int kMostBlocksPerScan = kDrawsAhead + 1;
constexpr bool BlocksPerScanFit() {
    for (const ScanSettings& settings : kScanSettings) {
        if (settings.blocksPerScan > kMostBlocksPerScan) return false;
        if (settings.packedBlocksPerScan > kMostBlocksPerScan) return false;
    }
    return true;
}
static_assert(BlocksPerScanFit(), "no set scans more blocks at once than the draws a search peeks");

// The number of members j = 0, 1, ... with j < G (compared as doubles), for
// G > 0: the smallest whole number not below G. Blocks that large cannot lie
// within a pool, so sizes beyond 2^62 need no exact count.
std::int64_t MemberCount(double blockSize) {
    if (!(blockSize < 0x1p62)) return std::int64_t{1} << 62;
    const auto whole = static_cast<std::int64_t>(blockSize);
    return static_cast<double>(whole) < blockSize ? whole + 1 : whole;
}

}  // namespace

std::int32_t TruncateToInt32(double value) {
    return TruncationFitsInt32(value) ? static_cast<std::int32_t>(value) : kInt32Min;
}

std::int64_t SearchScratchLength(std::int32_t poolRows, std::int32_t probeColumns, WalkSet set) {
    const std::int64_t length = ProbeBlockLength(poolRows, probeColumns, set);
    return length > 0 ? length + kAlignDoubles - 1 : 0;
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

    // The probe block starts on a 64-byte boundary, so that a row of a
    // packed group is whole aligned vectors.
    ProbeBlock probe{inputs.probe, nullptr, 0, false};
    const ScanFunctions functions = ForPath(path, set, m, n);
    if (scans) {
        probe.capacity = ProbeBlockLength(inputs.poolRows, n, set);
        if (probe.capacity > 0) {
            const auto address = reinterpret_cast<std::uintptr_t>(scratch);
            const auto skip = static_cast<std::int64_t>((0 - address / sizeof(double)) % kAlignDoubles);
            probe.packed = scratch + skip;
        }
        probe.whole = functions.pack(inputs.probe, m, n, probe.packed, probe.capacity);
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
    const int perScan = scans && inputs.generator.peek != nullptr && inputs.poolColumns > 0
                            ? functions.blocksPerScan(probe, m, members)
                            : 1;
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
            if (count == 1) {
                best = functions.scan(blocks[0], probe, m, n, members);
            } else {
                ScanBest results[kMostBlocksPerScan];
                functions.scanBlocks(blocks, count, probe, m, n, members, results);
                best = results[0];
                for (int b = 1; b < count; ++b) ahead[b - 1] = results[b];
                aheadCount = count - 1;
            }
        }
        if (best.value > threshold || trial == limit) {
            return SearchResult{trial, block, best.member, best.value, best.probeColumn};
        }
    }
}
