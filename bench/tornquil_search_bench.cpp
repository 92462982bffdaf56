// BlockMaxSearch on every vector-unit path this machine supports with every
// set of walk settings, and on the pair the plug-in chooses here (measured
// on its own, as "chosen"), beside two peers measured in the same run: the
// plain reference walk, and the loop a user of a BLAS would write, one
// cblas_dgemm (V = block' * probe, OpenBLAS on one thread) and a
// first-maximum search over V per trial. At the end it prints the rates of
// every pair, and the chosen pair's ratios to the best other pair, to each
// path on its own set, to the peers.
//
// Shapes (m pool rows, block size G, n probe columns) as in the search's
// typical uses. The pool is 64 MiB, so each trial's block comes from memory
// as in real use, and the target level is +Inf, which no trial passes: every
// search runs all its trials. Rates count pair-elements, m * G * n per trial.
//
// Probe placements: for a few shapes, probes beyond the probe block and one
// below it, the chosen pair runs with the probe at several addresses of
// memory mapped for it: at offsets within a page, followed by memory in use;
// followed by pages mapped but never touched; and followed by pages that may
// not be read, as where a host's fresh block for a large array ends at a hole. A search whose speed
// depends on where the probe lands shows as a spread (fastest over slowest
// placement) above 1.25 in the last table.
//
// Run, on one core:
//   OPENBLAS_NUM_THREADS=1 taskset -c 2 build/release/bench/tornquil_search_bench
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bench/best_runs.h"
#include "simd/paths.h"
#include "simd/settings.h"
#include "tests/search_reference.h"
#include "tornquil/search.h"

namespace {

constexpr std::int32_t kTrials = 32;
constexpr std::size_t kPoolValues = (std::size_t{64} << 20) / sizeof(double);

struct Shape {
    std::int32_t m, g, n;
};
constexpr Shape kShapes[] = {{1000, 16, 64}, {256, 32, 32}, {64, 8, 8},
                             {4000, 4, 200}, {8, 16, 8},    {512, 4, 1}};
// The shapes of the placements: probes of 2, 3, 4 and 7 columns of 100000
// rows (1.6 to 5.6 MB, the probe packed for every scan), one on member lanes
// and one packed whole.
constexpr Shape kPlacedShapes[] = {{100000, 1, 2}, {100000, 2, 2},  {100000, 4, 4}, {100000, 1, 3},
                                   {100000, 16, 7}, {16000, 3, 2}, {8000, 4, 3}};

// Where a probe is placed: `offset` bytes past the start of a page of its
// own mapping, then what lies past its last value.
enum class After { InUse, Untouched, NoAccess };
struct Placement {
    const char* name;
    std::size_t offset;
    After after;
};
constexpr Placement kPlacements[] = {
    {"page+0", 0, After::InUse},          {"page+8", 8, After::InUse},
    {"page+1280", 1280, After::InUse},    {"page+2048", 2048, After::InUse},
    {"page+4032", 4032, After::InUse},    {"untouched-after", 0, After::Untouched},
    {"no-access-after", 0, After::NoAccess}};

// A linear congruential generator; its draws are nonnegative 31-bit values.
std::int32_t NextDraw(void* state) {
    std::uint64_t& x = *static_cast<std::uint64_t*>(state);
    x = x * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::int32_t>(x >> 33);
}

// The draw `ahead` draws after the next, without taking any.
std::int32_t PeekDraw(void* state, int ahead) {
    std::uint64_t x = *static_cast<std::uint64_t*>(state);
    for (int k = 0; k <= ahead; ++k) NextDraw(&x);
    return static_cast<std::int32_t>(x >> 33);
}

// Values in [-1, 1) of varied bits, so the sums are not trivially exact.
std::vector<double> Values(std::size_t count, std::uint64_t seed) {
    std::vector<double> values(count);
    for (double& v : values) v = NextDraw(&seed) / 1073741824.0 - 1.0;
    return values;
}

const std::vector<double>& Pool() {
    static const std::vector<double> pool = Values(kPoolValues, 1);
    return pool;
}

// One shape's search: the block list names random blocks of the pool.
struct Problem {
    std::vector<double> blockNumbers;
    std::vector<double> probe;
    SearchInputs inputs;
    std::uint64_t seed;
};

void Prepare(const Shape& shape, Problem& p) {
    const std::int64_t blocks =
        static_cast<std::int64_t>(kPoolValues) / shape.m / shape.g;
    std::uint64_t pick = 7;
    p.blockNumbers.resize(kTrials);
    for (double& d : p.blockNumbers) d = static_cast<double>(1 + NextDraw(&pick) % blocks);
    p.probe = Values(static_cast<std::size_t>(shape.n) * static_cast<std::size_t>(shape.m), 2);
    p.seed = 3;
    p.inputs = SearchInputs{kTrials,
                            p.blockNumbers.data(),
                            Pool().data(),
                            shape.m,
                            p.probe.data(),
                            shape.n,
                            std::numeric_limits<double>::infinity(),
                            static_cast<double>(shape.g),
                            DrawSource{&NextDraw, &p.seed, &PeekDraw},
                            static_cast<std::int64_t>(kPoolValues) / shape.m};
}

Shape ShapeOf(const benchmark::State& state) {
    return Shape{static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)),
                 static_cast<std::int32_t>(state.range(2))};
}

