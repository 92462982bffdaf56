// The processor check on a processor whose features are known from outside:
// run under an emulated processor model (tests/CMakeLists.txt), with the path
// and the walk set that the model must get in ARBUSK_EXPECTED_PATH and
// ARBUSK_EXPECTED_SET ("sse2", "avx2", ...; "generic", "zen3", "zen5"; a
// build that pins the set runs its own). The caches the emulator reports
// are its own invention: only that the choice keeps what the words give is
// certain.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "simd/paths.h"
#include "simd/settings.h"

namespace {

std::string Expected(const char* variable) {
    const char* value = std::getenv(variable);
    return value == nullptr ? std::string() : std::string(value);
}

// The set the model must get in this build.
std::string ExpectedSet() {
    return kWalkSetPinned ? std::string(WalkSetName(kPinnedWalkSet)) : Expected("ARBUSK_EXPECTED_SET");
}

// A plug-in's own choice, made as its gateway makes it, and the same choice
// made from the words the processor reports; the caches of the choice are
// those of the words.
TEST(EmulatedProcessor, ChoiceIsWhatTheProcessorHas) {
    const std::string path = Expected("ARBUSK_EXPECTED_PATH");
    const std::string set = ExpectedSet();
    ASSERT_FALSE(path.empty() || set.empty()) << "ARBUSK_EXPECTED_PATH and ARBUSK_EXPECTED_SET name the model's choice";
    SimdChoice chosen{false, SimdPath::Scalar, WalkSet::Generic, kFallbackCaches};
    EXPECT_EQ(SimdPathName(ChooseSimdPath(&chosen, SimdPath::Avx512)), path);
    EXPECT_EQ(WalkSetName(chosen.set), set);
    const CpuWords words = ReadCpuWords();
    EXPECT_EQ(SimdPathName(ChooseSimdPathFor(words, SimdPath::Avx512)), path);
    if (!kWalkSetPinned) {
        EXPECT_EQ(WalkSetName(WalkSetFor(ProcessorOf(words), chosen.path)), set);
    }
    const CacheSizes caches = CacheSizesOf(words);
    EXPECT_EQ(chosen.caches.level1Bytes, caches.level1Bytes);
    EXPECT_EQ(chosen.caches.level2Bytes, caches.level2Bytes);
    EXPECT_EQ(chosen.caches.lastLevelBytes, caches.lastLevelBytes);
    std::printf("caches (leaf 0x%X): %lld KiB, %lld KiB, last level %lld KiB\n", CacheLeafOf(words),
                static_cast<long long>(caches.level1Bytes >> 10), static_cast<long long>(caches.level2Bytes >> 10),
                static_cast<long long>(caches.lastLevelBytes >> 10));
}

// Every path up to the model's own is supported and none above it; a build
// capped at a path runs the narrower of the cap and the model's path, with
// the model's set.
TEST(EmulatedProcessor, EveryPathUpToTheChosenOneAndNoneAbove) {
    const std::string path = Expected("ARBUSK_EXPECTED_PATH");
    const std::string set = ExpectedSet();
    int widest = -1;
    for (const SimdPath p : kSimdPaths) {
        if (path == SimdPathName(p)) widest = SimdPathRank(p);
    }
    ASSERT_GE(widest, 0) << "no path is named " << path;
    const CpuWords words = ReadCpuWords();
    for (const SimdPath p : {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
        SCOPED_TRACE(SimdPathName(p));
        EXPECT_EQ(SimdPathSupported(p), SimdPathRank(p) <= widest);
        const SimdPath runs = ChooseSimdPathFor(words, p);
        EXPECT_EQ(SimdPathRank(runs), SimdPathRank(p) < widest ? SimdPathRank(p) : widest);
        SimdChoice chosen{false, SimdPath::Scalar, WalkSet::Generic, kFallbackCaches};
        EXPECT_EQ(ChooseSimdPath(&chosen, p), runs);
        EXPECT_EQ(WalkSetName(chosen.set), set);
    }
    EXPECT_FALSE(SimdPathSupported(SimdPath::Neon));
}

}  // namespace
