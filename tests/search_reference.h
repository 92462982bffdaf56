// The plain walk of the block maximum search: one trial after another, one
// (probe column, member) pair at a time in scan order, each dot product one
// row at a time. It reads like the definition of the result and is the peer
// that BlockMaxSearch is held against, bit for bit, in tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "tornquil/search.h"

inline SearchResult ReferenceBlockMaxSearch(const SearchInputs& in) {
    const std::int32_t n = TruncateToInt32(in.trialLimit);
    SearchResult result{n, 0, 1, -2147483648.0, 1};
    if (n < 1) return result;
    const std::int32_t g = TruncateToInt32(in.blockSize);
    const std::int64_t m = in.poolRows;

    std::int32_t trial = 1;
    for (;;) {
        double best = -2147483648.0;
        std::int32_t member = 1;
        std::int32_t probeColumn = 1;
        const std::int32_t r = in.generator.next(in.generator.state);
        const std::int32_t d = TruncateToInt32(in.blockNumbers[r % n]);
        for (std::int32_t c = 0; c < in.probeColumns; ++c) {
            for (std::int64_t j = 0; static_cast<double>(j) < in.blockSize;
                 ++j) {
                const std::int64_t p =
                    (static_cast<std::int64_t>(d) - 1) * g + j;
                double s = 0.0;
                for (std::int64_t k = 0; k < m; ++k) {
                    s = s + in.pool[p * m + k] * in.probe[c * m + k];
                }
                if (s > best) {
                    best = s;
                    member = static_cast<std::int32_t>(j + 1);
                    probeColumn = c + 1;
                }
            }
        }
        result = SearchResult{trial, d, member, best, probeColumn};
        if (best > in.targetLevel - 1.0) return result;
        if (trial == n) return result;
        ++trial;
    }
}

// The draws BlockMaxSearch takes where the reference walk takes `reference`:
// the same, except that a trial limit of 1 takes none (its one trial reads
// entry 0 whatever the draw).
inline std::size_t DrawsOfSearch(double trialLimit, std::size_t reference) {
    return TruncateToInt32(trialLimit) == 1 ? 0 : reference;
}

// The draws the plug-in takes, from the standard library's own mt19937 (the
// plug-in's lazy generator is held to it): each output shifted right by one.
inline std::int32_t DrawFromStandardEngine(void* engine) {
    return static_cast<std::int32_t>((*static_cast<std::mt19937*>(engine))() >> 1);
}
