// A hint to the memory system: bring the cache line `bytes` past p into the
// caches ahead of its loads. A prefetch never faults and changes no value, so
// the address may lie past the end of the array; it is formed as an integer,
// never as a pointer past the array.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/caches.h"

#if defined(_MSC_VER)
#include <xmmintrin.h>
#endif

namespace simd {
namespace {

inline void PrefetchAhead(const double* p, std::ptrdiff_t bytes) {
    const auto address = reinterpret_cast<std::uintptr_t>(p) + static_cast<std::uintptr_t>(bytes);
#if defined(_MSC_VER)
    _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0);
#else
    __builtin_prefetch(reinterpret_cast<const void*>(address), 0, 3);
#endif
}

// PrefetchAhead for each cache line's worth of `count` doubles from p.
inline void PrefetchSpanAhead(const double* p, std::ptrdiff_t count, std::ptrdiff_t bytes) {
    const auto span = count * static_cast<std::ptrdiff_t>(sizeof(double));
    for (std::ptrdiff_t b = 0; b < span; b += kCacheLineBytes) PrefetchAhead(p, bytes + b);
}

// ... for kSlots doubles, a count the loop unrolls over.
template <int kSlots>
void PrefetchLinesAhead(const double* p, std::ptrdiff_t bytes) {
    PrefetchSpanAhead(p, kSlots, bytes);
}

}  // namespace
}  // namespace simd
