// Speed of the norm kernels on every vector-unit path beside the machine's
// limit for the same shape, in one run. For each shape, the kernel that the
// gateway's table picks (ChooseNormKernel) runs on every supported path, and
// beside it the limit on the same X and Y: a streaming read of X plus the
// write of Y (bench/limit_stream.cpp, the one source built with fast-math),
// and, on the shapes of a single vector, one strict chain s = s + x*x, which
// no kernel can beat without reordering the sum. The streaming read takes X
// as eight streams side by side, the most one core draws; the same read as
// one stream straight through is shown beside it. Every benchmark repeats on
// the same buffers, so the shapes that fit in the caches ("warm") run from
// them.
//
//   taskset -c 3 build/release/bench/vexlen_kernels_bench
//
// prints Google Benchmark's table (items_per_second = elements of X per
// second), then a summary: G elements/s of the limit and of each path, and
// each path's ratio to the limit. On a machine that others share, memory
// bandwidth drifts from second to second, so by default every benchmark runs
// five times in random interleaving and the medians count; Google Benchmark's
// own flags, given after these defaults, override them (e.g.
// --benchmark_filter='64x64' or --benchmark_repetitions=1).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/limit_stream.h"
#include "simd/paths.h"
#include "vexlen/kernel_choice.h"
#include "vexlen/kernels.h"

namespace {

// An array's extents and the dimension (1-based) of the norms.
struct Shape {
    const char* label;
    std::vector<std::int32_t> extents;
    int dim;
};

const Shape kShapes[] = {
    {"1e7x1 d=1", {10000000, 1}, 1},
    {"1x1e7 d=2", {1, 10000000}, 2},
    {"1000x10000 d=1", {1000, 10000}, 1},
    {"1000x10000 d=2", {1000, 10000}, 2},
    {"3x3e6 d=1", {3, 3000000}, 1},
    {"3e6x3 d=2", {3000000, 3}, 2},
    {"1e6x8 d=2", {1000000, 8}, 2},
    {"1e5x14 d=2 warm", {100000, 14}, 2},
    {"5x20x20000 d=2", {5, 20, 20000}, 2},
    {"100x100x1000 d=3", {100, 100, 1000}, 3},
    {"2x5e6 d=1", {2, 5000000}, 1},
    {"64x64 d=1 warm", {64, 64}, 1},
    {"64x64 d=2 warm", {64, 64}, 2},
    {"1e7x1 d=3 (AbsCopy)", {10000000, 1}, 3},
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

enum class Peer { Stream, OneStream, Chain };

// `path` < 0: the peer instead of a kernel.
void Measure(benchmark::State& state, const Shape* shape, int path, Peer peer) {
    const Call call = CallFor(*shape);
    const std::vector<double> x = RandomValues(static_cast<std::size_t>(call.n));
    std::vector<double> y(static_cast<std::size_t>(OutputsOf(call)));
    const NormKernelSet* kernels = path >= 0 ? &NormKernelsFor(static_cast<SimdPath>(path)) : nullptr;
    for (auto _ : state) {
        if (kernels != nullptr) {
            RunKernel(*kernels, call, x.data(), y.data());
        } else if (peer == Peer::Chain) {
            StrictChain(x.data(), call.n, y.data());
        } else if (peer == Peer::OneStream) {
            OneStreamLimit(x.data(), call.n, y.data(), OutputsOf(call));
        } else {
            StreamLimit(x.data(), call.n, y.data(), OutputsOf(call));
        }
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * call.n);
}

std::string NameOf(const Shape& shape, const std::string& what) {
    return std::string(shape.label) + "/" + what;
}

// Google Benchmark's console table, and each run's elements per second kept
// for the summary (the median when repetitions are asked for).
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end()) continue;
            const std::string name = run.run_name.str();
            if (run.aggregate_name.empty()) {
                if (medians_.count(name) == 0) rates_[name] = rate->second.value;
            } else if (run.aggregate_name == "median") {
                rates_[name] = rate->second.value;
                medians_[name] = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // 0 when the benchmark did not run (filtered out).
    double Rate(const std::string& name) const {
        const auto found = rates_.find(name);
        return found == rates_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> rates_;
    std::map<std::string, bool> medians_;
};

void PrintSummary(const RateReporter& reporter, const std::vector<SimdPath>& paths) {
    std::printf("\nG elements of X per second, and each path's ratio to the limit beside it\n");
    std::printf("(limit: read X + write Y with fast-math, eight streams; \"chain\": one strict chain;\n");
    std::printf(" 1 stream: the same read and write as one stream)\n\n");
    std::printf("%-22s %-19s %13s %8s", "shape", "kernel", "limit", "1 stream");
    for (const SimdPath path : paths) std::printf(" %15s", SimdPathName(path));
    std::printf("\n");
    for (const Shape& shape : kShapes) {
        const Call call = CallFor(shape);
        const bool chain = IsSingleVector(call);
        const double limit = reporter.Rate(NameOf(shape, chain ? "chain" : "limit"));
        if (limit == 0.0) continue;
        std::printf("%-22s %-19s %6.2f %-6s", shape.label, KernelName(call), limit * 1e-9,
                    chain ? "chain" : "stream");
        const double oneStream = reporter.Rate(NameOf(shape, "one stream"));
        if (oneStream == 0.0) {
            std::printf(" %8s", "-");
        } else {
            std::printf(" %8.2f", oneStream * 1e-9);
        }
        for (const SimdPath path : paths) {
            const double rate =
                reporter.Rate(NameOf(shape, std::string(KernelName(call)) + "/" + SimdPathName(path)));
            if (rate == 0.0) {
                std::printf(" %15s", "-");
            } else {
                std::printf(" %6.2f (%5.2fx)", rate * 1e-9, rate / limit);
            }
        }
        std::printf("\n");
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
        const bool chain = IsSingleVector(call);
        benchmark::RegisterBenchmark(NameOf(shape, chain ? "chain" : "limit").c_str(), Measure, &shape,
                                     -1, chain ? Peer::Chain : Peer::Stream);
        if (!chain) {
            benchmark::RegisterBenchmark(NameOf(shape, "one stream").c_str(), Measure, &shape, -1,
                                         Peer::OneStream);
        }
        for (const SimdPath path : paths) {
            benchmark::RegisterBenchmark(
                NameOf(shape, std::string(KernelName(call)) + "/" + SimdPathName(path)).c_str(),
                Measure, &shape, static_cast<int>(path), Peer::Stream);
        }
    }
    std::vector<char*> args{argv[0]};
    char repetitions[] = "--benchmark_repetitions=5";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    char minTime[] = "--benchmark_min_time=0.1";
    for (char* flag : {repetitions, interleaving, aggregates, minTime}) args.push_back(flag);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter, paths);
    benchmark::Shutdown();
    return 0;
}
