// The search plug-in's generator: the Mersenne Twister mt19937 (twister.h),
// whose sequence the C++ standard fixes, seeded once per call; each draw is
// its output shifted right by one bit, a nonnegative 31-bit value. The same
// seed therefore selects the same blocks on every host and platform.
#pragma once

#include <cmath>
#include <cstdint>

#include "tornquil/twister.h"

// The seed for a clock reading in whole seconds and a seed factor: the
// truncation toward zero of seconds x factor (one double multiplication),
// reduced to its low 32 bits in two's complement; 0 when the product is NaN
// or its truncation does not fit a 64-bit signed integer.
inline std::uint32_t SeedFromClock(std::int64_t seconds, double factor) {
    const double product = static_cast<double>(seconds) * factor;
    if (!(product >= -0x1p63 && product < 0x1p63)) return 0;
    const auto whole = static_cast<std::int64_t>(product);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole));
}

// One draw from a Twister passed as the draw source's state.
inline std::int32_t DrawFromTwister(void* twister) {
    return static_cast<std::int32_t>(NextFromTwister(*static_cast<Twister*>(twister)) >> 1);
}

// The draw `ahead` draws after the next one, without taking any
// (DrawSource::peek; ahead below 227).
inline std::int32_t PeekDrawFromTwister(void* twister, int ahead) {
    return static_cast<std::int32_t>(PeekTwister(*static_cast<Twister*>(twister), ahead) >> 1);
}
