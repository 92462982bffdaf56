// What the walks assume of the processors' caches, and the sizes of the
// caches of this processor.
#pragma once

#include <cstdint>

// The level-1 data caches of the processors in the record: 64 sets of
// 64-byte lines, so addresses 4 KiB apart share a set. Eight streams that
// share one (the eight lanes of one group of runs 512 values long) still
// run at full speed there.
constexpr int kCacheLineBytes = 64;
constexpr std::int64_t kCacheWayBytes = 4096;
constexpr int kStreamsPerCacheSet = 8;

// The caches one core reads from, in bytes: its level-1 data cache, its
// level-2 cache and the last level, the highest level the processor reports
// (on AMD processors the level-3 cache of one core complex, on Intel's the
// level-3 cache of the chip; the level-2 cache where there is no third).
// CacheSizesOf (simd/paths.h) reads them from the processor's own report,
// once with the path (ChooseSimdPath).
struct CacheSizes {
    std::int64_t level1Bytes;
    std::int64_t level2Bytes;
    std::int64_t lastLevelBytes;
};

// The sizes of a level that the processor does not report, or reports as
// no cache can be: those of the Zen 5 class processor of the record
// (bench/results/amd-26-2.md), whose walk set is the one that reads them.
constexpr CacheSizes kFallbackCaches{std::int64_t{48} << 10, std::int64_t{1} << 20, std::int64_t{32} << 20};

// The sizes a report of a level may give and be taken, in bytes: outside
// them it is garbled (zero ways or sets read as one of each) or not a cache
// of a processor the walks were measured on. The level-1 data caches of
// x86-64 processors hold 16 to 64 KiB, their level-2 caches 256 KiB to a
// few MiB, their last levels up to a few hundred MiB.
constexpr std::int64_t kLeastLevel1Bytes = std::int64_t{8} << 10;
constexpr std::int64_t kMostLevel1Bytes = std::int64_t{1} << 20;
constexpr std::int64_t kLeastLevel2Bytes = std::int64_t{128} << 10;
constexpr std::int64_t kMostLevel2Bytes = std::int64_t{64} << 20;
constexpr std::int64_t kMostLastLevelBytes = std::int64_t{4} << 30;

// A threshold of the walks as a share of one of these caches: `parts` /
// `of` of its size, counted in doubles. Level None, as in a zeroed record,
// is no threshold (the walks' "never").
enum class CacheLevel : int { None = 0, Level1 = 1, Level2 = 2, Last = 3 };
struct CacheShare {
    CacheLevel level;
    int parts;
    int of;
};

namespace simd {
namespace {

// The size of `share` of the caches, in doubles (0: no threshold).
constexpr std::int64_t DoublesOf(const CacheShare& share, const CacheSizes& caches) {
    std::int64_t bytes = 0;
    switch (share.level) {
        case CacheLevel::None: return 0;
        case CacheLevel::Level1: bytes = caches.level1Bytes; break;
        case CacheLevel::Level2: bytes = caches.level2Bytes; break;
        case CacheLevel::Last: bytes = caches.lastLevelBytes; break;
    }
    return bytes * share.parts / (std::int64_t{share.of} * static_cast<std::int64_t>(sizeof(double)));
}

}  // namespace
}  // namespace simd
