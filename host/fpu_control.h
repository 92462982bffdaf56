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
// the control word as it is afterwards; a mask of 0 only reads. On Windows
// this is the runtime's `_control87`. Elsewhere only the precision-control
// field is kept (the other bits of the result are 0), and on a processor
// without x87 the field reads as 64-bit precision and setting it does nothing.
unsigned int Control87(unsigned int value, unsigned int mask);

}  // namespace fpu