void CountItems(benchmark::State& state, const Shape& s) {
    state.SetItemsProcessed(state.iterations() * kTrials * std::int64_t{s.m} * s.g * s.n);
}

bool SameResult(const SearchResult& a, const SearchResult& b) {
    return a.trials == b.trials && a.blockNumber == b.blockNumber && a.member == b.member &&
           a.probeColumn == b.probeColumn &&
           std::memcmp(&a.bestValue, &b.bestValue, sizeof(double)) == 0;
}

// The search of a prepared problem on a path, held to the reference walk,
// then timed.
void TimeSearch(benchmark::State& state, const Shape& shape, Problem& p, SimdPath path, WalkSet set) {
    std::vector<double> scratch(static_cast<std::size_t>(SearchScratchLength(shape.m, shape.n, set)));
    // The path must agree with the reference walk before it is timed.
    const SearchResult result = BlockMaxSearch(p.inputs, path, set, scratch.data());
    p.seed = 3;
    if (!SameResult(result, ReferenceBlockMaxSearch(p.inputs))) {
        state.SkipWithError("result differs from the reference walk");
        return;
    }
    for (auto _ : state) {
        SearchResult timed = BlockMaxSearch(p.inputs, path, set, scratch.data());
        benchmark::DoNotOptimize(timed);
    }
    CountItems(state, shape);
}

void PathSearch(benchmark::State& state, SimdPath path, WalkSet set) {
    const Shape shape = ShapeOf(state);
    Problem p;
    Prepare(shape, p);
    TimeSearch(state, shape, p, path, set);
}

// A mapping that holds one probe where a placement puts it; unmapped with
// the object. Small pages throughout, so that which pages are touched is
// the placement's.
class PlacedProbe {
public:
    PlacedProbe(const std::vector<double>& values, const Placement& placement) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = values.size() * sizeof(double);
        // Past the probe: its own length again and 8 MiB, in use, not
        // touched, or closed to every access from the page after its last
        // value on (the probe then ends as near that page as it can).
        std::size_t offset = placement.offset;
        const std::size_t own = (offset + bytes + page - 1) / page * page;
        if (placement.after == After::NoAccess) offset = own - bytes;
        const std::size_t length = own + (bytes + (std::size_t{8} << 20) + page - 1) / page * page;
        void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return;
        base_ = static_cast<char*>(base);
        length_ = length;
#if defined(MADV_NOHUGEPAGE)
        madvise(base_, length_, MADV_NOHUGEPAGE);
#endif
        if (placement.after == After::InUse) std::memset(base_, 0, length_);
        if (placement.after == After::NoAccess) mprotect(base_ + own, length_ - own, PROT_NONE);
        probe_ = reinterpret_cast<double*>(base_ + offset);
        std::memcpy(probe_, values.data(), bytes);
    }
    ~PlacedProbe() {
        if (base_ != nullptr) munmap(base_, length_);
    }
    PlacedProbe(const PlacedProbe&) = delete;
    PlacedProbe& operator=(const PlacedProbe&) = delete;
    // Null when the mapping failed.
    const double* probe() const { return probe_; }

private:
    char* base_ = nullptr;
    std::size_t length_ = 0;
    double* probe_ = nullptr;
};

// The chosen pair with the probe placed; it must agree with the reference
// walk at this placement before it is timed.
void PlacedSearch(benchmark::State& state, SimdPath path, WalkSet set, Placement placement) {
    const Shape shape = ShapeOf(state);
    Problem p;
    Prepare(shape, p);
    const PlacedProbe placed(p.probe, placement);
    if (placed.probe() == nullptr) {
        state.SkipWithError("no memory mapped for the probe");
        return;
    }
    p.inputs.probe = placed.probe();
    TimeSearch(state, shape, p, path, set);
}

