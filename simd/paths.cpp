#include "simd/paths.h"

#include <cstring>

#if defined(ARBUSK_X86_64) && defined(_MSC_VER)
#include <intrin.h>
#elif defined(ARBUSK_X86_64)
#include <cpuid.h>
#endif

namespace {

#if defined(ARBUSK_X86_64)
struct Registers {
    std::uint32_t eax, ebx, ecx, edx;
};

// CPUID leaf `leaf`, subleaf `subleaf`; the caller asks only for leaves up
// to the highest one.
Registers Cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
#if defined(_MSC_VER)
    int info[4];
    __cpuidex(info, static_cast<int>(leaf), static_cast<int>(subleaf));
    return Registers{static_cast<std::uint32_t>(info[0]), static_cast<std::uint32_t>(info[1]),
                     static_cast<std::uint32_t>(info[2]), static_cast<std::uint32_t>(info[3])};
#else
    Registers r{0, 0, 0, 0};
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
#endif
}

// Extended control register 0; only where leaf 1 reports OSXSAVE.
std::uint64_t Xcr0() {
#if defined(_MSC_VER)
    return _xgetbv(0);
#else
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t>(high) << 32) | low;
#endif
}
#endif

bool All(std::uint64_t word, std::uint64_t bits) { return (word & bits) == bits; }

// The fields of a cache leaf's subleaf (CacheWords).
constexpr std::uint32_t kNoMoreCaches = 0;
constexpr std::uint32_t kDataCache = 1;
constexpr std::uint32_t kUnifiedCache = 3;
std::uint32_t CacheTypeOf(const CacheWords& c) { return c.eax & 0x1F; }
int CacheLevelOf(const CacheWords& c) { return static_cast<int>((c.eax >> 5) & 0x7); }

// Ways x partitions x line size x sets, in bytes; 0 for a size beyond
// kMostLastLevelBytes (whose product might not fit 64 bits).
std::int64_t CacheBytesOf(const CacheWords& c) {
    const std::uint64_t ways = ((c.ebx >> 22) & 0x3FF) + 1;
    const std::uint64_t partitions = ((c.ebx >> 12) & 0x3FF) + 1;
    const std::uint64_t lineBytes = (c.ebx & 0xFFF) + 1;
    const std::uint64_t sets = std::uint64_t{c.ecx} + 1;
    constexpr auto kMost = static_cast<std::uint64_t>(kMostLastLevelBytes);
    const std::uint64_t setBytes = ways * partitions * lineBytes;  // at most 2^32
    if (setBytes > kMost || sets > kMost / setBytes) return 0;
    return static_cast<std::int64_t>(setBytes * sets);
}

// Whether a size is one a cache of `level` can have (simd/caches.h); the
// levels from 3 up are last levels.
bool PlausibleCache(int level, std::int64_t bytes) {
    switch (level) {
        case 1: return bytes >= kLeastLevel1Bytes && bytes <= kMostLevel1Bytes;
        case 2: return bytes >= kLeastLevel2Bytes && bytes <= kMostLevel2Bytes;
        default: return bytes >= kLeastLevel2Bytes && bytes <= kMostLastLevelBytes;
    }
}

// The operating system saves the state of the registers: XMM and YMM for
// AVX2, and also the opmask registers and all of ZMM for AVX-512. XCR0 is
// only read where OSXSAVE says XGETBV may run; otherwise it is 0.
bool SavesYmm(const CpuWords& w) {
    return All(w.leaf1Ecx, cpu_bits::kOsxsave) && All(w.xcr0, cpu_bits::kXmmState | cpu_bits::kYmmState);
}
bool SavesZmm(const CpuWords& w) {
    return SavesYmm(w) &&
           All(w.xcr0, cpu_bits::kOpmaskState | cpu_bits::kZmmHighState | cpu_bits::kHighZmmState);
}

