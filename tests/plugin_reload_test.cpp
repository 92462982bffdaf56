// A host may unload a plug-in (e.g. on `clear`) and load it again later:
// each module must come back from a fresh load and give the same results,
// with nothing of its own left mapped in between.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/standin.h"
#include "tests/bits.h"
#include "tests/gateway_support.h"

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

struct ReloadCase {
    const char* path;
    std::vector<double> (*call)(standin::MexEntry);
    std::vector<double> expected;
};

TEST(PluginReload, LoadCallUnloadAndLoadAgain) {
    const ReloadCase cases[] = {
        {VEXLEN_MODULE, CallVexlen, {5.0}},
        {TORNQUIL_MODULE, CallTornquil, {1.0, 2.0, 1.0, 4.0, 1.0}},
    };
    for (const ReloadCase& c : cases) {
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

}  // namespace
