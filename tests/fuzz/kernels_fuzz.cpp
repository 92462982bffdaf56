// The norm kernels and the block search, called directly on shapes and
// problems made from the fuzzer's bytes within their preconditions, against
// the plain reference walks, bit for bit. Inputs are allocated to their exact
// size (and start at an odd offset when the bytes say so), so a read outside
// them shows under AddressSanitizer; outputs are filled with a sentinel and
// followed by guard slots, so an unwritten slot and a write past the end
// show.
//
// Every vector-unit path that the machine supports runs, the norm kernels
// and the search under every walk set.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/norm_reference.h"
#include "tests/search_reference.h"
#include "simd/paths.h"
#include "simd/settings.h"
#include "tornquil/scan_plan.h"
#include "tornquil/search.h"
#include "vexlen/kernels.h"

namespace {

using fuzz::Bytes;
using fuzz::Check;

// The kernels and the search of one vector-unit path.
struct Path {
    const char* name;
    SimdPath path;
    const NormKernelSet* kernels;
};

// Every path this machine supports; made on the first input.
std::vector<Path> SupportedPaths() {
    std::vector<Path> paths;
    for (const SimdPath path : kSimdPaths) {
        if (SimdPathSupported(path)) {
            paths.push_back(Path{SimdPathName(path), path, &NormKernelsFor(path, WalkSet::Generic)});
        }
    }
    return paths;
}

// The norm kernels of one path under one walk set.
struct NormPath {
    std::string name;
    const NormKernelSet* kernels;
};

// Every supported path under every walk set.
std::vector<NormPath> SupportedNormPaths() {
    std::vector<NormPath> paths;
    for (const SimdPath path : kSimdPaths) {
        if (!SimdPathSupported(path)) continue;
        for (const WalkSet set : kWalkSets) {
            paths.push_back(NormPath{std::string(SimdPathName(path)) + " " + WalkSetName(set),
                                     &NormKernelsFor(path, set)});
        }
    }
    return paths;
}

const std::vector<NormPath>& NormPaths() {
    static const std::vector<NormPath> paths = SupportedNormPaths();
    return paths;
}

const std::vector<Path>& Paths() {
    static const std::vector<Path> paths = SupportedPaths();
    return paths;
}

// A signalling NaN: no kernel stores one.
constexpr std::uint64_t kSentinel = 0x7FF0DEADBEEF0001ull;
constexpr std::size_t kGuardSlots = 4;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 51;
// Past the largest constant of the norm walks (slabs of 32768 values).
constexpr std::int64_t kMaxElements = 1 << 16;

// An array of exactly `count` doubles that starts `offset` doubles into its
// own allocation, so that its end is the allocation's end.
struct Exact {
    std::vector<double> storage;
    std::size_t offset;
    Exact(std::size_t count, std::size_t offsetIn) : storage(count + offsetIn), offset(offsetIn) {}
    double* data() { return storage.data() + offset; }
};

struct Shape {
    std::int32_t stride, len, slabs;
    std::int32_t n() const { return stride * len * slabs; }
    std::int32_t outputs() const { return stride * slabs; }
    std::string Describe() const {
        return "stride " + std::to_string(stride) + ", len " + std::to_string(len) + ", slabs " +
               std::to_string(slabs);
    }
};

Shape DecodeShape(Bytes& in) {
    const std::uint8_t kind = in.Byte();
    Shape shape{};
    if (kind >= 0xF0) {
        shape.stride = 1 + static_cast<std::int32_t>(in.Word() % 300);
    } else {
        const std::int32_t strides[] = {1, 1, 1 + static_cast<std::int32_t>(in.Pick(12)),
                                        1 + static_cast<std::int32_t>(in.Pick(40))};
        shape.stride = strides[kind % 4];
    }
    const std::uint8_t lenByte = in.Byte();
    shape.len = lenByte < 240 ? 1 + lenByte % 20 : 1 + static_cast<std::int32_t>(in.Word() % 400);
    // Few slabs, or up to 300 (runs and narrow slabs past two multiples of
    // the parts side by side).
    const std::uint8_t slabByte = in.Byte();
    shape.slabs = slabByte < 224 ? static_cast<std::int32_t>(slabByte % 6)
                                 : static_cast<std::int32_t>(in.Word() % 301);
    while (shape.slabs > 0 && std::int64_t{shape.stride} * shape.len * shape.slabs > kMaxElements)
        --shape.slabs;
    if (shape.slabs == 0 && in.Pick(4) != 0 && std::int64_t{shape.stride} * shape.len <= kMaxElements) {
        shape.slabs = 1;
    }
    return shape;
}

// The reference norms, and for each whether its NaN's bits are left open
// (its vector holds NaNs of more than one pattern once quiet).
void ReferenceWithOpenNaNs(const std::vector<double>& x, const Shape& shape, std::vector<double>& y,
                           std::vector<bool>& open) {
    y.assign(static_cast<std::size_t>(shape.outputs()), 0.0);
    ReferenceNorms(x.data(), shape.stride, shape.n(), shape.len, y.data());
    open.clear();
    for (std::int32_t b = 0; b < shape.slabs; ++b) {
        for (std::int32_t s = 0; s < shape.stride; ++s) {
            std::uint64_t pattern = 0;
            bool several = false;
            for (std::int32_t k = 0; k < shape.len; ++k) {
                const double v = x[static_cast<std::size_t>((b * shape.len + k) * shape.stride + s)];
                if (!std::isnan(v)) continue;
                const std::uint64_t quiet = BitsOf(v) | kQuietBit;
                several = several || (pattern != 0 && pattern != quiet);
                pattern = quiet;
            }
            open.push_back(several);
        }
    }
}

template <typename Name>
void CheckOutputs(const std::vector<double>& y, const std::vector<double>& expected,
                  const std::vector<bool>& open, const Name& what) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const bool same =
            BitsOf(y[i]) == BitsOf(expected[i]) || (open[i] && std::isnan(y[i]) && std::isnan(expected[i]));
        Check(same, [&] {
            return std::string(what() + ": output " + std::to_string(i) + " is " + fuzz::Hex(y[i]) +
                               ", expected " + fuzz::Hex(expected[i]));
        });
    }
    for (std::size_t i = expected.size(); i < y.size(); ++i) {
        Check(BitsOf(y[i]) == kSentinel, [&] { return std::string(what() + ": written past the outputs"); });
    }
}

