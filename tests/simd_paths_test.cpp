// The processor check: the choice of path as a function of made-up CPUID and
// XCR0 words, each feature bit and each operating-system state bit on and off,
// and the live choice against the compiler's own report of this machine; the
// sizes of the caches as a function of made-up cache leaves.
#include "simd/paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "simd/settings.h"

namespace {

using namespace cpu_bits;

constexpr std::uint32_t kAvx512All = kAvx512F | kAvx512Dq | kAvx512Bw | kAvx512Vl;
constexpr std::uint64_t kZmmStates = kXmmState | kYmmState | kOpmaskState | kZmmHighState | kHighZmmState;

// An x86-64 processor with everything the widest path needs; each case below
// takes one thing away. Leaf 1's EAX is family 26, model 2 (Zen 5 class).
CpuWords FullWords() {
    CpuWords w{};
    w.maxLeaf = 0x10;
    std::memcpy(w.vendor, "AuthenticAMD", 13);
    w.leaf1Eax = 0x00B00F21;
    w.leaf1Ecx = kOsxsave | kAvx;
    w.leaf1Edx = kSse2;
    w.leaf7Ebx = kAvx2 | kAvx512All;
    w.xcr0 = kZmmStates;
    return w;
}

struct WordsCase {
    const char* what;
    void (*change)(CpuWords&);
    SimdPath widest;  // on an x86-64 build
};

const WordsCase kWordsCases[] = {
    {"everything", [](CpuWords&) {}, SimdPath::Avx512},
    {"no AVX512F", [](CpuWords& w) { w.leaf7Ebx &= ~kAvx512F; }, SimdPath::Avx2},
    {"no AVX512DQ", [](CpuWords& w) { w.leaf7Ebx &= ~kAvx512Dq; }, SimdPath::Avx2},
    {"no AVX512BW", [](CpuWords& w) { w.leaf7Ebx &= ~kAvx512Bw; }, SimdPath::Avx2},
    {"no AVX512VL", [](CpuWords& w) { w.leaf7Ebx &= ~kAvx512Vl; }, SimdPath::Avx2},
    {"opmask state not saved", [](CpuWords& w) { w.xcr0 &= ~kOpmaskState; }, SimdPath::Avx2},
    {"upper ZMM halves not saved", [](CpuWords& w) { w.xcr0 &= ~kZmmHighState; }, SimdPath::Avx2},
    {"ZMM16-31 not saved", [](CpuWords& w) { w.xcr0 &= ~kHighZmmState; }, SimdPath::Avx2},
    {"no AVX2", [](CpuWords& w) { w.leaf7Ebx &= ~kAvx2; }, SimdPath::Sse2},
    {"no AVX", [](CpuWords& w) { w.leaf1Ecx &= ~kAvx; }, SimdPath::Sse2},
    {"YMM state not saved", [](CpuWords& w) { w.xcr0 &= ~kYmmState; }, SimdPath::Sse2},
    {"XMM state not saved", [](CpuWords& w) { w.xcr0 &= ~kXmmState; }, SimdPath::Sse2},
    // Without OSXSAVE, XGETBV may not run: whatever XCR0 would say, no wide
    // register state is known to be saved.
    {"no OSXSAVE", [](CpuWords& w) { w.leaf1Ecx &= ~kOsxsave; }, SimdPath::Sse2},
    // Above the highest leaf a processor answers with another leaf's words:
    // leaf 7 is not read.
    {"highest leaf 7", [](CpuWords& w) { w.maxLeaf = 7; }, SimdPath::Avx512},
    {"highest leaf 6", [](CpuWords& w) { w.maxLeaf = 6; }, SimdPath::Sse2},
    {"highest leaf 1", [](CpuWords& w) { w.maxLeaf = 1; }, SimdPath::Sse2},
    {"no SSE2", [](CpuWords& w) { w.leaf1Edx &= ~kSse2; }, SimdPath::Scalar},
    {"highest leaf 0", [](CpuWords& w) { w.maxLeaf = 0; }, SimdPath::Scalar},
    {"no words at all", [](CpuWords& w) { w = CpuWords{}; }, SimdPath::Scalar},
};

constexpr bool kX86Build =
#if defined(ARBUSK_X86_64)
    true;
#else
    false;
#endif

TEST(ProcessorCheck, WidestPathFollowsEveryFeatureAndStateBit) {
    for (const WordsCase& c : kWordsCases) {
        SCOPED_TRACE(c.what);
        CpuWords w = FullWords();
        c.change(w);
        const SimdPath expected = kX86Build ? c.widest : SimdPath::Scalar;
        EXPECT_EQ(SimdPathName(ChooseSimdPathFor(w, SimdPath::Avx512)), std::string(SimdPathName(expected)));
        // Each path is supported exactly up to the widest one, NEON never on
        // these words.
        for (const SimdPath path : kSimdPaths) {
            const bool expectSupported = path != SimdPath::Neon && SimdPathRank(path) <= SimdPathRank(expected);
            EXPECT_EQ(SimdPathSupportedBy(w, path), expectSupported) << SimdPathName(path);
        }
    }
}

TEST(ProcessorCheck, TheBuildsCapIsTheWidestPathItRuns) {
    const CpuWords w = FullWords();
    const SimdPath widest = kX86Build ? SimdPath::Avx512 : SimdPath::Scalar;
    const struct {
        SimdPath pinned;
        SimdPath runs;
    } cases[] = {
        {SimdPath::Avx512, widest},
        {SimdPath::Avx2, kX86Build ? SimdPath::Avx2 : SimdPath::Scalar},
        {SimdPath::Sse2, kX86Build ? SimdPath::Sse2 : SimdPath::Scalar},
        {SimdPath::Scalar, SimdPath::Scalar},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SimdPathName(ChooseSimdPathFor(w, c.pinned)), std::string(SimdPathName(c.runs)))
            << "pinned " << SimdPathName(c.pinned);
    }
    // A cap above what the processor has gives the widest it has.
    CpuWords avx2Only = w;
    avx2Only.leaf7Ebx &= ~kAvx512F;
    EXPECT_EQ(ChooseSimdPathFor(avx2Only, SimdPath::Avx512), kX86Build ? SimdPath::Avx2 : SimdPath::Scalar);
}

