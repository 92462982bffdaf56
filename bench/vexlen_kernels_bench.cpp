// Speed of the norm kernels on every vector-unit path and walk set beside the
// machine's limit for the same shape, in one run. For each shape, the kernel
// that the gateway's table picks (ChooseNormKernel) runs on every supported
// path under every walk set (sets whose walks are alike share one
// measurement), and beside it the limit on the same X and Y: a streaming read of X plus the
// write of Y (bench/limit_stream.cpp, the one source built with fast-math).
// On the shapes of a single vector, one strict chain s = s + x*x, value by
// value, is shown beside the kernel too: a walk that adds the chain a block
// at a time where that gives the chain's bits outruns it. The streaming read takes X
// as eight streams side by side and as one stream straight through; the
// ratios are to the better of the two (which one draws more depends on the
// processor). For 64 or more runs of a multiple of eight values (64x64 d=1
// among them), the loads and transposes of the runs' walk alone
// (bench/run_loads.h) on the chosen path, in one, two and four groups, are
// shown beside the kernel, the fastest of them as its limit there. X starts
// on a 64-byte boundary, or where the label says "+16B" 16 bytes past one
// (as Octave's large arrays do, 16 bytes past a page). Every benchmark
// repeats on the same buffers, so the shapes that fit in the caches ("warm")
// run from them.
//
//   taskset -c 5 build/release/bench/vexlen_kernels_bench
//
// prints Google Benchmark's table (items_per_second = elements of X per
// second), then a summary: G elements/s of the limits and of each path and
// set, each one's ratio to the limit, and the path and set this processor's
// plug-in chooses (marked *). On a machine that others share, memory
// bandwidth drifts from second to second, so by default every benchmark runs
// five times in random interleaving and the best of each one's runs counts
// (bench/best_runs.h); Google Benchmark's own flags, given after these
// defaults, override them (e.g. --benchmark_filter='64x64' or
// --benchmark_repetitions=1).
#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/best_runs.h"
#include "bench/limit_stream.h"
#include "bench/run_loads_paths.h"
#include "simd/paths.h"
#include "simd/settings.h"
#include "vexlen/norm_plan.h"
#include "vexlen/norm_settings.h"
#include "vexlen/kernel_choice.h"
#include "vexlen/kernels.h"

