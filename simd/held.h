// Pointers the compiler takes as they stand, knowing nothing of how they
// were formed.
#pragma once

namespace simd {
namespace {

inline const double* HeldPointer(const double* p) {
#if defined(__GNUC__)
    __asm__("" : "+r"(p));
#endif
    return p;
}

// The start of a group of rows, `step` apart, in a loop that reads kRows
// rows in all in each step. The compiler would advance each row's address
// as a pointer of its own: with more than eight rows (two groups of eight
// lanes), more pointers than there are registers, spilled and reloaded in
// every step (AVX-512, 64 x 64: 9 % slower). There the start is held, so
// that it is one register and each row an offset from it; with eight rows or
// fewer the rows' own pointers are faster (AVX2, two groups of four: 7 %).
template <int kRows>
const double* StartOfRows(const double* p) {
    if constexpr (kRows > 8) {
        return HeldPointer(p);
    } else {
        return p;
    }
}

}  // namespace
}  // namespace simd