TEST(ProcessorCheck, NeonOnlyOnSixtyFourBitArm) {
    CpuWords arm{};
    arm.aarch64 = true;
    const bool armBuild =
#if defined(ARBUSK_AARCH64)
        true;
#else
        false;
#endif
    EXPECT_EQ(SimdPathSupportedBy(arm, SimdPath::Neon), armBuild);
    EXPECT_FALSE(SimdPathSupportedBy(arm, SimdPath::Sse2));
    EXPECT_EQ(ChooseSimdPathFor(arm, SimdPath::Avx512), armBuild ? SimdPath::Neon : SimdPath::Scalar);
    // NEON counts as two lanes: a build capped at SSE2 (two lanes) runs it,
    // one capped at scalar does not.
    EXPECT_EQ(ChooseSimdPathFor(arm, SimdPath::Sse2), armBuild ? SimdPath::Neon : SimdPath::Scalar);
    EXPECT_EQ(ChooseSimdPathFor(arm, SimdPath::Scalar), SimdPath::Scalar);
}

// Each row: the vendor and leaf 1's EAX, what they are read as, and the set
// that a processor with every feature of the widest path gets with it (the
// path itself does not depend on them). Only AMD's families 25 and 26 have
// sets of their own; every other vendor, and every other family, gets the
// generic set.
TEST(ProcessorCheck, VendorFamilyAndModel) {
    const struct {
        const char* vendor;
        std::uint32_t eax;
        CpuVendor expectedVendor;
        std::uint32_t family;
        std::uint32_t model;
        WalkSet set;
    } cases[] = {
        {"AuthenticAMD", 0x00B00F21, CpuVendor::Amd, 26, 2, WalkSet::Zen5},   // Zen 5 class
        {"AuthenticAMD", 0x00A00F11, CpuVendor::Amd, 25, 1, WalkSet::Zen3},   // Zen 3 class
        {"AuthenticAMD", 0x00A60F12, CpuVendor::Amd, 25, 0x61, WalkSet::Zen3},
        {"AuthenticAMD", 0x00800F82, CpuVendor::Amd, 23, 0x08, WalkSet::Generic},  // Zen 2
        {"GenuineIntel", 0x00050654, CpuVendor::Intel, 6, 0x55, WalkSet::Generic},
        {"GenuineIntel", 0x00000F41, CpuVendor::Intel, 15, 4, WalkSet::Generic},
        // Families 25 and 26 of other vendors are not AMD's cores.
        {"GenuineIntel", 0x00A00F11, CpuVendor::Intel, 25, 1, WalkSet::Generic},
        {"GenuineIntel", 0x00B00F21, CpuVendor::Intel, 26, 2, WalkSet::Generic},
        {"HygonGenuine", 0x00A00F11, CpuVendor::Other, 25, 1, WalkSet::Generic},
        {"HygonGenuine", 0x00B00F21, CpuVendor::Other, 26, 2, WalkSet::Generic},
        // Hygon's family 24 is built on AMD's Zen cores, but no set names it.
        {"HygonGenuine", 0x00900F01, CpuVendor::Other, 24, 0, WalkSet::Generic},
        // Family below 15: the extended family does not count.
        {"AuthenticAMD", 0x00A00611, CpuVendor::Amd, 6, 1, WalkSet::Generic},
        // Extended families of 0x10 and more, all eight bits of them: 15 +
        // 0x1A is 41 and 15 + 0x1B is 42 (read as four bits, 25 and 26).
        {"AuthenticAMD", 0x01A00F11, CpuVendor::Amd, 41, 1, WalkSet::Generic},
        {"AuthenticAMD", 0x01B00F21, CpuVendor::Amd, 42, 2, WalkSet::Generic},
        {"AuthenticAMD", 0x01000F00, CpuVendor::Amd, 31, 0, WalkSet::Generic},
        {"AuthenticAMD", 0x0FF00F00, CpuVendor::Amd, 270, 0, WalkSet::Generic},
    };
    for (const auto& c : cases) {
        CpuWords w = FullWords();
        std::memcpy(w.vendor, c.vendor, 13);
        w.leaf1Eax = c.eax;
        const ProcessorId id = ProcessorOf(w);
        SCOPED_TRACE(std::string(c.vendor) + " " + std::to_string(c.eax));
        EXPECT_EQ(id.vendor, c.expectedVendor);
        EXPECT_EQ(id.family, c.family);
        EXPECT_EQ(id.model, c.model);
        const SimdPath path = ChooseSimdPathFor(w, SimdPath::Avx512);
        EXPECT_EQ(path, kX86Build ? SimdPath::Avx512 : SimdPath::Scalar);
        EXPECT_EQ(WalkSetFor(id, path), c.set);
        // A build capped below the widest path runs the same set.
        EXPECT_EQ(WalkSetFor(id, ChooseSimdPathFor(w, SimdPath::Sse2)), c.set);
    }
    EXPECT_EQ(WalkSetFor(ProcessorOf(CpuWords{}), SimdPath::Neon), WalkSet::Neon);
}

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * 1024;