void ReferenceSearch(benchmark::State& state) {
    const Shape shape = ShapeOf(state);
    Problem p;
    Prepare(shape, p);
    for (auto _ : state) {
        SearchResult timed = ReferenceBlockMaxSearch(p.inputs);
        benchmark::DoNotOptimize(timed);
    }
    CountItems(state, shape);
}

// The user's loop: per trial one draw, V = block' * probe (G x n) by
// cblas_dgemm, then the first largest element of V in column order, which is
// the search's scan order. Its sums are OpenBLAS's, not one chain per pair,
// so only its speed is compared.
void BlasSearch(benchmark::State& state) {
    const Shape shape = ShapeOf(state);
    Problem p;
    Prepare(shape, p);
    const SearchInputs& in = p.inputs;
    std::vector<double> v(static_cast<std::size_t>(shape.g) * static_cast<std::size_t>(shape.n));
    for (auto _ : state) {
        SearchResult result{};
        for (std::int32_t trial = 1; trial <= kTrials; ++trial) {
            const std::int32_t draw = in.generator.next(in.generator.state);
            const std::int32_t block = TruncateToInt32(in.blockNumbers[draw % kTrials]);
            const double* first =
                in.pool + (static_cast<std::int64_t>(block) - 1) * shape.g * std::int64_t{shape.m};
            cblas_dgemm(CblasColMajor, CblasTrans, CblasNoTrans, shape.g, shape.n, shape.m, 1.0,
                        first, shape.m, in.probe, shape.m, 0.0, v.data(), shape.g);
            double best = -2147483648.0;
            std::size_t at = 0;
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (v[i] > best) {
                    best = v[i];
                    at = i;
                }
            }
            result = SearchResult{trial, block,
                                  static_cast<std::int32_t>(at % static_cast<std::size_t>(shape.g)) + 1,
                                  best,
                                  static_cast<std::int32_t>(at / static_cast<std::size_t>(shape.g)) + 1};
            if (best > in.targetLevel - 1.0) break;
        }
        benchmark::DoNotOptimize(result);
    }
    CountItems(state, shape);
}

std::string NameOf(const std::string& method, const Shape& s) {
    return method + "/m:" + std::to_string(s.m) + "/G:" + std::to_string(s.g) +
           "/n:" + std::to_string(s.n);
}

// A path and a set, as the benchmarks name them: "avx512.zen5".
std::string PairName(SimdPath path, WalkSet set) {
    return std::string(SimdPathName(path)) + "." + WalkSetName(set);
}

void PrintTables(const bench_report::BestRateReporter& reporter, const std::vector<SimdPath>& paths,
                 SimdPath chosenPath, WalkSet chosenSet) {
    auto rate = [&reporter](const std::string& name) { return reporter.Rate(name) / 1e9; };
    auto label = [](const Shape& s) {
        char text[32];
        std::snprintf(text, sizeof text, "%d, %d, %d", s.m, s.g, s.n);
        return std::string(text);
    };
    const std::string chosenName = PairName(chosenPath, chosenSet);

    std::printf("\nG pair-elements/s of every path and set, the best of each one's repetitions\n"
                "(* the pair chosen here, %s)\n", chosenName.c_str());
    std::printf("%-14s", "m, G, n");
    for (SimdPath path : paths) {
        for (WalkSet set : kWalkSets) std::printf(" %15s", PairName(path, set).c_str());
    }
    std::printf(" %9s %9s %9s\n", "chosen", "cblas", "reference");
    for (const Shape& s : kShapes) {
        std::printf("%-14s", label(s).c_str());
        for (SimdPath path : paths) {
            for (WalkSet set : kWalkSets) {
                const bool chosen = path == chosenPath && set == chosenSet;
                std::printf(" %14.2f%s", rate(NameOf(PairName(path, set), s)), chosen ? "*" : " ");
            }
        }
        std::printf(" %9.2f %9.2f %9.2f\n", rate(NameOf("chosen", s)), rate(NameOf("cblas_dgemm", s)),
                    rate(NameOf("reference", s)));
    }

    // The chosen pair (the larger of its two measurements, which run the
    // same code) against the fastest other pair, each path on the chosen
    // set, and the peers.
    std::printf("\nThe chosen pair %s: its rate, the fastest other pair, and ratios\n", chosenName.c_str());
    std::printf("%-14s %9s %16s %9s %9s", "m, G, n", "chosen", "fastest other", "rate", "/other");
    for (SimdPath path : paths) {
        if (path != chosenPath) std::printf(" %9s", ("/" + std::string(SimdPathName(path))).c_str());
    }
    std::printf(" %9s %9s\n", "/cblas", "/ref");
    for (const Shape& s : kShapes) {
        const double own = rate(NameOf(chosenName, s));
        const double again = rate(NameOf("chosen", s));
        const double chosen = own > again ? own : again;
        std::string other;
        double fastest = 0.0;
        for (SimdPath path : paths) {
            for (WalkSet set : kWalkSets) {
                if (path == chosenPath && set == chosenSet) continue;
                const double r = rate(NameOf(PairName(path, set), s));
                if (r > fastest) {
                    fastest = r;
                    other = PairName(path, set);
                }
            }
        }
        const double blas = rate(NameOf("cblas_dgemm", s));
        const double reference = rate(NameOf("reference", s));
        std::printf("%-14s %9.2f %16s %9.2f %9.2f", label(s).c_str(), chosen, other.c_str(), fastest,
                    fastest > 0 ? chosen / fastest : 0.0);
        for (SimdPath path : paths) {
            if (path == chosenPath) continue;
            const double r = rate(NameOf(PairName(path, chosenSet), s));
            std::printf(" %9.2f", r > 0 ? chosen / r : 0.0);
        }
        std::printf(" %9.2f %9.2f\n", blas > 0 ? chosen / blas : 0.0, reference > 0 ? chosen / reference : 0.0);
    }
}