namespace {

// An array's extents, the dimension (1-based) of the norms, and how many
// bytes past a 64-byte boundary X starts.
struct Shape {
    const char* label;
    std::vector<std::int32_t> extents;
    int dim;
    int offsetBytes;
};

const Shape kShapes[] = {
    {"1e7x1 d=1", {10000000, 1}, 1, 0},
    {"1x1e7 d=2", {1, 10000000}, 2, 0},
    {"1000x10000 d=1", {1000, 10000}, 1, 0},
    {"1000x10000 d=1 +16B", {1000, 10000}, 1, 16},
    {"1000x10000 d=2", {1000, 10000}, 2, 0},
    {"1000x10000 d=2 +16B", {1000, 10000}, 2, 16},
    {"2000x4000 d=2", {2000, 4000}, 2, 0},
    {"3x3e6 d=1", {3, 3000000}, 1, 0},
    {"3e6x3 d=2", {3000000, 3}, 2, 0},
    {"1e6x8 d=2", {1000000, 8}, 2, 0},
    {"1e5x14 d=2 warm", {100000, 14}, 2, 0},
    {"5x20x20000 d=2", {5, 20, 20000}, 2, 0},
    {"100x100x1000 d=3", {100, 100, 1000}, 3, 0},
    {"100x100x1000 d=3 +16B", {100, 100, 1000}, 3, 16},
    {"2x5e6 d=1", {2, 5000000}, 1, 0},
    {"1000x100 d=1 warm", {1000, 100}, 1, 0},
    {"100x1000 d=2 warm", {100, 1000}, 2, 0},
    {"64x64 d=1 warm", {64, 64}, 1, 0},
    {"64x64 d=1 warm +16B", {64, 64}, 1, 16},
    {"64x64 d=2 warm", {64, 64}, 2, 0},
    {"64x64 d=2 warm +16B", {64, 64}, 2, 16},
    {"1e7x1 d=3 (AbsCopy)", {10000000, 1}, 3, 0},
};

// What the gateway derives from a shape: n, stride, len and the kernel.
struct Call {
    std::int32_t n;
    std::int32_t stride;
    std::int32_t len;
    std::int32_t ndims;
    bool magnitudes;  // a dimension beyond the array's: AbsCopy
    NormKernel kernel;
};

Call CallFor(const Shape& shape) {
    Call call{1, 1, 1, static_cast<std::int32_t>(shape.extents.size()), false, NormKernel::Runs};
    for (const std::int32_t extent : shape.extents) call.n *= extent;
    if (shape.dim > call.ndims) {
        call.magnitudes = true;
        return call;
    }
    for (int i = 0; i < shape.dim - 1; ++i) call.stride *= shape.extents[static_cast<std::size_t>(i)];
    call.len = shape.extents[static_cast<std::size_t>(shape.dim - 1)];
    call.kernel = ChooseNormKernel(call.stride, call.len, call.ndims, call.n / call.len);
    return call;
}

std::int32_t OutputsOf(const Call& call) { return call.magnitudes ? call.n : call.n / call.len; }

const char* KernelName(const Call& call) {
    if (call.magnitudes) return "AbsCopy";
    switch (call.kernel) {
        case NormKernel::Triples: return "EuclidTriples";
        case NormKernel::Runs: return "EuclidRuns";
        case NormKernel::ThreeColumns: return "EuclidThreeColumns";
        case NormKernel::Strided: return "EuclidStrided";
        case NormKernel::SliceSweep: return "EuclidSliceSweep";
    }
    return "";
}

// The gateway's kernel call, on one path's table.
void RunKernel(const NormKernelSet& k, const Call& c, const double* X, double* Y) {
    if (c.magnitudes) {
        k.AbsCopy(X, c.n, Y);
        return;
    }
    switch (c.kernel) {
        case NormKernel::Triples: k.EuclidTriples(X, c.n, Y); break;
        case NormKernel::Runs: k.EuclidRuns(X, c.n, c.len, Y); break;
        case NormKernel::ThreeColumns: k.EuclidThreeColumns(X, c.stride, Y); break;
        case NormKernel::Strided: k.EuclidStrided(X, c.stride, c.n, c.len, Y); break;
        case NormKernel::SliceSweep: k.EuclidSliceSweep(X, c.stride, c.n, c.len, Y); break;
    }
}

// One vector's strict chain, built like the kernels (no fast-math, no
// contraction): one add latency per element.
void StrictChain(const double* X, std::int32_t n, double* Y) {
    double sum = 0.0;
    for (std::int32_t i = 0; i < n; ++i) sum = sum + X[i] * X[i];
    Y[0] = std::sqrt(sum);
}

bool IsSingleVector(const Call& call) { return !call.magnitudes && OutputsOf(call) == 1; }

std::vector<double> RandomValues(std::size_t count) {
    std::mt19937_64 engine(12345);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::vector<double> values(count);
    for (double& v : values) v = value(engine);
    return values;
}

enum class Peer { Stream, OneStream, Chain, RunLoads };

// X's storage: n doubles starting `offsetBytes` past a 64-byte boundary.
class Input {
public:
    Input(const std::vector<double>& values, int offsetBytes)
        : storage_(values.size() + 16) {
        auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
        address = (address + 63) / 64 * 64 + static_cast<std::uintptr_t>(offsetBytes);
        data_ = reinterpret_cast<double*>(address);
        std::copy(values.begin(), values.end(), data_);
    }
    const double* data() const { return data_; }

private:
    std::vector<double> storage_;
    double* data_;
};

// The processor's choice: path and walk set, as the plug-in makes it.
SimdChoice Chosen() {
    SimdChoice choice{false, SimdPath::Scalar, WalkSet::Generic};
    ChooseSimdPath(&choice, kPinnedSimdPath);
    // The plans of this processor's caches, as the plug-in makes them.
    AdaptNormTiles(choice.caches);
    return choice;
}

// The loads-and-transposes walk is measured with each of these counts of
// groups, and the fastest is the limit, whichever count the kernel takes
// (which count loads fastest differs from run to run and by alignment).
constexpr int kRunLoadGroups[] = {1, 2, 4};

int RunLoadsLanes(const SimdChoice& choice) { return choice.path == SimdPath::Avx512 ? 8 : 4; }

// The loads-and-transposes walk of `groups` groups on the chosen path, the
// groups' runs adjacent where the chosen set's EuclidRuns takes them so for
// n values in runs of len (nullptr on a path without one).
RunLoadsWalk RunLoadsFor(const SimdChoice& choice, std::int64_t n, std::int32_t len, int groups) {
    const int lanes = RunLoadsLanes(choice);
    const bool adjacent = PlanRuns(lanes, NormBuildOf(choice.path, choice.set), n, len).route == NormRoute::CachedAdjacent;
    if (choice.path == SimdPath::Avx512) return RunLoadsAvx512(groups, adjacent);
    if (choice.path == SimdPath::Avx2) return RunLoadsAvx2(groups, adjacent);
    return nullptr;
}

// The values the loads-and-transposes walk of `groups` groups reads: whole
// tiles of groups * lanes runs only, so its rate counts no run it leaves out
// (100 runs on eight lanes in two groups: 96).
std::int64_t RunLoadsValues(const SimdChoice& choice, const Call& call, int groups) {
    const std::int64_t runs = call.n / call.len;
    const std::int64_t tileRuns = static_cast<std::int64_t>(groups) * RunLoadsLanes(choice);
    return runs / tileRuns * tileRuns * call.len;
}

// `kernels` nullptr: the peer instead of a kernel (`runLoadGroups`: the
// groups of Peer::RunLoads).
void Measure(benchmark::State& state, const Shape* shape, const NormKernelSet* kernels, Peer peer,
             int runLoadGroups) {
    const Call call = CallFor(*shape);
    const Input x(RandomValues(static_cast<std::size_t>(call.n)), shape->offsetBytes);
    std::vector<double> y(static_cast<std::size_t>(OutputsOf(call)));
    const SimdChoice chosen = Chosen();
    const RunLoadsWalk runLoads = RunLoadsFor(chosen, call.n, call.len, runLoadGroups);
    for (auto _ : state) {
        if (kernels != nullptr) {
            RunKernel(*kernels, call, x.data(), y.data());
        } else if (peer == Peer::Chain) {
            StrictChain(x.data(), call.n, y.data());
        } else if (peer == Peer::OneStream) {
            OneStreamLimit(x.data(), call.n, y.data(), OutputsOf(call));
        } else if (peer == Peer::RunLoads) {
            runLoads(x.data(), call.n, call.len, y.data());
        } else {
            StreamLimit(x.data(), call.n, y.data(), OutputsOf(call));
        }
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    const std::int64_t values =
        kernels == nullptr && peer == Peer::RunLoads ? RunLoadsValues(chosen, call, runLoadGroups) : call.n;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * values);
}

std::string NameOf(const Shape& shape, const std::string& what) {
    return std::string(shape.label) + "/" + what;
}

std::string RunLoadsName(const Shape& shape, int groups) {
    return NameOf(shape, "run loads/" + std::to_string(groups));
}

// The walk set whose kernels a set's table shares (the first set with the
// same kernel), so that alike sets are measured once.
WalkSet MeasuredSet(SimdPath path, WalkSet set) {
    for (const WalkSet earlier : kWalkSets) {
        if (NormKernelsFor(path, earlier).EuclidSliceSweep == NormKernelsFor(path, set).EuclidSliceSweep &&
            NormKernelsFor(path, earlier).EuclidRuns == NormKernelsFor(path, set).EuclidRuns &&
            NormKernelsFor(path, earlier).EuclidStrided == NormKernelsFor(path, set).EuclidStrided) {
            return earlier;
        }
    }
    return set;
}

std::string KernelRunName(const Shape& shape, const Call& call, SimdPath path, WalkSet set) {
    return NameOf(shape, std::string(KernelName(call)) + "/" + SimdPathName(path) + "/" + WalkSetName(set));
}

bool HasRunLoads(const Call& call) {
    return !call.magnitudes && call.kernel == NormKernel::Runs && call.len >= 8 && call.len % 8 == 0 &&
           OutputsOf(call) >= 64 &&
           RunLoadsFor(Chosen(), call.n, call.len, 1) != nullptr;
}

void PrintSummary(const bench_report::BestRateReporter& reporter, const std::vector<SimdPath>& paths) {
    const SimdChoice chosen = Chosen();
    std::printf("\nG elements of X per second, and each path and set's ratio to the limit beside it\n");
    std::printf("(8 streams, 1 stream: read X + write Y with fast-math, as eight streams side by side or\n");
    std::printf(" as one; the limit is the better of the two;\n");
    std::printf(" * the path and set this processor's plug-in runs: %s, %s)\n\n", SimdPathName(chosen.path),
                WalkSetName(chosen.set));
    std::printf("%-22s %-19s %7s %8s %7s %-7s", "shape", "kernel", "limit", "8 stream", "1 stream", "path");
    for (const WalkSet set : kWalkSets) std::printf(" %16s", WalkSetName(set));
    std::printf("\n");
    for (const Shape& shape : kShapes) {
        const Call call = CallFor(shape);
        const double eight = reporter.Rate(NameOf(shape, "limit"));
        if (eight == 0.0) continue;
        const double one = reporter.Rate(NameOf(shape, "one stream"));
        const double limit = one > eight ? one : eight;
        bool firstLine = true;
        for (const SimdPath path : paths) {
            if (firstLine) {
                std::printf("%-22s %-19s %7.2f", shape.label, KernelName(call), limit * 1e-9);
                std::printf(" %8.2f %8.2f", eight * 1e-9, one * 1e-9);
            } else {
                std::printf("%-22s %-19s %7s %8s %8s", "", "", "", "", "");
            }
            firstLine = false;
            std::printf(" %-7s", SimdPathName(path));
            for (const WalkSet set : kWalkSets) {
                const double rate = reporter.Rate(KernelRunName(shape, call, path, MeasuredSet(path, set)));
                const bool mark = path == chosen.path && set == chosen.set;
                if (rate == 0.0) {
                    std::printf(" %16s", "-");
                } else {
                    std::printf(" %6.2f (%5.2fx)%s", rate * 1e-9, rate / limit, mark ? "*" : " ");
                }
            }
            std::printf("\n");
        }
        if (IsSingleVector(call)) {
            const double chain = reporter.Rate(NameOf(shape, "chain"));
            const double kernel = reporter.Rate(KernelRunName(shape, call, chosen.path, MeasuredSet(chosen.path, chosen.set)));
            if (chain > 0.0) {
                std::printf("%-22s one strict chain, value by value: %.2f; the kernel* is %.2fx of it\n", "",
                            chain * 1e-9, kernel / chain);
            }
        }
        if (HasRunLoads(call)) {
            double loads = 0.0;
            int fastest = 0;
            for (const int groups : kRunLoadGroups) {
                const double rate = reporter.Rate(RunLoadsName(shape, groups));
                if (rate > loads) {
                    loads = rate;
                    fastest = groups;
                }
            }
            const double kernel = reporter.Rate(KernelRunName(shape, call, chosen.path, MeasuredSet(chosen.path, chosen.set)));
            if (loads > 0.0) {
                std::printf("%-22s loads and transposes only (%s, %s; fastest with %d group%s): %.2f; the kernel* is "
                            "%.2fx of it\n",
                            "", SimdPathName(chosen.path), WalkSetName(chosen.set), fastest,
                            fastest == 1 ? "" : "s", loads * 1e-9, kernel / loads);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<SimdPath> paths;
    for (const SimdPath path : kSimdPaths) {
        if (SimdPathSupported(path)) paths.push_back(path);
    }
    for (const Shape& shape : kShapes) {
        const Call call = CallFor(shape);
        benchmark::RegisterBenchmark(NameOf(shape, "limit").c_str(), Measure, &shape, nullptr, Peer::Stream, 0);
        benchmark::RegisterBenchmark(NameOf(shape, "one stream").c_str(), Measure, &shape, nullptr, Peer::OneStream,
                                     0);
        if (IsSingleVector(call)) {
            benchmark::RegisterBenchmark(NameOf(shape, "chain").c_str(), Measure, &shape, nullptr, Peer::Chain, 0);
        }
        if (HasRunLoads(call)) {
            for (const int groups : kRunLoadGroups) {
                benchmark::RegisterBenchmark(RunLoadsName(shape, groups).c_str(), Measure, &shape, nullptr,
                                             Peer::RunLoads, groups);
            }
        }
        for (const SimdPath path : paths) {
            for (const WalkSet set : kWalkSets) {
                if (MeasuredSet(path, set) != set) continue;
                benchmark::RegisterBenchmark(KernelRunName(shape, call, path, set).c_str(), Measure, &shape,
                                             &NormKernelsFor(path, set), Peer::Stream, 0);
            }
        }
    }
    if (!bench_report::InitializeWithDefaults(argc, argv)) return 1;
    bench_report::BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter, paths);
    benchmark::Shutdown();
    return 0;
}
