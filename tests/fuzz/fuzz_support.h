// What the fuzz targets share: a reader that turns the fuzzer's bytes into
// counts and values, the special doubles, and the check that stops a run at
// the first wrong result (so that the fuzzer keeps the input that shows it).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bits.h"

namespace fuzz {

// Reads the fuzzer's bytes in order. Past their end it goes on with bytes
// from a fixed generator seeded by the input's length, so that a short input
// still fills a large array with varied values and the same input always
// decodes the same way.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size), state_(size * 2 + 1) {}

    std::uint8_t Byte() {
        if (next_ < size_) return data_[next_++];
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint8_t>(state_ >> 56);
    }

    std::uint64_t Word() {
        std::uint64_t word = 0;
        for (int i = 0; i < 8; ++i) word |= std::uint64_t{Byte()} << (8 * i);
        return word;
    }

    // One of `count` choices.
    std::size_t Pick(std::size_t count) { return Byte() % count; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
    std::uint64_t state_;
};

// Zeros of both signs, infinities, NaNs of both signs (quiet and
// signalling, with payloads), values whose squares overflow or underflow,
// subnormals, and values at the edges of the 32-bit range.
constexpr std::uint64_t kSpecialBits[] = {
    0x0000000000000000ull,  // +0
    0x8000000000000000ull,  // -0
    0x7FF0000000000000ull,  // +Inf
    0xFFF0000000000000ull,  // -Inf
    0x7FF8000000000000ull,  // quiet NaN
    0xFFF8000000000000ull,  // quiet NaN, sign set
    0x7FF4000000000001ull,  // signalling NaN
    0xFFF4000000000123ull,  // signalling NaN, sign set, payload
    0x7FF80000DEADBEEFull,  // quiet NaN with a payload
    0xFFF8000000BADBADull,  // quiet NaN, sign set, payload
    0x7FEFFFFFFFFFFFFFull,  // largest finite
    0xFFEFFFFFFFFFFFFFull,  // most negative finite
    0x5FE0000000000000ull,  // 2^511: square 2^1022, sums overflow
    0x5FF0000000000000ull,  // 2^512: square overflows
    0x2000000000000000ull,  // 2^-511: square near the normal limit
    0x1FF0000000000000ull,  // 2^-512: square subnormal
    0x0010000000000000ull,  // smallest normal
    0x0000000000000001ull,  // smallest subnormal
    0x800FFFFFFFFFFFFFull,  // largest subnormal, negative
    0x3FF8000000000000ull,  // 1.5
    0xC004000000000000ull,  // -2.5
    0x4341C37937E08000ull,  // 1e16
    0xC341C37937E08000ull,  // -1e16
    0x41DFFFFFFFC00000ull,  // 2^31 - 1
    0xC1E0000000000000ull,  // -2^31
    0x41E0000000000000ull,  // 2^31
    0xC1E0000000200000ull,  // -2^31 - 1
    0x41E65A0BC0000000ull,  // 3e9
    0x3FFFFF972474538Full,  // 1.9999
    0x3FE0000000000000ull,  // 0.5
    0x7E37E43C8800759Cull,  // 1e300
    0x3D719799812DEA11ull,  // 1e-12
};
constexpr std::size_t kSpecialCount = sizeof kSpecialBits / sizeof kSpecialBits[0];

// A small whole number from -8 to 8.
inline double SmallWhole(Bytes& in) { return static_cast<double>(static_cast<int>(in.Pick(17)) - 8); }

// A double: mostly small whole numbers (whose sums are exact and tie often),
// often a special value, sometimes any bit pattern at all.
inline double Value(Bytes& in) {
    const std::uint8_t selector = in.Byte();
    if (selector < 144) return static_cast<double>(static_cast<int>(selector % 17) - 8);
    if (selector < 224) return FromBits(kSpecialBits[(selector - 144) % kSpecialCount]);
    return FromBits(in.Word());
}

// Made-up extents none of which is 0 and whose product is 2^62 or more get
// a leading 0: no host counts that many elements in a machine word.
inline void KeepCountWithinHost(std::vector<std::int64_t>& extents) {
    double product = 1.0;
    for (std::int64_t extent : extents) product *= static_cast<double>(extent);
    if (!extents.empty() && product >= 0x1p62) extents[0] = 0;
}

inline std::string Hex(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(BitsOf(value)));
    return text;
}

// Stops the run when `holds` is false, with the text that `message` (a
// callable, only called then) returns.
template <typename Message>
void Check(bool holds, const Message& message) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", std::string(message()).c_str());
    std::abort();
}

}  // namespace fuzz