// Per placed shape: the chosen pair's rate at each placement and the spread,
// the fastest placement's rate over the slowest's.
void PrintPlacements(const bench_report::BestRateReporter& reporter, const std::string& chosenName) {
    std::printf("\nG pair-elements/s of the chosen pair %s with the probe at each placement, and the\n"
                "spread (fastest over slowest placement; at most 1.25 is the target)\n", chosenName.c_str());
    std::printf("%-14s", "m, G, n");
    for (const Placement& placement : kPlacements) std::printf(" %15s", placement.name);
    std::printf(" %9s\n", "spread");
    for (const Shape& s : kPlacedShapes) {
        char label[32];
        std::snprintf(label, sizeof label, "%d, %d, %d", s.m, s.g, s.n);
        std::printf("%-14s", label);
        double fastest = 0.0;
        double slowest = std::numeric_limits<double>::infinity();
        for (const Placement& placement : kPlacements) {
            const double rate = reporter.Rate(NameOf(std::string("placed.") + placement.name, s)) / 1e9;
            std::printf(" %15.2f", rate);
            if (rate > fastest) fastest = rate;
            if (rate < slowest) slowest = rate;
        }
        std::printf(" %9.2f\n", slowest > 0.0 ? fastest / slowest : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    openblas_set_num_threads(1);
    std::vector<SimdPath> paths;
    for (SimdPath path : kSimdPaths) {
        if (SimdPathSupported(path)) paths.push_back(path);
    }
    SimdChoice choice{false, SimdPath::Scalar, WalkSet::Generic};
    const SimdPath chosenPath = ChooseSimdPath(&choice, kPinnedSimdPath);
    // Each shape's methods side by side, so that they are measured close
    // together in time.
    for (const Shape& s : kShapes) {
        const std::vector<std::int64_t> args{s.m, s.g, s.n};
        for (SimdPath path : paths) {
            for (WalkSet set : kWalkSets) {
                benchmark::RegisterBenchmark(PairName(path, set).c_str(), PathSearch, path, set)
                    ->Args(args)->ArgNames({"m", "G", "n"});
            }
        }
        benchmark::RegisterBenchmark("chosen", PathSearch, chosenPath, choice.set)
            ->Args(args)->ArgNames({"m", "G", "n"});
        benchmark::RegisterBenchmark("cblas_dgemm", BlasSearch)->Args(args)->ArgNames({"m", "G", "n"});
        benchmark::RegisterBenchmark("reference", ReferenceSearch)->Args(args)->ArgNames({"m", "G", "n"});
    }
    for (const Shape& s : kPlacedShapes) {
        const std::vector<std::int64_t> args{s.m, s.g, s.n};
        for (const Placement& placement : kPlacements) {
            benchmark::RegisterBenchmark((std::string("placed.") + placement.name).c_str(), PlacedSearch, chosenPath,
                                         choice.set, placement)
                ->Args(args)->ArgNames({"m", "G", "n"});
        }
    }
    if (!bench_report::InitializeWithDefaults(argc, argv)) return 1;
    bench_report::BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTables(reporter, paths, chosenPath, choice.set);
    PrintPlacements(reporter, PairName(chosenPath, choice.set));
    benchmark::Shutdown();
    return 0;
}