template <typename Run>
void RunKernel(const char* kernel, const NormPath& path, const std::vector<double>& x, std::size_t offset,
               const Shape& shape, const std::vector<double>& expected, const std::vector<bool>& open,
               Run run) {
    Exact input(x.size(), offset);
    std::copy(x.begin(), x.end(), input.data());
    std::vector<double> y(expected.size() + kGuardSlots, FromBits(kSentinel));
    run(input.data(), y.data());
    CheckOutputs(y, expected, open,
                 [&] { return path.name + " " + kernel + ", " + shape.Describe(); });
}

void FuzzNorms(Bytes& in) {
    const Shape shape = DecodeShape(in);
    const std::size_t offset = in.Pick(2);
    std::vector<double> x(static_cast<std::size_t>(shape.n()));
    for (double& v : x) v = fuzz::Value(in);
    std::vector<double> expected;
    std::vector<bool> open;
    ReferenceWithOpenNaNs(x, shape, expected, open);
    std::vector<double> magnitudes(x.size());
    ReferenceMagnitudes(x.data(), shape.n(), magnitudes.data());
    const std::vector<bool> closed(x.size(), false);

    const std::int32_t n = shape.n();
    for (const NormPath& path : NormPaths()) {
        if (shape.stride == 1) {
            RunKernel("EuclidRuns", path, x, offset, shape, expected, open,
                      [&](const double* X, double* Y) { path.kernels->EuclidRuns(X, n, shape.len, Y); });
        }
        if (shape.stride == 1 && shape.len == 3) {
            RunKernel("EuclidTriples", path, x, offset, shape, expected, open,
                      [&](const double* X, double* Y) { path.kernels->EuclidTriples(X, n, Y); });
        }
        if (shape.len == 3 && shape.slabs <= 1) {
            RunKernel("EuclidThreeColumns", path, x, offset, shape, expected, open,
                      [&](const double* X, double* Y) {
                          path.kernels->EuclidThreeColumns(X, shape.stride * shape.slabs, Y);
                      });
        }
        RunKernel("EuclidStrided", path, x, offset, shape, expected, open,
                  [&](const double* X, double* Y) { path.kernels->EuclidStrided(X, shape.stride, n, shape.len, Y); });
        if (shape.len >= 2) {
            RunKernel(
                "EuclidSliceSweep", path, x, offset, shape, expected, open,
                [&](const double* X, double* Y) { path.kernels->EuclidSliceSweep(X, shape.stride, n, shape.len, Y); });
        }
        RunKernel("AbsCopy", path, x, offset, shape, magnitudes, closed,
                  [&](const double* X, double* Y) { path.kernels->AbsCopy(X, n, Y); });
    }
}

