#include "host/fpu_control.h"

#if defined(_WIN32)
#include <float.h>
#endif

namespace fpu {

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))

unsigned int Control87(unsigned int value, unsigned int mask) {
    return _control87(value, mask);
}

#elif defined(_WIN32)

unsigned int Control87(unsigned int value, unsigned int mask) {
    return _control87(value, mask & ~kPrecisionMask);
}

#elif defined(__i386__) || defined(__x86_64__)

namespace {

// The hardware field is bits 8-9 of the x87 control word:
// 00 = 24-bit, 01 = reserved, 10 = 53-bit, 11 = 64-bit. Each of the four
// has its own value in the _MCW_PC field, the reserved one the value 0x30000
// that _control87 leaves unused, so reading and writing back is exact.
constexpr unsigned short kHardwareField = 0x0300;

unsigned int FromHardware(unsigned short word) {
    switch (word & kHardwareField) {
        case 0x0000: return kPrecision24;
        case 0x0100: return kPrecisionMask;
        case 0x0200: return kPrecision53;
        default: return kPrecision64;
    }
}

unsigned short ToHardware(unsigned int precision) {
    switch (precision & kPrecisionMask) {
        case kPrecision24: return 0x0000;
        case kPrecisionMask: return 0x0100;
        case kPrecision53: return 0x0200;
        default: return 0x0300;
    }
}

}  // namespace

unsigned int Control87(unsigned int value, unsigned int mask) {
    unsigned short word = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    if ((mask & kPrecisionMask) != 0) {
        const unsigned int current = FromHardware(word);
        const unsigned int wanted = (current & ~mask) | (value & mask);
        word = static_cast<unsigned short>((word & ~kHardwareField) | ToHardware(wanted));
        __asm__ __volatile__("fldcw %0" : : "m"(word));
    }
    return FromHardware(word);
}

#else

unsigned int Control87(unsigned int, unsigned int) { return kPrecision64; }

#endif

}  // namespace fpu
