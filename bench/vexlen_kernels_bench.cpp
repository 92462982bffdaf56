// Speed of the norm kernels against the plain walk on the same shapes, in
// one run: each kernel benchmark "Kernel/shape" has a peer "Reference/..."
// with the same input, so the ratio of their items_per_second (elements of X
// per second) can be read off directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/norm_reference.h"
#include "vexlen/kernels.h"

namespace {

enum class Kernel { Runs, Triples, ThreeColumns, Strided, SliceSweep, Magnitudes };

struct Shape {
    Kernel kernel;
    std::int32_t stride;
    std::int32_t len;
    std::int32_t slabs;
};

const char* NameOf(Kernel kernel) {
    switch (kernel) {
        case Kernel::Runs: return "EuclidRuns";
        case Kernel::Triples: return "EuclidTriples";
        case Kernel::ThreeColumns: return "EuclidThreeColumns";
        case Kernel::Strided: return "EuclidStrided";
        case Kernel::SliceSweep: return "EuclidSliceSweep";
        case Kernel::Magnitudes: return "AbsCopy";
    }
    return "";
}

void RunKernel(const Shape& shape, const double* x, std::int32_t n, double* y) {
    switch (shape.kernel) {
        case Kernel::Runs: EuclidRuns(x, n, shape.len, y); break;
        case Kernel::Triples: EuclidTriples(x, n, y); break;
        case Kernel::ThreeColumns: EuclidThreeColumns(x, shape.stride, y); break;
        case Kernel::Strided: EuclidStrided(x, shape.stride, n, shape.len, y); break;
        case Kernel::SliceSweep: EuclidSliceSweep(x, shape.stride, n, shape.len, y); break;
        case Kernel::Magnitudes: AbsCopy(x, n, y); break;
    }
}

void RunReference(const Shape& shape, const double* x, std::int32_t n, double* y) {
    if (shape.kernel == Kernel::Magnitudes) {
        ReferenceMagnitudes(x, n, y);
    } else {
        ReferenceNorms(x, shape.stride, n, shape.len, y);
    }
}

std::vector<double> RandomValues(std::size_t count) {
    std::mt19937_64 engine(12345);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::vector<double> values(count);
    for (double& v : values) v = value(engine);
    return values;
}

void Measure(benchmark::State& state, Shape shape, bool reference) {
    const std::int32_t n = shape.stride * shape.len * shape.slabs;
    const std::vector<double> x = RandomValues(static_cast<std::size_t>(n));
    std::vector<double> y(static_cast<std::size_t>(n));
    for (auto _ : state) {
        if (reference) {
            RunReference(shape, x.data(), n, y.data());
        } else {
            RunKernel(shape, x.data(), n, y.data());
        }
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

// About 2^16 elements each (half a megabyte of input), so the data stays in
// the caches and the arithmetic is measured; a few larger shapes (8 MB and
// more) show the memory-bound end. EuclidStrided and EuclidSliceSweep share
// some shapes, so the two strategies can be compared as well.
const Shape kShapes[] = {
    {Kernel::Runs, 1, 2, 32768},
    {Kernel::Runs, 1, 4, 16384},
    {Kernel::Runs, 1, 5, 13107},
    {Kernel::Runs, 1, 7, 9362},
    {Kernel::Runs, 1, 13, 5041},
    {Kernel::Runs, 1, 50, 1310},
    {Kernel::Runs, 1, 1000, 65},
    {Kernel::Runs, 1, 65536, 1},
    {Kernel::Runs, 1, 4, 1048576},
    {Kernel::Triples, 1, 3, 21845},
    {Kernel::Triples, 1, 3, 1048576},
    {Kernel::ThreeColumns, 21845, 3, 1},
    {Kernel::ThreeColumns, 1048576, 3, 1},
    {Kernel::Strided, 2, 5, 6553},
    {Kernel::Strided, 5, 7, 1872},
    {Kernel::Strided, 1000, 5, 13},
    {Kernel::Strided, 8000, 8, 1},
    {Kernel::Strided, 2, 8, 4096},
    {Kernel::Strided, 5, 20, 655},
    {Kernel::Strided, 1000, 50, 1},
    {Kernel::Strided, 5000, 14, 1},
    {Kernel::Strided, 75000, 14, 1},
    {Kernel::SliceSweep, 2, 8, 4096},
    {Kernel::SliceSweep, 100, 8, 80},
    {Kernel::SliceSweep, 5, 20, 655},
    {Kernel::SliceSweep, 1000, 50, 1},
    {Kernel::SliceSweep, 5000, 14, 1},
    {Kernel::SliceSweep, 75000, 14, 1},
    {Kernel::Magnitudes, 1, 1, 65536},
    {Kernel::Magnitudes, 1, 1, 4194304},
};

}  // namespace

int main(int argc, char** argv) {
    for (const Shape& shape : kShapes) {
        const std::string label = "/stride:" + std::to_string(shape.stride) +
                                  "/len:" + std::to_string(shape.len) +
                                  "/slabs:" + std::to_string(shape.slabs);
        const std::string name = NameOf(shape.kernel);
        benchmark::RegisterBenchmark((name + label).c_str(), Measure, shape, false);
        benchmark::RegisterBenchmark(("Reference/" + name + label).c_str(), Measure, shape, true);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