// Leaf 7 exists only up to the highest leaf; above it a processor repeats
// another leaf's words, so they are not read.
std::uint32_t Leaf7Ebx(const CpuWords& w) { return w.maxLeaf >= 7 ? w.leaf7Ebx : 0; }

bool HasSse2(const CpuWords& w) { return w.maxLeaf >= 1 && All(w.leaf1Edx, cpu_bits::kSse2); }
bool HasAvx2(const CpuWords& w) {
    return HasSse2(w) && All(w.leaf1Ecx, cpu_bits::kAvx) && SavesYmm(w) && All(Leaf7Ebx(w), cpu_bits::kAvx2);
}
bool HasAvx512(const CpuWords& w) {
    constexpr std::uint32_t kFeatures =
        cpu_bits::kAvx512F | cpu_bits::kAvx512Dq | cpu_bits::kAvx512Bw | cpu_bits::kAvx512Vl;
    return HasAvx2(w) && SavesZmm(w) && All(Leaf7Ebx(w), kFeatures);
}

// The paths this build has kernels for: the x86 ones only on x86-64, NEON
// only on 64-bit ARM.
constexpr bool kBuiltX86 =
#if defined(ARBUSK_X86_64)
    true;
#else
    false;
#endif
constexpr bool kBuiltNeon =
#if defined(ARBUSK_AARCH64)
    true;
#else
    false;
#endif

}  // namespace

const char* SimdPathName(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: return "scalar";
        case SimdPath::Sse2: return "sse2";
        case SimdPath::Avx2: return "avx2";
        case SimdPath::Avx512: return "avx512";
        case SimdPath::Neon: return "neon";
    }
    return "unknown";
}

int SimdPathRank(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: return 0;
        case SimdPath::Sse2:
        case SimdPath::Neon: return 1;
        case SimdPath::Avx2: return 2;
        case SimdPath::Avx512: return 3;
    }
    return 0;
}

CpuWords ReadCpuWords() {
    CpuWords w{};
#if defined(ARBUSK_X86_64)
    const Registers leaf0 = Cpuid(0, 0);
    w.maxLeaf = leaf0.eax;
    std::memcpy(w.vendor, &leaf0.ebx, 4);
    std::memcpy(w.vendor + 4, &leaf0.edx, 4);
    std::memcpy(w.vendor + 8, &leaf0.ecx, 4);
    if (w.maxLeaf >= 1) {
        const Registers leaf1 = Cpuid(1, 0);
        w.leaf1Eax = leaf1.eax;
        w.leaf1Ecx = leaf1.ecx;
        w.leaf1Edx = leaf1.edx;
        if ((w.leaf1Ecx & cpu_bits::kOsxsave) != 0) w.xcr0 = Xcr0();
    }
    if (w.maxLeaf >= 7) w.leaf7Ebx = Cpuid(7, 0).ebx;
    // Every x86-64 processor has the extended leaves up to 0x80000001 at
    // least.
    w.maxExtendedLeaf = Cpuid(0x80000000u, 0).eax;
    if (w.maxExtendedLeaf >= 0x80000001u) w.extendedLeaf1Ecx = Cpuid(0x80000001u, 0).ecx;
    const std::uint32_t cacheLeaf = CacheLeafOf(w);
    if (cacheLeaf != 0) {
        for (int i = 0; i < kCacheSubleaves; ++i) {
            const Registers r = Cpuid(cacheLeaf, static_cast<std::uint32_t>(i));
            w.caches[i] = CacheWords{r.eax, r.ebx, r.ecx};
            if (CacheTypeOf(w.caches[i]) == kNoMoreCaches) break;
        }
    }
#endif
#if defined(ARBUSK_AARCH64)
    w.aarch64 = true;
#endif
    return w;
}