// A subleaf of a cache leaf: type (1 data, 2 instructions, 3 unified) and
// level, ways, line partitions, line size and sets; `otherBits` are EAX's
// fields above the level (self-initialising, threads and cores sharing the
// cache), which the sizes do not read.
CacheWords Cache(std::uint32_t type, std::uint32_t level, std::uint32_t ways, std::uint32_t partitions,
                 std::uint32_t lineBytes, std::uint32_t sets, std::uint32_t otherBits = 0) {
    return CacheWords{type | level << 5 | otherBits, (ways - 1) << 22 | (partitions - 1) << 12 | (lineBytes - 1),
                      sets - 1};
}
constexpr std::uint32_t kData = 1;
constexpr std::uint32_t kInstructions = 2;
constexpr std::uint32_t kUnified = 3;

// FullWords with another vendor, extended leaves up to 0x80000028 with the
// topology extensions, and these subleaves of the cache leaf.
CpuWords WithCaches(const char* vendor, std::initializer_list<CacheWords> caches) {
    CpuWords w = FullWords();
    std::memcpy(w.vendor, vendor, 13);
    w.maxExtendedLeaf = 0x80000028;
    w.extendedLeaf1Ecx = kTopologyExtensions;
    int i = 0;
    for (const CacheWords& c : caches) w.caches[i++] = c;
    return w;
}

