// The vector-unit paths that the kernels of both plug-ins are built for, and
// which of them the processor (and the operating system, for the wide
// registers) supports.
//
// Every kernel's walk is written once and instantiated per path; all paths
// give the same bits. A plug-in picks its path once and keeps it in a plain
// module variable (no static initialiser, no lock): see ChooseSimdPath.
//
// The choice is a pure function of the words the processor reports (CpuWords:
// CPUID leaves 0, 1 and 7 and the XCR0 register on x86-64), so that it can be
// tested on made-up words; the live check only reads them. So are the sizes
// of the caches (CacheSizesOf), from the cache leaves among those words.
#pragma once

#include <cstdint>

#include "simd/caches.h"

// The one test of which machine a build is for: the x86 paths (SSE2, AVX2,
// AVX-512) and the processor check through CPUID exist only on x86-64, NEON
// only on 64-bit ARM.
#if defined(__x86_64__) || defined(_M_X64)
#define ARBUSK_X86_64 1
#elif defined(__aarch64__) || defined(_M_ARM64)
#define ARBUSK_AARCH64 1
#endif

enum class SimdPath : int {
    Scalar = 0,  // one double at a time: any processor
    Sse2 = 1,    // two lanes: every x86-64 processor
    Avx2 = 2,    // four lanes, AVX2 without FMA
    Avx512 = 3,  // eight lanes, AVX-512 F/DQ/VL/BW without FMA
    Neon = 4,    // two lanes: every 64-bit ARM processor
};

constexpr SimdPath kSimdPaths[] = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512,
                                   SimdPath::Neon};

// "scalar", "sse2", "avx2", "avx512" or "neon".
const char* SimdPathName(SimdPath path);

// How wide a path is, for the cap that a build puts on the path it may run:
// 0 scalar; 1 SSE2 and NEON (two lanes); 2 AVX2; 3 AVX-512.
int SimdPathRank(SimdPath path);

// One subleaf of a cache leaf (CPUID leaf 4, or 0x8000001D on AMD and Hygon
// processors; both lay it out alike): EAX holds the type (bits 0-4: 0 no
// more caches, 1 data, 2 instructions, 3 unified) and the level (bits 5-7),
// EBX the ways, the physical line partitions and the line size, each less
// one (bits 22-31, 12-21 and 0-11), ECX the number of sets less one.
struct CacheWords {
    std::uint32_t eax;
    std::uint32_t ebx;
    std::uint32_t ecx;
};

// The subleaves of the cache leaf that are read: at most this many, up to
// the first of type 0 (processors report four or five caches).
constexpr int kCacheSubleaves = 8;

// What the processor reports. On x86-64: the highest basic CPUID leaf and
// the vendor string (leaf 0), leaf 1's EAX (family and model), ECX and EDX,
// leaf 7's EBX (subleaf 0; zero when the highest leaf is below 7) and XCR0
// (zero when leaf 1 reports no OSXSAVE, as XGETBV may then not be run); the
// highest extended leaf (0x80000000) and 0x80000001's ECX (zero where that
// leaf does not exist); and the subleaves of the cache leaf that
// CacheLeafOf names for these words, up to the first of type 0 (all zero
// where it names none). Elsewhere every word is zero and `aarch64` says
// whether this is a 64-bit ARM processor, on which NEON is architectural.
struct CpuWords {
    std::uint32_t maxLeaf;
    char vendor[13];  // the twelve characters of leaf 0 (EBX, EDX, ECX), then 0
    std::uint32_t leaf1Eax;
    std::uint32_t leaf1Ecx;
    std::uint32_t leaf1Edx;
    std::uint32_t leaf7Ebx;
    std::uint64_t xcr0;
    std::uint32_t maxExtendedLeaf;
    std::uint32_t extendedLeaf1Ecx;
    CacheWords caches[kCacheSubleaves];
    bool aarch64;
};

