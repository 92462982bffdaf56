// Reading and setting the x87 precision-control field, in the terms of the
// Windows runtime's `_control87`: the field is selected by the mask 0x30000
// (_MCW_PC) and takes the values 0 (_PC_64), 0x10000 (_PC_53) and 0x20000
// (_PC_24).
#pragma once

namespace fpu {

constexpr unsigned int kPrecisionMask = 0x30000u;  // _MCW_PC
constexpr unsigned int kPrecision64 = 0x00000u;    // _PC_64
constexpr unsigned int kPrecision53 = 0x10000u;    // _PC_53
constexpr unsigned int kPrecision24 = 0x20000u;    // _PC_24

// Sets the bits of `mask` in the control word to those of `value` and returns
// the control word as it is afterwards; a mask of 0 only reads. A word read
// here and handed back with kPrecisionMask puts the field back as it was.
//
// - 32-bit x86 Windows: the runtime's `_control87`, where the x87 runs the
//   arithmetic.
// - Other Windows (x64): the arithmetic runs in SSE2, which has no precision
//   field, and the runtime refuses a mask that holds one (an invalid-parameter
//   error, which by default ends the process). The precision bits are taken
//   out of the mask before `_control87` sees it, so the field is never
//   changed and stays as it was.
// - Elsewhere on x86: the x87 control word itself. Only the precision field
//   is kept in the result (the other bits are 0); the hardware value 01,
//   which the x87 reserves, reads as 0x30000, so that every value found is
//   put back exactly.
// - Without an x87 the field reads as 64-bit precision and setting it does
//   nothing.
unsigned int Control87(unsigned int value, unsigned int mask);

}  // namespace fpu
