#include "tornquil/search.h"

#include "tornquil/limits.h"
#include "tornquil/scan_paths.h"

namespace {

constexpr std::int32_t kInt32Min = -2147483647 - 1;

// One path's packing and block scan, chosen once per call.
struct ScanFunctions {
    void (*pack)(const double* probe, std::int64_t m, std::int32_t n, double* packed);
    ScanBest (*scan)(const double* block, const double* packed, std::int64_t m, std::int32_t n,
                     std::int64_t members);
};

ScanFunctions ForPath(SimdPath path) {
    switch (path) {
#if defined(ARBUSK_SCAN_X86)
        case SimdPath::Avx2:
        case SimdPath::Avx512:
#if !defined(ARBUSK_NO_WIDE_PATHS)
            return ScanFunctions{&PackProbeAvx2, &ScanBlockAvx2};
#endif
        case SimdPath::Sse2: return ScanFunctions{&PackProbeSse2, &ScanBlockSse2};
#else
        case SimdPath::Avx2:
        case SimdPath::Avx512:
        case SimdPath::Sse2: break;
#endif
#if defined(ARBUSK_SCAN_NEON)
        case SimdPath::Neon: return ScanFunctions{&PackProbeNeon, &ScanBlockNeon};
#else
        case SimdPath::Neon:
#endif
        case SimdPath::Scalar: break;
    }
    return ScanFunctions{&PackProbeScalar, &ScanBlockScalar};
}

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

std::int64_t SearchScratchLength(std::int32_t poolRows, std::int32_t probeColumns) {
    if (poolRows <= 0 || probeColumns <= 0) return 0;
    const std::int64_t columns = (static_cast<std::int64_t>(probeColumns) + 3) / 4 * 4;
    return static_cast<std::int64_t>(poolRows) * columns;
}

SearchResult BlockMaxSearch(const SearchInputs& inputs, SimdPath path, double* scratch) {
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

    const ScanFunctions functions = ForPath(path);
    if (scans) functions.pack(inputs.probe, m, n, scratch);

    // The counter only goes up while it is below the limit, so it cannot
    // overflow even for a limit of INT32_MAX. With a single entry (N = 1, a
    // single trial) every draw reads entry 0: no draw can change the result,
    // and the generator, whose state ends with the call, is not called. For
    // a small search that saves the generator's start, which costs more than
    // the search itself.
    for (std::int32_t trial = 1;; ++trial) {
        const std::int32_t draw = entries == 1 ? 0 : inputs.generator.next(inputs.generator.state);
        const std::uint32_t entry = static_cast<std::uint32_t>(draw) % entries;
        const std::int32_t block = TruncateToInt32(inputs.blockNumbers[entry]);

        ScanBest best{kStartValue, 1, 1};
        if (scans) {
            const std::int64_t first = (static_cast<std::int64_t>(block) - 1) * step;
            best = functions.scan(inputs.pool + first * m, scratch, m, n, members);
        }
        if (best.value > threshold || trial == limit) {
            return SearchResult{trial, block, best.member, best.value, best.probeColumn};
        }
    }
}