// The bits the choice reads, by name, for tests and for anyone checking it.
namespace cpu_bits {
constexpr std::uint32_t kSse2 = 1u << 26;      // leaf 1 EDX
constexpr std::uint32_t kOsxsave = 1u << 27;   // leaf 1 ECX: XGETBV may run
constexpr std::uint32_t kAvx = 1u << 28;       // leaf 1 ECX
constexpr std::uint32_t kAvx2 = 1u << 5;       // leaf 7 EBX
constexpr std::uint32_t kAvx512F = 1u << 16;   // leaf 7 EBX
constexpr std::uint32_t kAvx512Dq = 1u << 17;  // leaf 7 EBX
constexpr std::uint32_t kAvx512Bw = 1u << 30;  // leaf 7 EBX
constexpr std::uint32_t kAvx512Vl = 1u << 31;  // leaf 7 EBX
// XCR0: the register states the operating system saves and restores.
constexpr std::uint64_t kXmmState = 1u << 1;
constexpr std::uint64_t kYmmState = 1u << 2;
constexpr std::uint64_t kOpmaskState = 1u << 5;
constexpr std::uint64_t kZmmHighState = 1u << 6;   // upper halves of ZMM0-15
constexpr std::uint64_t kHighZmmState = 1u << 7;   // ZMM16-31
// 0x80000001 ECX (AMD and Hygon): leaf 0x8000001D describes the caches.
constexpr std::uint32_t kTopologyExtensions = 1u << 22;
}  // namespace cpu_bits

// The leaves that describe the caches.
constexpr std::uint32_t kIntelCacheLeaf = 4;
constexpr std::uint32_t kAmdCacheLeaf = 0x8000001D;

// The words of this processor and operating system.
CpuWords ReadCpuWords();

// Whether a processor that reports `words` can run the path.
bool SimdPathSupportedBy(const CpuWords& words, SimdPath path);

// The path a build capped at `pinned` runs on a processor that reports
// `words`: the widest supported path whose rank is not above pinned's.
SimdPath ChooseSimdPathFor(const CpuWords& words, SimdPath pinned);

// Vendor, family and model as leaf 1 gives them (the extended fields folded
// in as the vendors define it), for the walk settings of the core; on 64-bit
// ARM the vendor Arm, family and model 0.
enum class CpuVendor : int { Other = 0, Intel = 1, Amd = 2, Arm = 3 };
struct ProcessorId {
    CpuVendor vendor;
    std::uint32_t family;
    std::uint32_t model;
};
ProcessorId ProcessorOf(const CpuWords& words);

// The leaf whose subleaves describe the caches of a processor that reports
// `words`: on AMD and Hygon processors 0x8000001D, where the extended leaves
// reach it and 0x80000001 reports the topology extensions; on any other x86
// processor leaf 4, where the basic leaves reach it; else none (0).
std::uint32_t CacheLeafOf(const CpuWords& words);

// The caches of a processor that reports `words`, from the subleaves of its
// cache leaf: the data or unified caches of level 1 and 2, and the last
// level, the highest level above 1 of those (instruction caches do not
// count). Each size is ways x partitions x line size x sets. A level that
// is not reported, or whose size lies outside the bounds of simd/caches.h,
// takes kFallbackCaches' size, and so does every level of a processor whose
// words name no cache leaf. On 64-bit ARM the sizes are only in the
// operating system's report (the registers that describe the caches cannot
// be read outside the kernel, and the one that can gives line sizes only),
// which takes a file or a system call, and the plug-ins make neither: there
// every size is the fallback.
CacheSizes CacheSizesOf(const CpuWords& words);

// SimdPathSupportedBy for this processor. Asks the processor
// each time; cheap enough once per load, not meant for inner loops.
bool SimdPathSupported(SimdPath path);

// The widest supported path.
SimdPath BestSimdPath();

// The widest path this build of a plug-in may run: ARBUSK_SIMD_PATH (Scalar,
// Sse2, Avx2 or Avx512) when the build defines it, else Avx512, that is no
// cap (on 64-bit ARM, NEON).
#if !defined(ARBUSK_SIMD_PATH)
#define ARBUSK_SIMD_PATH Avx512
#endif
constexpr SimdPath kPinnedSimdPath = SimdPath::ARBUSK_SIMD_PATH;
// ARBUSK_NO_WIDE_PATHS: a build without the wide-register files (build_plugins
// where the assembler cannot take them; the CMake build never sets it). Its
// kernel tables name no wide path, so its gateways must be capped at SSE2.
#if defined(ARBUSK_NO_WIDE_PATHS)
static_assert(kPinnedSimdPath == SimdPath::Scalar || kPinnedSimdPath == SimdPath::Sse2,
              "a build without the wide-register files needs ARBUSK_SIMD_PATH=Sse2 or Scalar");
#endif
