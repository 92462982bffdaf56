// BlockMaxSearch against the plain reference walk, in the same run, over a
// few shapes: m pool rows, block size G, n probe columns. Every search runs a
// fixed number of trials (the target level is NaN), so both walks do the same
// work: trials * n * G dot products of length m. Items per second count
// multiply-adds, so the two rates of a shape can be read off as a ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/search_reference.h"
#include "tornquil/search.h"

namespace {

constexpr std::int32_t kTrials = 16;
constexpr std::int32_t kBlocks = 8;

// A linear congruential generator; its draws are nonnegative 31-bit values.
std::int32_t NextDraw(void* state) {
    std::uint64_t& x = *static_cast<std::uint64_t*>(state);
    x = x * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::int32_t>(x >> 33);
}

// Values in [-1, 1) of varied bits, so the sums are not trivially exact.
std::vector<double> Values(std::size_t count, std::uint64_t seed) {
    std::vector<double> values(count);
    for (double& v : values) {
        v = NextDraw(&seed) / 1073741824.0 - 1.0;
    }
    return values;
}

bool SameResult(const SearchResult& a, const SearchResult& b) {
    return a.trials == b.trials && a.blockNumber == b.blockNumber &&
           a.member == b.member && a.probeColumn == b.probeColumn &&
           std::memcmp(&a.bestValue, &b.bestValue, sizeof(double)) == 0;
}

template <SearchResult (*Search)(const SearchInputs&)>
void SearchShape(benchmark::State& state) {
    const auto m = static_cast<std::int32_t>(state.range(0));
    const auto g = static_cast<std::int32_t>(state.range(1));
    const auto n = static_cast<std::int32_t>(state.range(2));

    std::vector<double> blockNumbers(kTrials);
    for (std::int32_t i = 0; i < kTrials; ++i) {
        blockNumbers[static_cast<std::size_t>(i)] = 1 + i % kBlocks;
    }
    const std::vector<double> pool =
        Values(static_cast<std::size_t>(kBlocks * g * m), 1);
    const std::vector<double> probe =
        Values(static_cast<std::size_t>(n * m), 2);

    std::uint64_t seed = 3;
    const SearchInputs inputs{kTrials,
                              blockNumbers.data(),
                              pool.data(),
                              m,
                              probe.data(),
                              n,
                              std::numeric_limits<double>::quiet_NaN(),
                              static_cast<double>(g),
                              DrawSource{&NextDraw, &seed}};

    // Both walks must do the same work and agree before they are timed.
    const SearchResult result = Search(inputs);
    seed = 3;
    if (!SameResult(result, ReferenceBlockMaxSearch(inputs))) {
        state.SkipWithError("result differs from the reference walk");
        return;
    }

    for (auto _ : state) {
        SearchResult timed = Search(inputs);
        benchmark::DoNotOptimize(timed);
    }
    state.SetItemsProcessed(state.iterations() * kTrials * n * g * m);
}

}  // namespace

// Each shape's kernel and reference are registered side by side, so that
// they are measured close together in time.
int main(int argc, char** argv) {
    for (std::int64_t m : {8, 64, 512}) {
        for (std::int64_t g : {4, 16}) {
            for (std::int64_t n : {1, 8}) {
                benchmark::RegisterBenchmark("BlockMaxSearch",
                                             &SearchShape<&BlockMaxSearch>)
                    ->Args({m, g, n})
                    ->ArgNames({"m", "G", "n"});
                benchmark::RegisterBenchmark(
                    "ReferenceBlockMaxSearch",
                    &SearchShape<&ReferenceBlockMaxSearch>)
                    ->Args({m, g, n})
                    ->ArgNames({"m", "G", "n"});
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
