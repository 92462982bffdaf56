#include "simd/paths.h"

#if defined(_MSC_VER)
#include <intrin.h>
#elif defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(_MSC_VER) || defined(__i386__) || defined(__x86_64__)
#define ARBUSK_X86 1

struct Registers {
    unsigned int eax, ebx, ecx, edx;
};

// CPUID leaf `leaf`, subleaf `subleaf`; zeros for a leaf beyond the highest.
Registers Cpuid(unsigned int leaf, unsigned int subleaf) {
    Registers r{0, 0, 0, 0};
#if defined(_MSC_VER)
    int info[4];
    __cpuid(info, 0);
    if (static_cast<unsigned int>(info[0]) < leaf) return r;
    __cpuidex(info, static_cast<int>(leaf), static_cast<int>(subleaf));
    r = Registers{static_cast<unsigned int>(info[0]), static_cast<unsigned int>(info[1]),
                  static_cast<unsigned int>(info[2]), static_cast<unsigned int>(info[3])};
#else
    if (static_cast<unsigned int>(__get_cpuid_max(0, nullptr)) < leaf) return r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
    return r;
}

// Extended control register 0: which register states the operating system
// saves and restores across context switches.
unsigned long long Xcr0() {
#if defined(_MSC_VER)
    return _xgetbv(0);
#else
    unsigned int low = 0;
    unsigned int high = 0;
    __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<unsigned long long>(high) << 32) | low;
#endif
}

bool HasSse2() { return (Cpuid(1, 0).edx & (1u << 26)) != 0; }

bool HasAvx2() {
    const Registers basic = Cpuid(1, 0);
    const bool osxsave = (basic.ecx & (1u << 27)) != 0;
    const bool avx = (basic.ecx & (1u << 28)) != 0;
    // XGETBV exists only where OSXSAVE is set; the XMM (bit 1) and YMM
    // (bit 2) states must both be enabled by the operating system.
    if (!osxsave || !avx || (Xcr0() & 0x6) != 0x6) return false;
    return (Cpuid(7, 0).ebx & (1u << 5)) != 0;
}
#endif

}  // namespace

const char* SimdPathName(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: return "scalar";
        case SimdPath::Sse2: return "sse2";
        case SimdPath::Avx2: return "avx2";
    }
    return "unknown";
}

bool SimdPathSupported(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: return true;
#if defined(ARBUSK_X86)
        case SimdPath::Sse2: return HasSse2();
        case SimdPath::Avx2: return HasSse2() && HasAvx2();
#else
        case SimdPath::Sse2:
        case SimdPath::Avx2: return false;
#endif
    }
    return false;
}

SimdPath BestSimdPath() {
    if (SimdPathSupported(SimdPath::Avx2)) return SimdPath::Avx2;
    if (SimdPathSupported(SimdPath::Sse2)) return SimdPath::Sse2;
    return SimdPath::Scalar;
}

SimdPath ChooseSimdPath(SimdChoice* chosen, SimdPath pinned) {
    if (!chosen->known) {
        SimdPath path = pinned;
        while (path != SimdPath::Scalar && !SimdPathSupported(path)) {
            path = static_cast<SimdPath>(static_cast<int>(path) - 1);
        }
        chosen->path = path;
        chosen->known = true;
    }
    return chosen->path;
}
