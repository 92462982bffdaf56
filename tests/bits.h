// Exact comparison of doubles by their bit patterns.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Bits tell -0 from +0 and let equal NaNs match, which == on doubles cannot do.
inline std::uint64_t BitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The inverse of BitsOf: 0x3FF8000000000000 gives 1.5.
inline double FromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline std::vector<std::uint64_t> BitsOf(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits;
    bits.reserve(values.size());
    for (double value : values) bits.push_back(BitsOf(value));
    return bits;
}