bool SimdPathSupportedBy(const CpuWords& w, SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: return true;
        case SimdPath::Sse2: return kBuiltX86 && HasSse2(w);
        case SimdPath::Avx2: return kBuiltX86 && HasAvx2(w);
        case SimdPath::Avx512: return kBuiltX86 && HasAvx512(w);
        case SimdPath::Neon: return kBuiltNeon && w.aarch64;
    }
    return false;
}

SimdPath ChooseSimdPathFor(const CpuWords& words, SimdPath pinned) {
    // Widest first; of two paths of one rank a processor has at most one.
    constexpr SimdPath kWidestFirst[] = {SimdPath::Avx512, SimdPath::Avx2, SimdPath::Sse2, SimdPath::Neon};
    for (const SimdPath path : kWidestFirst) {
        if (SimdPathRank(path) <= SimdPathRank(pinned) && SimdPathSupportedBy(words, path)) return path;
    }
    return SimdPath::Scalar;
}

ProcessorId ProcessorOf(const CpuWords& w) {
    ProcessorId id{CpuVendor::Other, 0, 0};
    if (w.aarch64) {
        id.vendor = CpuVendor::Arm;
        return id;
    }
    if (std::strcmp(w.vendor, "GenuineIntel") == 0) id.vendor = CpuVendor::Intel;
    if (std::strcmp(w.vendor, "AuthenticAMD") == 0) id.vendor = CpuVendor::Amd;
    if (w.maxLeaf < 1) return id;
    const std::uint32_t family = (w.leaf1Eax >> 8) & 0xF;
    const std::uint32_t model = (w.leaf1Eax >> 4) & 0xF;
    const std::uint32_t extendedFamily = (w.leaf1Eax >> 20) & 0xFF;
    const std::uint32_t extendedModel = (w.leaf1Eax >> 16) & 0xF;
    // The extended family counts only with family 15; the extended model
    // with families 6 and 15.
    id.family = family == 0xF ? family + extendedFamily : family;
    id.model = family == 0x6 || family == 0xF ? (extendedModel << 4) + model : model;
    return id;
}

std::uint32_t CacheLeafOf(const CpuWords& w) {
    if (w.aarch64) return 0;
    if (std::strcmp(w.vendor, "AuthenticAMD") == 0 || std::strcmp(w.vendor, "HygonGenuine") == 0) {
        // Their leaf 4 is reserved (all zero).
        const bool described =
            w.maxExtendedLeaf >= kAmdCacheLeaf && All(w.extendedLeaf1Ecx, cpu_bits::kTopologyExtensions);
        return described ? kAmdCacheLeaf : 0;
    }
    return w.maxLeaf >= kIntelCacheLeaf ? kIntelCacheLeaf : 0;
}

CacheSizes CacheSizesOf(const CpuWords& w) {
    CacheSizes sizes = kFallbackCaches;
    if (CacheLeafOf(w) == 0) return sizes;
    // The first report of each level counts, and a garbled one leaves the
    // level its fallback.
    bool seen[8] = {};
    int lastLevel = 1;
    for (const CacheWords& c : w.caches) {
        const std::uint32_t type = CacheTypeOf(c);
        if (type == kNoMoreCaches) break;
        const int level = CacheLevelOf(c);
        if ((type != kDataCache && type != kUnifiedCache) || level == 0 || seen[level]) continue;
        seen[level] = true;
        const std::int64_t bytes = CacheBytesOf(c);
        const bool plausible = PlausibleCache(level, bytes);
        if (level == 1 && plausible) sizes.level1Bytes = bytes;
        if (level == 2 && plausible) sizes.level2Bytes = bytes;
        if (level > lastLevel) {
            lastLevel = level;
            sizes.lastLevelBytes = plausible ? bytes : kFallbackCaches.lastLevelBytes;
        }
    }
    return sizes;
}

bool SimdPathSupported(SimdPath path) { return SimdPathSupportedBy(ReadCpuWords(), path); }

SimdPath BestSimdPath() { return ChooseSimdPathFor(ReadCpuWords(), SimdPath::Avx512); }
