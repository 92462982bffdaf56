// A host may unload a plug-in (e.g. on `clear`) and load it again later:
// each module must come back from a fresh load and give the same results,
// with nothing of its own left mapped in between.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "standin/standin.h"
#include "tests/bits.h"
#include "tests/gateway_support.h"

#if defined(_WIN32)
#include <psapi.h>
#else
#include <unistd.h>
#endif

namespace {

using standin::MakeDouble;
using standin::MakeScalar;

std::vector<double> CallVexlen(standin::MexEntry entry) {
    const standin::Array x = MakeDouble({1, 2}, {3.0, 4.0});
    const standin::Outcome outcome = standin::Invoke(entry, 1, {x.get()});
    EXPECT_FALSE(outcome.raised) << outcome.message;
    ExpectClean(outcome);
    return outcome.outputs.empty() || !outcome.outputs[0] ? std::vector<double>{}
                                                          : standin::ValuesOf(outcome.outputs[0].get());
}

// Block 2 of size 2 is pool columns 3 and 4: dot products 4 and 2.
std::vector<double> CallTornquil(standin::MexEntry entry) {
    const standin::Array limit = MakeScalar(1.0);
    const standin::Array blocks = MakeDouble({1, 1}, {2.0});
    const standin::Array pool = MakeDouble({2, 4}, {1.0, 0.0, 0.0, 1.0, 2.0, 2.0, 3.0, -1.0});
    const standin::Array probe = MakeDouble({2, 1}, {1.0, 1.0});
    const standin::Array target = MakeScalar(100.0);
    const standin::Array size = MakeScalar(2.0);
    const standin::Array seed = MakeScalar(0.0);
    const standin::Outcome outcome = standin::Invoke(
        entry, 5, {limit.get(), blocks.get(), pool.get(), probe.get(), target.get(), size.get(), seed.get()});
    EXPECT_FALSE(outcome.raised) << outcome.message;
    ExpectClean(outcome);
    std::vector<double> values;
    for (const auto& output : outcome.outputs) {
        if (output) values.push_back(standin::ValuesOf(output.get()).at(0));
    }
    return values;
}

// This process's resident memory in bytes: its working set on Windows.
std::size_t ResidentBytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize;
#else
    long pages = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
#endif
}

struct ReloadCase {
    const char* path;
    std::vector<double> (*call)(standin::MexEntry);
    std::vector<double> expected;
};

const ReloadCase kCases[] = {
    {VEXLEN_MODULE, CallVexlen, {5.0}},
    {TORNQUIL_MODULE, CallTornquil, {1.0, 2.0, 1.0, 4.0, 1.0}},
};

TEST(PluginReload, LoadCallUnloadAndLoadAgain) {
    for (const ReloadCase& c : kCases) {
        SCOPED_TRACE(c.path);
        const LoadedModule first = LoadModule(c.path);
        EXPECT_EQ(BitsOf(c.call(first.entry)), BitsOf(c.expected));
        const auto* address = reinterpret_cast<const void*>(first.entry);
        ASSERT_TRUE(IsAddressInLoadedModule(address));
        ASSERT_TRUE(UnloadModule(first));
        EXPECT_FALSE(IsAddressInLoadedModule(address)) << "still mapped after its last unload";

        const LoadedModule second = LoadModule(c.path);
        EXPECT_EQ(BitsOf(c.call(second.entry)), BitsOf(c.expected));
        EXPECT_EQ(BitsOf(c.call(second.entry)), BitsOf(c.expected));
        ASSERT_TRUE(UnloadModule(second));
    }
}

// A host that clears and reloads a plug-in over a long session: thousands of
// cycles of load, call, unload must give the same results each time and
// leave resident memory where it was. The first cycles fill the loader's and
// the allocator's caches; after them, the bound allows less than 256 bytes a
// cycle, far below a leaked page, a leaked mapping or a runtime that is set
// up anew at each load and never released.
//
// Where the memory cannot be bounded, a few dozen cycles check the results
// and the unloads of every cycle:
// - under AddressSanitizer, which holds freed blocks back (its quarantine),
//   so the process grows by design; its leak check at exit counts leaks;
// - under qemu's user-mode emulator, where each load's code is translated
//   anew and the translations stay in the process, so resident memory grows
//   with the cycles whatever the plug-in does.
#if defined(__SANITIZE_ADDRESS__) || defined(ARBUSK_TRANSLATED_CODE)
constexpr bool kMemoryBounded = false;
#else
constexpr bool kMemoryBounded = true;
#endif

TEST(PluginReload, CyclesKeepResultsAndResidentMemory) {
    constexpr int kWarmUpCycles = kMemoryBounded ? 200 : 12;
    constexpr int kCycles = kMemoryBounded ? 4000 : 24;
    constexpr std::size_t kBoundBytes = std::size_t{1} << 20;
    for (const ReloadCase& c : kCases) {
        SCOPED_TRACE(c.path);
        int differing = 0;
        int refused = 0;
        auto cycle = [&] {
            const LoadedModule module = LoadModule(c.path);
            if (BitsOf(c.call(module.entry)) != BitsOf(c.expected)) ++differing;
            if (!UnloadModule(module)) ++refused;
        };
        for (int i = 0; i < kWarmUpCycles; ++i) cycle();
        const std::size_t before = ResidentBytes();
        for (int i = 0; i < kCycles; ++i) cycle();
        const std::size_t after = ResidentBytes();
        EXPECT_EQ(differing, 0) << "cycles with other results";
        EXPECT_EQ(refused, 0) << "cycles whose unload the loader refused";
        ASSERT_GT(before, 0u) << "resident memory cannot be read";
        std::printf("%s: resident %zu bytes after %d cycles, %zu after %d more\n", c.path, before, kWarmUpCycles,
                    after, kCycles);
        if (kMemoryBounded) {
            EXPECT_LE(after, before + kBoundBytes) << "resident memory grew with the cycles";
        }
    }
}

}  // namespace