// Replays a fixed list of draws and counts those taken.
struct Replay {
    const std::vector<std::int32_t>* draws;
    std::size_t taken;
};

std::int32_t NextDraw(void* state) {
    auto* replay = static_cast<Replay*>(state);
    const std::int32_t draw = (*replay->draws)[replay->taken % replay->draws->size()];
    ++replay->taken;
    return draw;
}

// The draw `ahead` draws after the next one, without taking any.
std::int32_t PeekDraw(void* state, int ahead) {
    const auto* replay = static_cast<const Replay*>(state);
    return (*replay->draws)[(replay->taken + static_cast<std::size_t>(ahead)) % replay->draws->size()];
}

const double kBlockSizes[] = {1, 2, 3, 4, 5, 8, 2.5, 1.9999, 0.5, 3.25, 0.999, 6, 1, 2, 4, 7};

// The largest of the constants that shape the scan in any set of walk
// settings, so that the sizes below reach past one and two multiples of
// each: rows per chunk and per probe panel, members per panel, the widest
// group (eight lanes at most) and the probe block.
struct ScanExtents {
    std::int64_t rows = 0, members = 0, columns = 0, block = 0;
};
ScanExtents LargestScanExtents() {
    ScanExtents e;
    e.rows = std::max(kChunkRows, kProbePanelRows);
    e.members = kPanelMembers;
    e.columns = 8 * kGroupVectors;
    e.block = kProbeBlockDoubles;
    for (const WalkSet set : kWalkSets) {
        e.rows = std::max<std::int64_t>(e.rows, ShortRowsOf(set));
        for (const SimdPath path : kSimdPaths) {
            e.columns = std::max<std::int64_t>(e.columns, BuildTileOf(path, ScanBuildOf(path, set)).memberColumns);
        }
    }
    return e;
}

// The work of one search call on every path and set stays below this many
// pair-elements (times the trials), so that a run stays bounded.
constexpr std::int64_t kMaxScanWork = std::int64_t{1} << 20;

