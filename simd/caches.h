// What the walks assume of the processors' caches.
#pragma once

#include <cstdint>

// The level-1 data caches of the processors in the record: 64 sets of
// 64-byte lines, so addresses 4 KiB apart share a set. Eight streams that
// share one (the eight lanes of one group of runs 512 values long) still
// run at full speed there.
constexpr int kCacheLineBytes = 64;
constexpr std::int64_t kCacheWayBytes = 4096;
constexpr int kStreamsPerCacheSet = 8;