// A Zen 5 class core (0x8000001D): 48 KiB of level-1 data (12 ways, 64 sets),
// 32 KiB of instructions, 1 MiB of level 2, 32 MiB of level 3 shared by a
// core complex of eight cores.
CpuWords Zen5Like(const char* vendor = "AuthenticAMD") {
    return WithCaches(vendor, {Cache(kData, 1, 12, 1, 64, 64, 0x4100), Cache(kInstructions, 1, 8, 1, 64, 64, 0x4100),
                               Cache(kUnified, 2, 16, 1, 64, 1024, 0x4100), Cache(kUnified, 3, 16, 1, 64, 32768, 0x3C163)});
}

// An Intel core (leaf 4): 48 KiB of level-1 data, 32 KiB of instructions,
// 2 MiB of level 2, 30 MiB of level 3 (12 ways, 40960 sets).
CpuWords IntelLike() {
    return WithCaches("GenuineIntel", {Cache(kData, 1, 12, 1, 64, 64, 0x1C004100), Cache(kInstructions, 1, 8, 1, 64, 64),
                                       Cache(kUnified, 2, 16, 1, 64, 2048), Cache(kUnified, 3, 12, 1, 64, 40960)});
}

// Each row: words, the cache leaf they name, and the sizes taken from them.
// A level the words do not report, or report beyond the bounds of
// simd/caches.h, takes the fallback's size.
TEST(ProcessorCheck, CacheSizesFromTheCacheLeaves) {
    const CacheSizes fallback = kFallbackCaches;
    const struct {
        const char* what;
        CpuWords words;
        std::uint32_t leaf;
        CacheSizes sizes;
    } cases[] = {
        {"AMD, Zen 5 like", Zen5Like(), kAmdCacheLeaf, {48 * kKiB, 1 * kMiB, 32 * kMiB}},
        {"Hygon reads AMD's leaf", Zen5Like("HygonGenuine"), kAmdCacheLeaf, {48 * kKiB, 1 * kMiB, 32 * kMiB}},
        {"AMD, Zen 3 like, without the topology extensions",
         [] {
             CpuWords w = WithCaches("AuthenticAMD", {Cache(kData, 1, 8, 1, 64, 64), Cache(kUnified, 2, 8, 1, 64, 1024)});
             w.extendedLeaf1Ecx = 0;
             return w;
         }(),
         0, fallback},
        {"AMD, extended leaves up to 0x8000001C",
         [] {
             CpuWords w = WithCaches("AuthenticAMD", {Cache(kData, 1, 8, 1, 64, 64), Cache(kUnified, 2, 8, 1, 64, 1024)});
             w.maxExtendedLeaf = 0x8000001C;
             return w;
         }(),
         0, fallback},
        {"Intel, 2 MiB level 2, 30 MiB level 3", IntelLike(), kIntelCacheLeaf, {48 * kKiB, 2 * kMiB, 30 * kMiB}},
        {"Intel without a level 3: the last level is the level 2",
         WithCaches("GenuineIntel", {Cache(kData, 1, 8, 1, 64, 64), Cache(kInstructions, 1, 8, 1, 64, 64),
                                     Cache(kUnified, 2, 16, 1, 64, 2048)}),
         kIntelCacheLeaf, {32 * kKiB, 2 * kMiB, 2 * kMiB}},
        {"Intel, a level 4 of 128 MiB is the last level",
         WithCaches("GenuineIntel", {Cache(kData, 1, 8, 1, 64, 64), Cache(kUnified, 2, 4, 1, 64, 1024),
                                     Cache(kUnified, 3, 12, 1, 64, 8192), Cache(kUnified, 4, 16, 1, 64, 131072)}),
         kIntelCacheLeaf, {32 * kKiB, 256 * kKiB, 128 * kMiB}},
        {"Intel, highest basic leaf 3",
         [] {
             CpuWords w = IntelLike();
             w.maxLeaf = 3;
             return w;
         }(),
         0, fallback},
        {"another vendor reads leaf 4",
         WithCaches("CentaurHauls", {Cache(kData, 1, 8, 1, 64, 64), Cache(kUnified, 2, 16, 1, 64, 4096)}),
         kIntelCacheLeaf, {32 * kKiB, 4 * kMiB, 4 * kMiB}},
        {"physical line partitions count", WithCaches("GenuineIntel", {Cache(kUnified, 3, 12, 2, 64, 20480)}),
         kIntelCacheLeaf, {fallback.level1Bytes, fallback.level2Bytes, 30 * kMiB}},
        {"no caches at all", WithCaches("GenuineIntel", {}), kIntelCacheLeaf, fallback},
        {"instruction caches only at level 1",
         WithCaches("GenuineIntel", {Cache(kInstructions, 1, 8, 1, 64, 64), Cache(kUnified, 2, 16, 1, 64, 2048),
                                     Cache(kUnified, 3, 12, 1, 64, 40960)}),
         kIntelCacheLeaf, {fallback.level1Bytes, 2 * kMiB, 30 * kMiB}},
        {"zero ways and sets", WithCaches("AuthenticAMD", {{kData | 1 << 5, 0, 0}, {kUnified | 2 << 5, 0, 0},
                                                           {kUnified | 3 << 5, 0, 0}}),
         kAmdCacheLeaf, fallback},
        {"every field at its largest", WithCaches("GenuineIntel", {{kData | 1 << 5, ~0u, ~0u}, {kUnified | 2 << 5, ~0u, ~0u},
                                                                   {kUnified | 3 << 5, ~0u, ~0u}}),
         kIntelCacheLeaf, fallback},
        {"a level 1 of 2 MiB and a level 2 of 64 KiB",
         WithCaches("GenuineIntel", {Cache(kData, 1, 16, 1, 64, 2048), Cache(kUnified, 2, 16, 1, 64, 64),
                                     Cache(kUnified, 3, 12, 1, 64, 40960)}),
         kIntelCacheLeaf, {fallback.level1Bytes, fallback.level2Bytes, 30 * kMiB}},
        {"a garbled last level",
         WithCaches("GenuineIntel", {Cache(kData, 1, 8, 1, 64, 64), Cache(kUnified, 2, 16, 1, 64, 2048),
                                     {kUnified | 3 << 5, 0, 0}}),
         kIntelCacheLeaf, {32 * kKiB, 2 * kMiB, fallback.lastLevelBytes}},
        {"a subleaf of type 0 ends the list",
         WithCaches("GenuineIntel", {Cache(kData, 1, 8, 1, 64, 64), {0, 0, 0}, Cache(kUnified, 2, 16, 1, 64, 2048)}),
         kIntelCacheLeaf, {32 * kKiB, fallback.level2Bytes, fallback.lastLevelBytes}},
        {"the first report of a level counts",
         WithCaches("GenuineIntel", {Cache(kData, 1, 8, 1, 64, 64), Cache(kUnified, 1, 12, 1, 64, 64),
                                     Cache(kUnified, 2, 16, 1, 64, 2048), Cache(kUnified, 2, 16, 1, 64, 4096)}),
         kIntelCacheLeaf, {32 * kKiB, 2 * kMiB, 2 * kMiB}},
        {"64-bit ARM",
         [] {
             CpuWords w = IntelLike();
             w.aarch64 = true;
             return w;
         }(),
         0, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CacheLeafOf(c.words), c.leaf);
        const CacheSizes sizes = CacheSizesOf(c.words);
        EXPECT_EQ(sizes.level1Bytes, c.sizes.level1Bytes);
        EXPECT_EQ(sizes.level2Bytes, c.sizes.level2Bytes);
        EXPECT_EQ(sizes.lastLevelBytes, c.sizes.lastLevelBytes);
    }
}