void FuzzSearch(Bytes& in) {
    static const ScanExtents largest = LargestScanExtents();
    // Mostly small sizes; else up to past twice the largest chunk of rows,
    // panel of members and group of columns, or a probe larger than the
    // largest probe block: the mode is the row byte divided by 14, so a row
    // byte below 14 keeps the small sizes.
    const std::uint8_t rowsByte = in.Byte();
    const int mode = rowsByte / 14 % 8;
    std::int64_t m = rowsByte % 14;
    std::int64_t columns = 1 + static_cast<std::int64_t>(in.Pick(30));
    std::int64_t probeColumns = static_cast<std::int64_t>(in.Pick(7));
    double blockSize = kBlockSizes[in.Pick(16)];
    // A count below `limit`, from two bytes when one cannot reach it.
    const auto below = [&in](std::int64_t limit) {
        const std::size_t bytes = limit > 256 ? in.Byte() | std::size_t{in.Byte()} << 8 : in.Byte();
        return static_cast<std::int64_t>(bytes % static_cast<std::size_t>(limit));
    };
    if (mode == 1 || mode == 4) m = below(2 * largest.rows + 3);
    if (mode == 2 || mode == 4) {
        blockSize = 1 + static_cast<double>(below(2 * largest.members + 2)) + (in.Pick(3) == 0 ? 0.5 : 0.0);
        columns = static_cast<std::int64_t>(std::ceil(blockSize)) * (1 + below(3));
    }
    if (mode == 3 || mode == 4) probeColumns = below(2 * largest.columns + 3);
    if (mode == 5) {
        // Rows past a chunk, and more columns than the block holds whole.
        m = largest.rows / 2 + below(2 * largest.rows);
        probeColumns = largest.block / m + 1 + below(largest.columns + 1);
    }
    // Bounded work: fewer members, then fewer probe columns, when needed.
    const auto workOf = [&] {
        return std::max<std::int64_t>(m, 1) * probeColumns * static_cast<std::int64_t>(std::ceil(blockSize));
    };
    while (workOf() > kMaxScanWork && blockSize > 1) blockSize = std::floor(blockSize / 2);
    if (workOf() > kMaxScanWork) probeColumns = kMaxScanWork / std::max<std::int64_t>(m, 1);
    const auto g = static_cast<std::int64_t>(blockSize);
    const auto members = static_cast<std::int64_t>(std::ceil(blockSize));
    const std::int64_t blocks = g >= 1 ? (columns >= members ? (columns - members) / g + 1 : 0) : 1;
    if (blocks == 0) probeColumns = 0;  // no block fits: nothing may be scanned
    const std::int32_t n = mode == 0 || mode > 5 ? 1 + static_cast<std::int32_t>(in.Pick(12))
                                                 : 1 + static_cast<std::int32_t>(in.Pick(3));
    const double fraction = in.Pick(3) == 0 ? 0.75 : 0.0;

    std::vector<double> list(static_cast<std::size_t>(n));
    for (double& entry : list) {
        entry = g >= 1 ? static_cast<double>(1 + static_cast<std::int64_t>(in.Pick(
                                                     static_cast<std::size_t>(blocks > 0 ? blocks : 1)))) +
                             fraction
                       : fuzz::Value(in);  // below 1, every block is pool column 0
    }
    Exact pool(static_cast<std::size_t>(m * columns), in.Pick(2));
    for (std::int64_t i = 0; i < m * columns; ++i) pool.data()[i] = fuzz::Value(in);
    Exact probe(static_cast<std::size_t>(m * probeColumns), in.Pick(2));
    for (std::int64_t i = 0; i < m * probeColumns; ++i) probe.data()[i] = fuzz::Value(in);
    const double targetLevel = fuzz::Value(in);
    const double trialLimit = static_cast<double>(n) + (in.Pick(2) == 0 ? 0.5 : 0.0);

    std::vector<std::int32_t> draws(static_cast<std::size_t>(n));
    std::mt19937 engine(static_cast<std::uint32_t>(in.Word()));
    for (std::int32_t& draw : draws) {
        const std::uint8_t selector = in.Byte();
        draw = selector < 200 ? static_cast<std::int32_t>(engine() >> 1)
                              : (selector < 228 ? 2147483647 : static_cast<std::int32_t>(selector % 8));
    }

    SearchInputs inputs{};
    inputs.trialLimit = trialLimit;
    inputs.blockNumbers = list.data();
    inputs.pool = pool.data();
    inputs.poolRows = static_cast<std::int32_t>(m);
    inputs.probe = probe.data();
    inputs.probeColumns = static_cast<std::int32_t>(probeColumns);
    inputs.targetLevel = targetLevel;
    inputs.blockSize = blockSize;
    inputs.poolColumns = columns;

    Replay reference{&draws, 0};
    inputs.generator = DrawSource{NextDraw, &reference, nullptr};
    const SearchResult expected = ReferenceBlockMaxSearch(inputs);
    const auto what = [&] {
        return "m " + std::to_string(m) + ", columns " + std::to_string(columns) + ", probes " +
               std::to_string(probeColumns) + ", block size " + std::to_string(blockSize) + ", trials " +
               std::to_string(n);
    };
    for (const Path& path : Paths()) {
      for (const WalkSet set : kWalkSets) {
        // The probe block, sized exactly, so that a write past it shows.
        std::vector<double> scratch(
            static_cast<std::size_t>(SearchScratchLength(inputs.poolRows, inputs.probeColumns, set)));
        Replay replay{&draws, 0};
        inputs.generator = DrawSource{NextDraw, &replay, PeekDraw};
        const SearchResult got =
            BlockMaxSearch(inputs, path.path, set, scratch.empty() ? nullptr : scratch.data());
        const auto where = [&] {
            return std::string(path.name) + " " + WalkSetName(set) + " search, " + what();
        };
        Check(replay.taken == DrawsOfSearch(trialLimit, reference.taken),
              [&] { return std::string(where() + ": draws taken"); });
        Check(got.trials == expected.trials && got.blockNumber == expected.blockNumber &&
                  got.member == expected.member && got.probeColumn == expected.probeColumn,
              [&] { return std::string(where() + ": trials, block, member or probe column"); });
        Check(BitsOf(got.bestValue) == BitsOf(expected.bestValue), [&] {
            return std::string(where() + ": best " + fuzz::Hex(got.bestValue) + ", expected " +
                               fuzz::Hex(expected.bestValue));
        });
      }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    if (in.Byte() % 2 == 0) {
        FuzzNorms(in);
    } else {
        FuzzSearch(in);
    }
    return 0;
}