// The live check against the compiler's runtime, which reads the same words
// its own way (libgcc also asks XGETBV for the register states).
TEST(ProcessorCheck, LiveChoiceMatchesTheCompilersReport) {
#if defined(ARBUSK_X86_64)
    __builtin_cpu_init();
    const bool sse2 = __builtin_cpu_supports("sse2");
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx");
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    EXPECT_EQ(SimdPathSupported(SimdPath::Sse2), sse2);
    EXPECT_EQ(SimdPathSupported(SimdPath::Avx2), avx2);
    EXPECT_EQ(SimdPathSupported(SimdPath::Avx512), avx512);
    EXPECT_FALSE(SimdPathSupported(SimdPath::Neon));
    const SimdPath expected = avx512 ? SimdPath::Avx512 : avx2 ? SimdPath::Avx2 : sse2 ? SimdPath::Sse2 : SimdPath::Scalar;
    EXPECT_EQ(SimdPathName(BestSimdPath()), std::string(SimdPathName(expected)));
    const CpuWords words = ReadCpuWords();
    const ProcessorId id = ProcessorOf(words);
    const CacheSizes caches = CacheSizesOf(words);
    std::printf("this processor: vendor %d, family %u, model %u; widest path %s, walk set %s; caches (leaf 0x%X) "
                "%lld KiB, %lld KiB, %lld KiB\n",
                static_cast<int>(id.vendor), id.family, id.model, SimdPathName(BestSimdPath()),
                WalkSetName(WalkSetFor(id, BestSimdPath())), CacheLeafOf(words),
                static_cast<long long>(caches.level1Bytes >> 10), static_cast<long long>(caches.level2Bytes >> 10),
                static_cast<long long>(caches.lastLevelBytes >> 10));
#elif defined(ARBUSK_AARCH64)
    EXPECT_TRUE(SimdPathSupported(SimdPath::Neon));
    EXPECT_EQ(BestSimdPath(), SimdPath::Neon);
#else
    EXPECT_EQ(BestSimdPath(), SimdPath::Scalar);
#endif
}

// A plug-in's module variable: the first call chooses, with the set (or the
// build's pinned one) and the caches, later calls keep it.
TEST(ProcessorCheck, ChoiceIsMadeOnceAndKept) {
    SimdChoice chosen{false, SimdPath::Scalar, WalkSet::Generic, kFallbackCaches};
    const SimdPath first = ChooseSimdPath(&chosen, SimdPath::Avx512);
    EXPECT_TRUE(chosen.known);
    EXPECT_EQ(first, BestSimdPath());
    const CpuWords words = ReadCpuWords();
    EXPECT_EQ(chosen.set, kWalkSetPinned ? kPinnedWalkSet : WalkSetFor(ProcessorOf(words), first));
    const CacheSizes caches = CacheSizesOf(words);
    EXPECT_EQ(chosen.caches.level1Bytes, caches.level1Bytes);
    EXPECT_EQ(chosen.caches.level2Bytes, caches.level2Bytes);
    EXPECT_EQ(chosen.caches.lastLevelBytes, caches.lastLevelBytes);
    // A later call with another cap reuses the choice made.
    EXPECT_EQ(ChooseSimdPath(&chosen, SimdPath::Scalar), first);
}

}  // namespace
