// The norm kernels of every vector-unit path the machine supports under
// every walk set, each called directly and held bit for bit against the
// plain walk of tests/norm_reference.h, and the magnitudes against known bit
// patterns. Inputs are sized exactly, so a read before or past X shows under
// AddressSanitizer; outputs are filled with a sentinel and followed by guard
// slots, so an unwritten slot, a read of an output slot before it was written
// and a write past the outputs all show.
#include "vexlen/kernels.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "simd/paths.h"
#include "simd/settings.h"
#include "vexlen/norm_settings.h"
#include "vexlen/kernel_sets.h"
#include "vexlen/norm_plan.h"
#include "tests/bits.h"
#include "tests/guarded_buffer.h"
#include "tests/norm_reference.h"

// Test names and failure messages show a path and a set by their names.
static void PrintTo(SimdPath path, std::ostream* out) { *out << SimdPathName(path); }
static void PrintTo(WalkSet set, std::ostream* out) { *out << WalkSetName(set); }

namespace {

// A signalling NaN: no kernel ever stores one (a NaN result is quiet).
constexpr std::uint64_t kSentinel = 0x7FF0DEADBEEF0001;
constexpr std::size_t kGuardSlots = 3;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 51;

const double kInf = std::numeric_limits<double>::infinity();

// Slabs of stride * len values; vector (b, s) holds X[b*stride*len + k*stride + s].
struct Shape {
    std::int32_t stride;
    std::int32_t len;
    std::int32_t slabs;
};

std::int32_t CountOf(const Shape& shape) { return shape.stride * shape.len * shape.slabs; }
std::int32_t OutputsOf(const Shape& shape) { return shape.stride * shape.slabs; }

std::string Describe(const Shape& shape) {
    return "stride " + std::to_string(shape.stride) + ", len " + std::to_string(shape.len) +
           ", slabs " + std::to_string(shape.slabs);
}

double& ValueAt(std::vector<double>& x, const Shape& shape, std::int32_t vector, std::int32_t k) {
    const std::int32_t slab = vector / shape.stride;
    const std::int32_t offset = vector % shape.stride;
    return x[static_cast<std::size_t>(slab * shape.stride * shape.len + k * shape.stride + offset)];
}

struct NormKernel {
    const char* name;
    bool (*serves)(const Shape&);
    void (*run)(const NormKernelSet& kernels, const double* X, const Shape& shape, double* Y);
};

// Every norm kernel, with the shapes whose layout it serves.
const NormKernel kNormKernels[] = {
    {"EuclidRuns", [](const Shape& s) { return s.stride == 1; },
     [](const NormKernelSet& k, const double* X, const Shape& s, double* Y) {
         k.EuclidRuns(X, CountOf(s), s.len, Y);
     }},
    {"EuclidTriples", [](const Shape& s) { return s.stride == 1 && s.len == 3; },
     [](const NormKernelSet& k, const double* X, const Shape& s, double* Y) {
         k.EuclidTriples(X, CountOf(s), Y);
     }},
    {"EuclidThreeColumns", [](const Shape& s) { return s.len == 3 && s.slabs == 1; },
     [](const NormKernelSet& k, const double* X, const Shape& s, double* Y) {
         k.EuclidThreeColumns(X, s.stride, Y);
     }},
    {"EuclidStrided", [](const Shape&) { return true; },
     [](const NormKernelSet& k, const double* X, const Shape& s, double* Y) {
         k.EuclidStrided(X, s.stride, CountOf(s), s.len, Y);
     }},
    {"EuclidSliceSweep", [](const Shape& s) { return s.len >= 2; },
     [](const NormKernelSet& k, const double* X, const Shape& s, double* Y) {
         k.EuclidSliceSweep(X, s.stride, CountOf(s), s.len, Y);
     }},
};

// The sizes that shape the walks for one path and walk set, read from the
// tiles that plan the calls (vexlen/norm_plan.h), so that the boundaries
// below are those of the code that decides the routes.
struct WalkConstants {
    int lanes;
    int runParts;       // EuclidRuns: runs side by side, one part each
    // EuclidRuns over at most cachedRunValues values (0: never) in runs of
    // at least cachedRunLength: runs side by side, the groups' runs adjacent,
    // or from distant parts from cachedPartsRunLength on in inputs of more
    // than level1Values values.
    int cachedRunTile;
    std::int64_t cachedRunValues;
    std::int32_t cachedRunLength;
    std::int32_t cachedPartsRunLength;
    std::int64_t level1Values;
    // ... and in runs of the lanes to shortRunLength - 1 values (0: none)
    // in inputs of at most memoryValues: tiles of shortRunTile runs, each
    // lane's runs adjacent.
    int shortRunTile;
    std::int32_t shortRunLength;
    // ... and in runs from shortRunLength to adjacentRunLength - 1 (0: none):
    // tiles of cachedRunTile runs, likewise.
    std::int32_t adjacentRunLength;
    // ... and, in inputs of more than memoryValues, runs of memoryPartsLeast
    // to memoryPartsMost values (0: none): groups from distant parts.
    std::int32_t memoryPartsLeast;
    std::int32_t memoryPartsMost;
    // ... and, in inputs of more than cachedRunValues, runs of at least
    // longRunLength values (0: none) likewise.
    std::int32_t longRunLength;
    int shortRunParts;  // pairs and triples: parts side by side
    int stepVectors;    // vectors per step of the loops without chains
    int blockSlots;     // EuclidStrided and EuclidSliceSweep: slots per block
    int foldedSlices;
    std::int64_t plainSweepSlots;
    // ... and slabs of more than plainSweepLength slices from memory, of any
    // window (none: 0).
    int plainSweepLength;
    // ... and from the last-level cache, in inputs of more than
    // cachedSweepValues (0: never), windows of more than wideSweepSlots
    // summed whole.
    std::int64_t cachedSweepValues;
    std::int64_t wideSweepSlots;
    int sweepBlockSlots;
    std::int64_t wholeSlabValues;
    bool alignBlocks;
    // Inputs of more than memoryValues values take the plain sweep and the
    // lane set of large slabs below; smaller ones fold slices on the full
    // width.
    std::int64_t memoryValues;
    // Windows of blockSlots to wholeWindowSlots slots (0: none) in inputs of
    // more than wholeWindowValues values and at most memoryValues: one
    // block, summed whole; of a whole number of vectors only up to
    // evenWholeWindowSlots.
    int wholeWindowSlots;
    int evenWholeWindowSlots;
    std::int64_t wholeWindowValues;
    // Windows of a block or more in slabs beyond wholeSlabValues: the lanes,
    // the slots per block and per block of the passes of one slice of the
    // lane set they are summed on (half the width's, if the set says so),
    // in inputs of more than memoryValues values.
    int largeLanes;
    int largeBlockSlots;
    int largeSweepBlockSlots;
    // Of those, the slabs EuclidStrided sums whole with at least
    // quarterLaneSlices slices (0: none), and the slots per block of the
    // lane set of a quarter of the width they are summed on (0: none).
    int quarterLaneSlices;
    int quarterBlockSlots;
    // EuclidRuns: at most this many runs of two chain blocks or more take
    // their chains a block at a time (no block: 0).
    int fewLongRuns;
    std::int64_t chainBlockValues;
    // EuclidStrided and EuclidSliceSweep: windows of at most this many slots
    // take their chains a block at a time, side by side (none: 0).
    int chainWindowSlots;
    std::int64_t chainWindowValues;
    // Groups of runs from the caches load their blocks' rows whole.
    bool wholeRowTransposes;
    // Narrow windows' slabs taken one at a time from memory prefetch this
    // far ahead (none: 0).
    int narrowAheadBytes;
    int narrowParts[64];  // parts side by side for widths below a block (at most 63)
};

WalkConstants ConstantsFor(SimdPath path, WalkSet set) {
    const int lanes = NormLanesOf(path);
    const NormBuild build = NormBuildOf(path, set);
    const NormTiles& t = PlannedTiles(lanes, build);
    const NormTiles& large = t.largeSlabsOnHalf ? PlannedTiles(lanes / 2, build) : t;
    WalkConstants c{t.lanes, t.runParts, t.cachedRunTile, t.cachedRunValues, t.cachedRunLength,
                    t.cachedPartsRunLength, t.level1Values, t.shortRunTile, t.shortRunLength, t.adjacentRunLength,
                    t.memoryPartsLeast, t.memoryPartsMost, t.longRunLength, t.shortRunParts,
                    t.stepVectors,
                    t.blockSlots, t.foldedSlices, t.plainSweepSlots, t.plainSweepLength, t.cachedSweepValues, t.wideSweepSlots, t.sweepBlockSlots, t.wholeSlabValues,
                    t.alignBlocks, t.memoryValues, t.wholeWindowSlots, t.evenWholeWindowSlots, t.wholeWindowValues,
                    large.lanes, large.blockSlots, large.sweepBlockSlots,
                    t.quarterLaneSlices, t.quarterLaneSlices > 0 ? t.quarterBlockVectors * lanes / 4 : 0,
                    t.fewLongRuns, t.chainBlockValues, t.chainWindowSlots, t.chainWindowValues, t.wholeRowTransposes, t.narrowAheadBytes, {}};
    // The packing of the lane set a narrow window is planned on.
    for (int width = 1; width < t.blockSlots && width < 64; ++width) {
        const NormPlan plan = PlanSlabs(lanes, build, width, std::int64_t{width} * 3, 3, false);
        c.narrowParts[width] = vexlen::NarrowParts(PlannedTiles(plan.laneCount, build), width);
    }
    return c;
}

// Just below, at and just above one and two multiples of a constant (at
// least `least`).
std::set<std::int32_t> AroundMultiples(std::int64_t constant, std::int32_t least = 1) {
    std::set<std::int32_t> sizes;
    for (const std::int64_t multiple : {constant, 2 * constant}) {
        for (const std::int64_t delta : {-1, 0, 1}) {
            if (multiple + delta >= least) sizes.insert(static_cast<std::int32_t>(multiple + delta));
        }
    }
    return sizes;
}

using PathAndSet = std::tuple<SimdPath, WalkSet>;

// Each test runs once per path and walk set; a path the machine lacks is
// skipped.
class OnPath : public ::testing::TestWithParam<PathAndSet> {
protected:
    void SetUp() override {
        if (!SimdPathSupported(Path())) {
            GTEST_SKIP() << "this machine does not support the " << SimdPathName(Path()) << " path";
        }
    }
    SimdPath Path() const { return std::get<0>(GetParam()); }
    WalkSet Set() const { return std::get<1>(GetParam()); }
    const NormKernelSet& Kernels() const { return NormKernelsFor(Path(), Set()); }
    WalkConstants Constants() const { return ConstantsFor(Path(), Set()); }
};

// The kernel's outputs as bit patterns; checks that the guard slots after
// them are untouched.
// `offset`: X starts that many doubles into an allocation of its exact size
// plus the offset (for the alignment of the loads).
std::vector<std::uint64_t> KernelBits(const NormKernelSet& kernels, const NormKernel& kernel,
                                      const std::vector<double>& x, const Shape& shape,
                                      std::size_t offset = 0) {
    const std::size_t outputs = static_cast<std::size_t>(OutputsOf(shape));
    std::vector<double> y(outputs + kGuardSlots, FromBits(kSentinel));
    std::vector<double> input(offset + x.size());
    std::copy(x.begin(), x.end(), input.begin() + static_cast<std::ptrdiff_t>(offset));
    kernel.run(kernels, input.data() + offset, shape, y.data());
    for (std::size_t i = outputs; i < y.size(); ++i) {
        EXPECT_EQ(BitsOf(y[i]), kSentinel) << kernel.name << " wrote past its outputs, slot " << i;
    }
    y.resize(outputs);
    return BitsOf(y);
}

std::vector<std::uint64_t> ReferenceBits(const std::vector<double>& x, const Shape& shape) {
    std::vector<double> y(static_cast<std::size_t>(OutputsOf(shape)));
    ReferenceNorms(x.data(), shape.stride, CountOf(shape), shape.len, y.data());
    return BitsOf(y);
}

// Values of either sign with exponents from -8 to 8: sums of squares round at
// most additions, so a different order of additions shows in the bits.
std::vector<double> RandomValues(std::size_t count, std::mt19937_64& engine) {
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-8, 8);
    std::vector<double> values(count);
    for (double& value : values) value = std::ldexp(mantissa(engine), exponent(engine));
    return values;
}

// The tiles of the walks (vexlen/norm_walks.h), per path with 1, 2 and 4 lanes:
// EuclidRuns takes 8 runs at a time, one from each of 8 parts of the runs, then
// groups of one run per lane, then more than one group's worth as two groups,
// the second of the last runs (overlapping the first), or the last runs in a
// partial group (or one run alone), each run in blocks of one value per lane
// plus a tail block; runs of 1, 2 and 3 values go 2 vectors per step, then one
// vector, then a partial one. Strides and windows are cut into blocks of 8
// vectors (8, 16 or 32 slots) plus a block of the rest, whole vectors and a
// partial one; narrower ones are walked whole, slabs of several parts side by
// side.
//
// Strides: narrow with every partial width on every path, exactly one
// block, a block and one slot, blocks plus a partial vector and whole ones.
const std::int32_t kStrides[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 13,
                                 15, 16, 17, 23, 31, 32, 33, 37, 47, 67};
// Run lengths: the runs of 1, 2 and 3 values, blocks of 4 with every tail,
// and longer runs.
const std::int32_t kLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 17};
// Slab (or run) counts: a single run, partial groups, whole groups, groups
// of 8 with leftovers; narrow slabs go in 2 to 12 parts side by side,
// with one or several slabs per part and leftovers.
const std::int32_t kSlabCounts[] = {1, 2, 3, 5, 7, 9, 17, 23, 53};

// Slabs of more than 32768 values, where the slice sweep folds groups of 8
// slices per pass: len mod 8 of 0, 1 and 5, windows of whole blocks only and
// of blocks plus a remainder, and two slabs.
const Shape kFoldedShapes[] = {{64, 520, 1}, {33, 1001, 1}, {37, 997, 2}, {1000, 40, 1}};

// Pairs and triples in numbers where the walk splits them into four parts
// side by side (at least 8, 16 or 32 of them with 1, 2 or 4 lanes), with
// every remainder after the parts: whole steps, single vectors, a tail. The
// same numbers of longer runs make 8 parts of several runs each, exactly
// (32) or with every kind of leftover.
const std::int32_t kManyRuns[] = {32, 45, 63, 77, 131};

TEST(NormKernels, RandomDataTellsSummationOrdersApart) {
    std::mt19937_64 engine(1);
    const std::vector<double> x = RandomValues(17 * 64, engine);
    int differing = 0;
    for (std::size_t v = 0; v < 64; ++v) {
        const double* run = x.data() + 17 * v;
        double backwards = 0.0;
        for (int k = 16; k >= 0; --k) backwards = backwards + run[k] * run[k];
        if (BitsOf(std::sqrt(backwards)) != BitsOf(ReferenceNorm(run, 1, 17))) ++differing;
    }
    EXPECT_GT(differing, 0) << "the random data cannot tell a reordered sum from the reference";
}

// Every kernel on one shape, against the reference, with several fills: a
// remainder path may see only one vector per call, and a wrong order changes
// a root only now and then.
void ExpectReferenceBits(const NormKernelSet& kernels, const Shape& shape, int fills,
                         std::mt19937_64& engine, std::size_t offset = 0) {
    for (int fill = 0; fill < fills; ++fill) {
        const std::vector<double> x = RandomValues(static_cast<std::size_t>(CountOf(shape)), engine);
        const std::vector<std::uint64_t> expected = ReferenceBits(x, shape);
        for (const NormKernel& kernel : kNormKernels) {
            if (!kernel.serves(shape)) continue;
            SCOPED_TRACE(std::string(kernel.name) + ", " + Describe(shape) + ", offset " +
                         std::to_string(offset));
            EXPECT_EQ(KernelBits(kernels, kernel, x, shape, offset), expected);
        }
    }
}

TEST_P(OnPath, EveryKernelMatchesTheReferenceOnEveryShape) {
    std::mt19937_64 engine(2);
    for (const std::int32_t stride : kStrides) {
        for (const std::int32_t len : kLengths) {
            for (const std::int32_t slabs : kSlabCounts) {
                ExpectReferenceBits(Kernels(), Shape{stride, len, slabs}, 3, engine);
            }
        }
    }
}

// The boundaries of every constant that shapes a walk, taken from the walks'
// own constants for this path and set: sizes just below, at and just above
// one and two multiples of each.
TEST_P(OnPath, EveryWalkConstantsBoundaries) {
    const WalkConstants c = Constants();
    const int W = c.lanes;
    std::mt19937_64 engine(7);
    // EuclidRuns: runs in parts side by side, runs of lengths around the lanes
    // (blocks of one value per lane, the tail block, runs shorter than the
    // lanes); pairs and triples in parts side by side, in steps of vectors.
    for (const std::int32_t runs : AroundMultiples(c.runParts)) {
        for (const std::int32_t len : AroundMultiples(W, 4)) {
            ExpectReferenceBits(Kernels(), Shape{1, len, runs}, 1, engine);
        }
    }
    // Short runs in tiles of several groups: the tiles and the runs left
    // over, at the lanes, with a tail block, and at the longest such run.
    if (c.shortRunLength > 0) {
        for (const std::int32_t runs : AroundMultiples(c.shortRunTile)) {
            for (const std::int32_t len : {W, W + 1, c.shortRunLength - 1, c.shortRunLength}) {
                ExpectReferenceBits(Kernels(), Shape{1, len, runs}, 1, engine);
            }
        }
    }
    // Small inputs of runs long enough for tiles of their own: those tiles,
    // on each side of the shortest such run and of the shortest run whose
    // groups come from distant parts; the parts of larger inputs; and the
    // inputs on each side of the size where the walks change.
    if (c.cachedRunValues > 0) {
        const std::int32_t shortest = c.cachedRunLength;
        const std::int32_t parts = c.cachedPartsRunLength;
        for (const std::int32_t runs : AroundMultiples(c.cachedRunTile)) {
            for (const std::int32_t len :
                 {shortest - 1, shortest, shortest + 1, shortest + W + 3, parts - 1, parts, parts + W + 1}) {
                ExpectReferenceBits(Kernels(), Shape{1, len, runs}, 1, engine);
            }
        }
        for (const std::int32_t runs : AroundMultiples(c.runParts)) {
            const auto len = static_cast<std::int32_t>(c.cachedRunValues / runs + 1);
            ExpectReferenceBits(Kernels(), Shape{1, len, runs}, 1, engine);
        }
        for (const std::int32_t len : {shortest, shortest + 3, parts + 3}) {
            const auto runs = static_cast<std::int32_t>(c.cachedRunValues / len);
            for (const std::int32_t more : {0, 1}) {
                ExpectReferenceBits(Kernels(), Shape{1, len, runs + more}, 1, engine);
            }
        }
        for (const std::int32_t len : {parts, parts + 3}) {
            const auto runs = static_cast<std::int32_t>(c.level1Values / len);
            for (const std::int32_t more : {0, 1}) {
                ExpectReferenceBits(Kernels(), Shape{1, len, runs + more}, 1, engine);
            }
        }
    }
    for (const std::int32_t len : {4, 5, 7}) {
        for (const std::int32_t runs : AroundMultiples(W)) ExpectReferenceBits(Kernels(), Shape{1, len, runs}, 1, engine);
    }
    for (const std::int32_t len : {1, 2, 3}) {
        for (const std::int64_t step : {std::int64_t{W}, std::int64_t{c.stepVectors} * W,
                                        std::int64_t{c.shortRunParts} * c.stepVectors * W}) {
            for (const std::int32_t runs : AroundMultiples(step)) {
                ExpectReferenceBits(Kernels(), Shape{1, len, runs}, 1, engine);
            }
        }
    }
    // Three columns: rows in steps of vectors.
    for (const std::int32_t rows : AroundMultiples(std::int64_t{c.stepVectors} * W)) {
        ExpectReferenceBits(Kernels(), Shape{rows, 3, 1}, 1, engine);
    }
    // Windows around one and two blocks and around the lanes within a block.
    std::set<std::int32_t> strides = AroundMultiples(c.blockSlots);
    for (const std::int32_t s : AroundMultiples(W)) strides.insert(s);
    strides.insert(c.blockSlots + W);
    strides.insert(c.blockSlots + W - 1);
    for (const std::int32_t stride : strides) {
        for (const std::int32_t len : {2, 5}) {
            for (const std::int32_t slabs : {1, 3}) ExpectReferenceBits(Kernels(), Shape{stride, len, slabs}, 1, engine);
        }
    }
    // Narrow windows: slab counts around one and two multiples of the parts
    // side by side, for the widths where the packing changes.
    std::set<std::int32_t> narrow = {1, W - 1, W, W + 1, c.blockSlots - 1, c.blockSlots / 2, c.blockSlots / 2 + 1};
    for (const std::int32_t width : narrow) {
        if (width < 1 || width >= c.blockSlots) continue;
        for (const std::int32_t slabs : AroundMultiples(c.narrowParts[width])) {
            ExpectReferenceBits(Kernels(), Shape{width, 3, slabs}, 1, engine);
        }
    }
    // The whole-slab limit: a slab of a window wider than a block just below,
    // at and just above it (strides that divide the slab's size exactly).
    for (const std::int64_t target : {c.wholeSlabValues - 2, c.wholeSlabValues, c.wholeSlabValues + 2}) {
        for (std::int64_t stride = c.blockSlots + 1; stride <= target / 2; ++stride) {
            if (target % stride != 0) continue;
            ExpectReferenceBits(Kernels(), Shape{static_cast<std::int32_t>(stride),
                                                 static_cast<std::int32_t>(target / stride), 1},
                                1, engine);
            break;
        }
    }
    // Windows just below, at and just above the widest swept one slice per
    // pass, and around one and two blocks of those passes, in slabs beyond
    // the whole-slab limit.
    std::set<std::int32_t> swept = AroundMultiples(c.sweepBlockSlots, c.blockSlots);
    // ... and of the blocks of the lane set these slabs are summed on, from
    // the smallest window that is not narrow, with and without a head block.
    for (const std::int32_t blocks : {2, 3, 4}) {
        for (const std::int32_t block : {c.largeBlockSlots, c.largeSweepBlockSlots}) {
            for (const std::int32_t delta : {-1, 0, 1, c.largeLanes}) {
                if (blocks * block + delta >= c.blockSlots) swept.insert(blocks * block + delta);
            }
        }
    }
    if (c.plainSweepSlots > 0) {
        for (const std::int64_t delta : {-1, 0, 1}) swept.insert(static_cast<std::int32_t>(c.plainSweepSlots + delta));
    }
    for (const std::int32_t stride : swept) {
        const auto len = static_cast<std::int32_t>(c.wholeSlabValues / stride + 3);
        ExpectReferenceBits(Kernels(), Shape{stride, len, 1}, 1, engine);
    }
    // Windows summed whole in registers, if the set has them: at the
    // narrowest, around the widest, in one slab just past the input size
    // they start beyond and in slabs of five slices; and the widest in an
    // input just at that size, which is summed in blocks.
    if (c.wholeWindowSlots > 0) {
        for (const std::int32_t width : {c.blockSlots + 1, c.evenWholeWindowSlots, c.evenWholeWindowSlots + W + 1,
                                         c.wholeWindowSlots - 1, c.wholeWindowSlots, c.wholeWindowSlots + 1}) {
            const auto len = static_cast<std::int32_t>(c.wholeWindowValues / width + 1);
            ExpectReferenceBits(Kernels(), Shape{width, len, 1}, 1, engine);
            const auto slabs = static_cast<std::int32_t>(c.wholeWindowValues / (std::int64_t{5} * width) + 1);
            ExpectReferenceBits(Kernels(), Shape{width, 5, slabs}, 1, engine);
        }
        const auto atSize = static_cast<std::int32_t>(c.wholeWindowValues / (c.wholeWindowSlots - 1));
        ExpectReferenceBits(Kernels(), Shape{c.wholeWindowSlots - 1, atSize, 1}, 1, engine);
    }
    // Slices folded per pass, in slabs beyond the whole-slab limit.
    const std::int32_t wide = c.blockSlots + W + 3;
    for (const std::int32_t len : AroundMultiples(c.foldedSlices, 2)) {
        const auto slabs = static_cast<std::int32_t>(c.wholeSlabValues / (std::int64_t{wide} * len) + 1);
        ExpectReferenceBits(Kernels(), Shape{wide, len, slabs > 2 ? 2 : slabs},
                            1, engine);
        const std::int32_t whole = static_cast<std::int32_t>(c.wholeSlabValues / len + 1);
        ExpectReferenceBits(Kernels(), Shape{whole, len, 1}, 1, engine);
    }
}

// The route, lane set, block and prefetch that each call's plan takes at
// the boundaries of the walks, from the plan's own sizes: a wrong route
// shows here even where it would give the same bits. No route ever runs on
// more lanes than the path has.
TEST_P(OnPath, PlansAtTheWalksBoundaries) {
    const WalkConstants c = Constants();
    const int W = c.lanes;
    const auto plan = [&](::NormKernel kernel, std::int64_t stride, std::int64_t n, std::int64_t len) {
        const NormPlan p = NormPlanFor(kernel, Path(), Set(), stride, n, len);
        EXPECT_LE(p.laneCount, W) << NormRouteName(p.route);
        return p;
    };
    const auto expect = [&](::NormKernel kernel, std::int64_t stride, std::int64_t n, std::int64_t len,
                            NormRoute route, NormLanes lanes) {
        const NormPlan p = plan(kernel, stride, n, len);
        EXPECT_EQ(NormRouteName(p.route), std::string(NormRouteName(route)))
            << "stride " << stride << ", n " << n << ", len " << len;
        EXPECT_EQ(static_cast<int>(p.lanes), static_cast<int>(lanes))
            << "stride " << stride << ", n " << n << ", len " << len;
        return p;
    };
    using K = ::NormKernel;
    constexpr NormLanes kFull = NormLanes::Full;
    // Runs of one, two and three values, and runs shorter than eight lanes.
    expect(K::Runs, 1, 100, 1, NormRoute::Singles, kFull);
    expect(K::Runs, 1, 200, 2, NormRoute::Pairs, kFull);
    expect(K::Runs, 1, 300, 3, NormRoute::Triples, kFull);
    expect(K::Triples, 1, 300, 3, NormRoute::Triples, kFull);
    for (const std::int64_t len : {4, 5, 7, 8}) {
        const NormPlan p = plan(K::Runs, 1, len * 21, len);
        EXPECT_EQ(p.route == NormRoute::RunsUnderLanes, W == 8 && len < 8) << len;
        if (c.memoryValues > 0) {
            // From memory, on eight lanes, on the two lanes inside; runs of
            // four as from the caches.
            const std::int64_t runs = c.memoryValues / len + 1;
            const NormPlan fromMemory = plan(K::Runs, 1, runs * len, len);
            const bool inside = W == 8 && len < 8 && len != 4;
            EXPECT_EQ(fromMemory.laneCount, inside ? 2 : W) << len;
            EXPECT_EQ(fromMemory.route, W == 8 && len == 4 ? NormRoute::RunsUnderLanes : NormRoute::RunParts) << len;
        }
    }
    // Groups of runs load their rows whole where the set says so, but not
    // from memory.
    for (const std::int64_t len : {std::int64_t{W}, std::int64_t{W} + 1, std::int64_t{4 * W + 3}}) {
        if (len < 4) continue;
        EXPECT_EQ(plan(K::Runs, 1, len * 64, len).wholeRows, c.wholeRowTransposes) << len;
        if (c.memoryValues > 0) {
            EXPECT_FALSE(plan(K::Runs, 1, (c.memoryValues / len + 1) * len, len).wholeRows) << len;
        }
    }
    // A few long runs take their chains a block at a time, one more run or a
    // value less do not.
    if (c.chainBlockValues > 0) {
        const std::int64_t len = 2 * c.chainBlockValues;
        expect(K::Runs, 1, c.fewLongRuns * len, len, NormRoute::LongChains, kFull);
        EXPECT_NE(plan(K::Runs, 1, (c.fewLongRuns + 1) * len, len).route, NormRoute::LongChains);
        EXPECT_NE(plan(K::Runs, 1, c.fewLongRuns * (len - 1), len - 1).route, NormRoute::LongChains);
    } else {
        EXPECT_NE(plan(K::Runs, 1, 2 * 4096, 4096).route, NormRoute::LongChains);
    }
    // So do narrow windows of long vectors in fewer slabs than the narrow
    // walk puts side by side; not a slot wider, a value shorter or a slab
    // more.
    for (const ::NormKernel kernel : {K::Strided, K::SliceSweep}) {
        if (c.chainWindowSlots >= 2) {
            const std::int64_t width = c.chainWindowSlots;
            const std::int64_t len = std::max(2 * c.chainBlockValues, (c.chainWindowValues + width - 1) / width);
            const std::int64_t slabs = c.narrowParts[width] - 1;
            expect(kernel, width, width * len * slabs, len, NormRoute::LongChains, kFull);
            const std::int64_t pair = std::max(2 * c.chainBlockValues, (c.chainWindowValues + 1) / 2);
            expect(kernel, 2, 2 * pair, pair, NormRoute::LongChains, kFull);
            EXPECT_NE(plan(kernel, width + 1, (width + 1) * len, len).route, NormRoute::LongChains);
            EXPECT_NE(plan(kernel, width, width * (len - 1) * slabs, len - 1).route, NormRoute::LongChains);
            EXPECT_NE(plan(kernel, width, width * len * (slabs + 1), len).route, NormRoute::LongChains);
        } else {
            EXPECT_NE(plan(kernel, 2, 2 * 4096, 4096).route, NormRoute::LongChains);
        }
    }
    // Short runs from the caches in tiles of several groups, from the lanes
    // to below their length set; not from memory.
    if (c.shortRunLength > 0) {
        for (const std::int64_t len : {std::int64_t{W}, std::int64_t{c.shortRunLength} - 1}) {
            const NormPlan p = expect(K::Runs, 1, len * 1000, len, NormRoute::ShortAdjacent, kFull);
            EXPECT_EQ(p.blockVectors, c.shortRunTile / W);
            if (c.memoryValues > 0) {
                EXPECT_EQ(plan(K::Runs, 1, (c.memoryValues / len + 1) * len, len).route, NormRoute::RunParts) << len;
            }
        }
        EXPECT_NE(plan(K::Runs, 1, c.shortRunLength * 1000, c.shortRunLength).route, NormRoute::ShortAdjacent);
    }
    // ... and runs from there to below the next length in fewer groups, from
    // the level-2 and the last-level cache; not from memory.
    if (c.adjacentRunLength > 0) {
        for (const std::int64_t len : {std::int64_t{c.shortRunLength}, std::int64_t{c.adjacentRunLength} - 1}) {
            for (const std::int64_t runs : {std::int64_t{1000}, c.cachedRunValues / len + 21}) {
                const NormPlan p = expect(K::Runs, 1, len * runs, len, NormRoute::CachedAdjacent, kFull);
                EXPECT_EQ(p.blockVectors, c.cachedRunTile / W);
            }
            EXPECT_EQ(plan(K::Runs, 1, (c.memoryValues / len + 1) * len, len).route, NormRoute::RunParts) << len;
        }
        EXPECT_EQ(plan(K::Runs, 1, c.adjacentRunLength * 1000, c.adjacentRunLength).route, NormRoute::RunParts);
    }
    // Short runs from memory in groups from distant parts, their rows
    // whole, from the least to the most such length.
    if (c.memoryPartsMost > 0) {
        const auto fromMemory = [&](std::int64_t len) {
            return plan(K::Runs, 1, (c.memoryValues / len + 1) * len, len);
        };
        for (const std::int64_t len : {c.memoryPartsLeast, c.memoryPartsMost}) {
            EXPECT_EQ(NormRouteName(fromMemory(len).route), std::string(NormRouteName(NormRoute::CachedParts))) << len;
            EXPECT_EQ(fromMemory(len).wholeRows, c.wholeRowTransposes) << len;
        }
        EXPECT_EQ(fromMemory(c.memoryPartsLeast - 1).route, NormRoute::RunParts);
        EXPECT_EQ(fromMemory(c.memoryPartsMost + 1).route, NormRoute::RunParts);
    }
    // Long runs beyond the level-2 share in groups from distant parts, their
    // rows as one group's, from the cache and from memory; not two values
    // shorter, and not where the parts' streams fall on one set (runs of a
    // power of two).
    if (c.longRunLength > 0) {
        const std::int64_t len = c.longRunLength + 1;
        const auto past = [&](std::int64_t values, std::int64_t length) {
            return plan(K::Runs, 1, (values / length + 21) * length, length);
        };
        for (const std::int64_t values : {c.cachedRunValues, c.memoryValues}) {
            const NormPlan p = past(values, len);
            EXPECT_EQ(NormRouteName(p.route), std::string(NormRouteName(NormRoute::CachedParts))) << values;
            EXPECT_EQ(p.wholeRows, c.wholeRowTransposes && values < c.memoryValues) << values;
            EXPECT_EQ(past(values, len - 2).route, NormRoute::RunParts) << values;
        }
        EXPECT_EQ(plan(K::Runs, 1, 16 * c.cachedRunTile * 4096, 4096).route, NormRoute::RunParts);
    }
    // More groups in inputs the caches hold, in runs long enough; never
    // below the run length or beyond the input size.
    if (c.cachedRunValues > 0) {
        const std::int64_t len = c.cachedRunLength;
        EXPECT_EQ(plan(K::Runs, 1, (len - 1) * 64, len - 1).route, NormRoute::RunParts);
        EXPECT_EQ(plan(K::Runs, 1, len * 64, len).route, NormRoute::CachedAdjacent);
        EXPECT_EQ(plan(K::Runs, 1, c.cachedRunValues / len * len + len, len).route, NormRoute::RunParts);
    }
    for (const K kernel : {K::Strided, K::SliceSweep}) {
        // Windows under a block are narrow; under eight lanes on the four.
        for (const std::int64_t width : {std::int64_t{1}, std::int64_t{W} - 1, std::int64_t{W}, std::int64_t{c.blockSlots} - 1}) {
            if (width < 1) continue;
            const NormLanes lanes = W == 8 && width < W ? NormLanes::Half : kFull;
            const NormPlan p = expect(kernel, width, width * 5 * 3, 5, NormRoute::NarrowSlabs, lanes);
            EXPECT_EQ(p.group, 5);
            EXPECT_EQ(p.aheadBytes, 0);
            // From memory, prefetching where the set says so.
            if (c.memoryValues > 0) {
                const std::int64_t slabs = c.memoryValues / (width * 5) + 1;
                EXPECT_EQ(expect(kernel, width, width * 5 * slabs, 5, NormRoute::NarrowSlabs, lanes).aheadBytes,
                          c.narrowAheadBytes);
            }
        }
        EXPECT_EQ(plan(kernel, c.blockSlots, c.blockSlots * 5, 5).route, NormRoute::WholeSlabs);
        // Whole windows in inputs of the level-2 and level-3 caches; of a
        // whole number of vectors up to their own widest.
        if (c.wholeWindowSlots > 0) {
            const auto whole = [&](std::int64_t width) {
                const std::int64_t len = c.wholeWindowValues / width + 1;
                return plan(kernel, width, width * len, len).route == NormRoute::WholeWindows;
            };
            const std::int64_t width = c.wholeWindowSlots - 1;
            const std::int64_t len = c.wholeWindowValues / width + 1;
            expect(kernel, width, width * len, len, NormRoute::WholeWindows, kFull);
            EXPECT_NE(plan(kernel, width + 2, (width + 2) * len, len).route, NormRoute::WholeWindows);
            EXPECT_NE(plan(kernel, width, width * (len - 1), len - 1).route, NormRoute::WholeWindows);
            EXPECT_NE(plan(kernel, width, c.memoryValues + width * len, len).route, NormRoute::WholeWindows);
            EXPECT_EQ(whole(c.wholeWindowSlots), c.wholeWindowSlots <= c.evenWholeWindowSlots);
            EXPECT_TRUE(whole(c.evenWholeWindowSlots));
            if (c.evenWholeWindowSlots < c.wholeWindowSlots) {
                EXPECT_FALSE(whole(c.evenWholeWindowSlots + W));
                EXPECT_TRUE(whole(c.evenWholeWindowSlots + W + 1));
            }
        }
        // Slabs just within and just beyond the whole-slab limit, from the
        // caches.
        const std::int64_t wide = (c.wholeWindowSlots > c.blockSlots ? c.wholeWindowSlots : c.blockSlots) + W + 3;
        const std::int64_t within = c.wholeSlabValues / wide;
        const bool sweep = kernel == K::SliceSweep;
        const NormPlan small = expect(kernel, wide, wide * within, within, NormRoute::WholeSlabs, kFull);
        EXPECT_EQ(small.group, within);
        EXPECT_EQ(small.align, sweep && c.alignBlocks);
        EXPECT_EQ(small.aheadBytes, 0);
        const std::int64_t beyond = within + 1;
        const NormPlan large = plan(kernel, wide, wide * beyond, beyond);
        EXPECT_EQ(NormRouteName(large.route),
                  std::string(NormRouteName(sweep ? NormRoute::FoldedPasses : NormRoute::LargeWholeSlabs)));
        EXPECT_EQ(large.group, sweep ? c.foldedSlices : beyond);
        EXPECT_EQ(large.blockVectors * large.laneCount, sweep ? c.sweepBlockSlots : c.blockSlots);
        // The slice sweep of a wide window from the last-level cache folds
        // in blocks of a block's vectors; not a window a slot narrower, nor
        // in an input the level-2 cache holds.
        if (sweep && c.cachedSweepValues > 0) {
            const std::int64_t width = c.wideSweepSlots;
            const std::int64_t len = c.cachedSweepValues / width + 1;
            const NormPlan wideFold = expect(kernel, width, width * len, len, NormRoute::WideFoldedPasses, kFull);
            EXPECT_EQ(wideFold.group, c.foldedSlices);
            EXPECT_EQ(wideFold.blockVectors * wideFold.laneCount, c.blockSlots);
            EXPECT_EQ(plan(kernel, width - 1, (width - 1) * (len + 1), len + 1).route, NormRoute::FoldedPasses);
            EXPECT_EQ(plan(kernel, width, width * (len - 1), len - 1).route, NormRoute::FoldedPasses);
        }
        // From memory: passes of one slice, and on eight lanes the lane sets
        // of half and a quarter of the width.
        if (c.memoryValues > 0) {
            const std::int64_t slabs = c.memoryValues / (wide * beyond) + 1;
            const NormPlan distant = plan(kernel, wide, slabs * wide * beyond, beyond);
            const NormLanes lanes = c.largeLanes < W ? NormLanes::Half : kFull;
            if (sweep) {
                EXPECT_EQ(NormRouteName(distant.route),
                          std::string(NormRouteName(c.plainSweepSlots >= wide ? NormRoute::PlainPasses
                                                                              : NormRoute::FoldedPasses)));
                EXPECT_EQ(static_cast<int>(distant.lanes), static_cast<int>(lanes));
                EXPECT_EQ(distant.group, c.plainSweepSlots >= wide ? 1 : c.foldedSlices);
            } else if (c.quarterLaneSlices > 0) {
                // Slabs beyond the whole-slab limit in as many slices as the
                // quarter lanes take, and one fewer.
                const auto fromMemory = [&](std::int64_t slices, NormRoute route, NormLanes on) {
                    const std::int64_t width = c.wholeSlabValues / slices + 1;
                    const std::int64_t count = (c.memoryValues / (width * slices) + 1) * width * slices;
                    return expect(kernel, width, count, slices, route, on);
                };
                const NormPlan quarter = fromMemory(c.quarterLaneSlices, NormRoute::LargeWholeSlabs, NormLanes::Quarter);
                EXPECT_EQ(quarter.blockVectors * quarter.laneCount, c.quarterBlockSlots);
                const NormPlan half = fromMemory(c.quarterLaneSlices - 1, NormRoute::LargeWholeSlabs, NormLanes::Half);
                EXPECT_EQ(half.blockVectors * half.laneCount, c.largeBlockSlots);
                // More slices than plainSweepLength: one a pass in the slice
                // sweep, whatever the window; EuclidStrided, which never
                // reads its output back, sums them whole.
                if (c.plainSweepLength >= c.quarterLaneSlices) {
                    const NormPlan most = fromMemory(c.plainSweepLength, NormRoute::LargeWholeSlabs, NormLanes::Quarter);
                    EXPECT_EQ(most.group, c.plainSweepLength);
                    const std::int64_t slices = c.plainSweepLength + 1;
                    const std::int64_t width = std::max(c.wholeSlabValues / slices, c.plainSweepSlots) + 1;
                    const std::int64_t count = (c.memoryValues / (width * slices) + 1) * width * slices;
                    EXPECT_EQ(expect(K::SliceSweep, width, count, slices, NormRoute::PlainPasses, NormLanes::Half).group, 1);
                    EXPECT_EQ(expect(K::Strided, width, count, slices, NormRoute::LargeWholeSlabs, NormLanes::Quarter).group,
                              slices);
                }
            } else {
                EXPECT_EQ(static_cast<int>(distant.lanes), static_cast<int>(lanes));
            }
        }
    }
}

// Inputs beyond the size that the set reads as from the caches, where the
// passes of one slice and the large slabs' lane sets (if the set has them)
// take over: windows around the widest swept one slice per pass and around
// two and three blocks of those passes and of the large slabs' blocks (on
// half and on a quarter of the width), each in enough slabs to pass the
// size; slabs on each side of the slices that the quarter lanes take; and a
// window in inputs just at and just above it.
TEST_P(OnPath, InputsBeyondTheCaches) {
    const WalkConstants c = Constants();
    if (c.memoryValues == 0) GTEST_SKIP() << "this set walks every input alike, whatever its size";
    std::mt19937_64 engine(9);
    std::set<std::int32_t> strides;
    if (c.plainSweepSlots > 0) {
        for (const std::int64_t delta : {-1, 0, 1}) {
            strides.insert(static_cast<std::int32_t>(c.plainSweepSlots + delta));
        }
    }
    for (const std::int32_t blocks : {2, 3}) {
        for (const std::int32_t block : {c.largeBlockSlots, c.largeSweepBlockSlots, c.quarterBlockSlots}) {
            if (block == 0) continue;
            for (const std::int32_t delta : {-1, 0, 1}) {
                if (blocks * block + delta >= c.blockSlots) strides.insert(blocks * block + delta);
            }
        }
    }
    for (const std::int32_t stride : strides) {
        const auto len = static_cast<std::int32_t>(c.wholeSlabValues / stride + 3);
        const auto slabs = static_cast<std::int32_t>(c.memoryValues / (std::int64_t{stride} * len) + 1);
        ExpectReferenceBits(Kernels(), Shape{stride, len, slabs}, 1, engine);
    }
    // Slabs just beyond the whole-slab limit with a slice fewer than the
    // quarter lanes take, as many and one more, in windows of whole blocks
    // of those lanes and a rest.
    if (c.quarterLaneSlices > 0) {
        for (const std::int32_t len : {c.quarterLaneSlices - 1, c.quarterLaneSlices, c.quarterLaneSlices + 1}) {
            const auto stride = static_cast<std::int32_t>(c.wholeSlabValues / len + 1 + c.quarterBlockSlots / 2);
            const auto slabs = static_cast<std::int32_t>(c.memoryValues / (std::int64_t{stride} * len) + 1);
            ExpectReferenceBits(Kernels(), Shape{stride, len, slabs}, 1, engine);
        }
    }
    // Narrow windows from memory, a slab at a time and several side by side.
    for (const std::int32_t width : {3, c.lanes + 1}) {
        const auto len = static_cast<std::int32_t>(c.memoryValues / width + 1);
        ExpectReferenceBits(Kernels(), Shape{width, len, 1}, 1, engine);
        ExpectReferenceBits(Kernels(), Shape{width, len / 16 + 1, 17}, 1, engine);
    }
    // Slabs of one slice more than those summed whole from memory, in a
    // window of a few blocks and a rest, one slice a pass.
    if (c.plainSweepLength > 0) {
        const std::int32_t len = c.plainSweepLength + 1;
        const auto stride = static_cast<std::int32_t>(c.wholeSlabValues / len + 1 + c.largeSweepBlockSlots / 2);
        const auto slabs = static_cast<std::int32_t>(c.memoryValues / (std::int64_t{stride} * len) + 1);
        ExpectReferenceBits(Kernels(), Shape{stride, len, slabs}, 1, engine);
    }
    // The slice sweep of the narrowest window folded in blocks of a block's
    // vectors from the last-level cache: one slab just past the level-2
    // size, and three.
    if (c.cachedSweepValues > 0) {
        const auto width = static_cast<std::int32_t>(c.wideSweepSlots);
        const auto len = static_cast<std::int32_t>(c.cachedSweepValues / width + 1);
        for (const std::int32_t slabs : {1, 3}) ExpectReferenceBits(Kernels(), Shape{width, len, slabs}, 1, engine);
    }
    // Runs of the least and the most length that take groups from distant
    // parts from memory, just past the size, with runs left over.
    if (c.memoryPartsMost > 0) {
        for (const std::int32_t len : {c.memoryPartsLeast, c.memoryPartsMost}) {
            const auto runs = static_cast<std::int32_t>(c.memoryValues / len + 21);
            ExpectReferenceBits(Kernels(), Shape{1, len, runs}, 1, engine);
        }
    }
    // Runs in adjacent groups, and long runs in groups from distant parts,
    // just past the level-2 share, with runs left over.
    for (const std::int32_t len : {c.adjacentRunLength - 1, c.longRunLength + 1}) {
        if (len < 2) continue;
        ExpectReferenceBits(Kernels(), Shape{1, len, static_cast<std::int32_t>(c.cachedRunValues / len + 21)}, 1, engine);
    }
    // Runs of four to eight values just past the size, which on eight lanes
    // go to the two lanes inside (those of four to whole rows), with a
    // partial group of runs left over.
    for (const std::int32_t len : {4, 5, 7, 8}) {
        const auto runs = static_cast<std::int32_t>(c.memoryValues / len + 3);
        ExpectReferenceBits(Kernels(), Shape{1, len, runs}, 1, engine);
    }
    // A window of 2 KiB in slabs of 16 times the whole-slab limit or so.
    const std::int32_t stride = 256;
    const auto len = static_cast<std::int32_t>(16 * c.wholeSlabValues / stride);
    const auto atLimit = static_cast<std::int32_t>(c.memoryValues / (std::int64_t{stride} * len));
    for (const std::int32_t slabs : {atLimit, atLimit + 1}) {
        ExpectReferenceBits(Kernels(), Shape{stride, len, slabs}, 1, engine);
    }
}

// Inputs that start at every offset within a vector's size (the blocks of a
// window of a multiple of the lanes may start with a head block up to the
// next aligned address), in slabs at and beyond the whole-slab limit.
TEST_P(OnPath, EveryStartOffsetWithinAVector) {
    const WalkConstants c = Constants();
    const int W = c.lanes;
    std::mt19937_64 engine(8);
    const std::int32_t strides[] = {c.blockSlots + W, 2 * c.blockSlots, 2 * c.blockSlots + 3 * W, c.blockSlots + 1,
                                    // the blocks of large slabs (see WalkConstants)
                                    c.blockSlots + c.largeBlockSlots + c.largeLanes};
    for (std::size_t offset = 0; offset < static_cast<std::size_t>(W) + 1; ++offset) {
        for (const std::int32_t stride : strides) {
            ExpectReferenceBits(Kernels(), Shape{stride, 4, 2}, 1, engine, offset);
            const auto len = static_cast<std::int32_t>(c.wholeSlabValues / stride + 2);
            ExpectReferenceBits(Kernels(), Shape{stride, len, 1}, 1, engine, offset);
        }
    }
}

TEST_P(OnPath, SliceSweepFoldsGroupsOfSlicesOfLargeSlabs) {
    std::mt19937_64 engine(5);
    for (const Shape& shape : kFoldedShapes) ExpectReferenceBits(Kernels(), shape, 2, engine);
}

TEST_P(OnPath, RunsAndPairsAndTriplesWalkPartsSideBySide) {
    std::mt19937_64 engine(6);
    for (const std::int32_t len : {2, 3, 4, 5, 7, 9}) {
        for (const std::int32_t runs : kManyRuns) {
            ExpectReferenceBits(Kernels(), Shape{1, len, runs}, 2, engine);
        }
    }
}

// Kernels that serve the same layout agree with each other directly.
TEST_P(OnPath, KernelsServingOneLayoutAgree) {
    std::mt19937_64 engine(3);
    const auto agree = [&](const Shape& shape, std::initializer_list<const char*> names) {
        const std::vector<double> x =
            RandomValues(static_cast<std::size_t>(CountOf(shape)), engine);
        std::vector<std::vector<std::uint64_t>> results;
        for (const char* name : names) {
            for (const NormKernel& kernel : kNormKernels) {
                if (std::string(kernel.name) == name) {
                    results.push_back(KernelBits(Kernels(), kernel, x, shape));
                }
            }
        }
        ASSERT_EQ(results.size(), names.size());
        for (std::size_t i = 1; i < results.size(); ++i) {
            EXPECT_EQ(results[i], results[0]) << *(names.begin() + i) << " vs " << *names.begin()
                                              << ", " << Describe(shape);
        }
    };
    for (const std::int32_t len : {2, 4, 5, 6, 9, 13, 21, 64}) {
        agree(Shape{1, len, 23}, {"EuclidRuns", "EuclidStrided", "EuclidSliceSweep"});
    }
    agree(Shape{1, 3, 23}, {"EuclidTriples", "EuclidRuns", "EuclidStrided", "EuclidSliceSweep"});
    for (const std::int32_t rows : {1, 2, 3, 4, 5, 9, 23, 64}) {
        agree(Shape{rows, 3, 1}, {"EuclidThreeColumns", "EuclidStrided", "EuclidSliceSweep"});
    }
}

// 2^27 followed by 1s: in increasing order every 1 is lost against 2^54 and
// the norm is exactly 2^27; added backwards or in partial sums, the 1s would
// add up first (twelve of them give 2^27 + 2^-25).
TEST_P(OnPath, AdditionsRunInIncreasingIndexOrder) {
    const Shape shapes[] = {{1, 13, 23}, {2, 13, 2}, {5, 13, 9}, {11, 13, 2}, {17, 13, 1},
                            {37, 13, 2}, {1, 13, 1}, {33, 1001, 1}, {1, 1001, 3}};
    for (const Shape& shape : shapes) {
        std::vector<double> x(static_cast<std::size_t>(CountOf(shape)));
        for (std::int32_t v = 0; v < OutputsOf(shape); ++v) {
            for (std::int32_t k = 0; k < shape.len; ++k) {
                ValueAt(x, shape, v, k) = k == 0 ? 0x1p27 : 1.0;
            }
        }
        const std::vector<std::uint64_t> expected(static_cast<std::size_t>(OutputsOf(shape)),
                                                  BitsOf(0x1p27));
        for (const NormKernel& kernel : kNormKernels) {
            if (!kernel.serves(shape)) continue;
            SCOPED_TRACE(std::string(kernel.name) + ", " + Describe(shape));
            EXPECT_EQ(KernelBits(Kernels(), kernel, x, shape), expected);
        }
    }
}

struct SpecialCase {
    const char* what;
    std::vector<double> vector;
    std::uint64_t expected;  // for a NaN case: the NaN the input holds, made quiet
};

const std::uint64_t kQuietNaN = 0x7FF8000000000123;
const std::uint64_t kNegativeQuietNaN = 0xFFF8000000000456;
const std::uint64_t kSignallingNaN = 0x7FF0000000000789;

const SpecialCase kSpecialCases[] = {
    {"known answer 3,4", {3.0, 4.0}, BitsOf(5.0)},
    {"known answer 2,-3,6", {2.0, -3.0, 6.0}, BitsOf(7.0)},
    {"known answer 1,2,-4,10", {1.0, 2.0, -4.0, 10.0}, BitsOf(11.0)},
    {"known answer nine 1s", {1, 1, 1, 1, -1, 1, 1, 1, 1}, BitsOf(3.0)},
    {"overflow", {1e200, 0.0}, BitsOf(kInf)},
    {"overflow late", {0.0, 1.0, -1e200}, BitsOf(kInf)},
    {"overflow of a representable norm", {1e200, 1e200, 1e200, 1e200, 1e200}, BitsOf(kInf)},
    {"underflow", {1e-170, 1e-170}, BitsOf(0.0)},
    {"underflow of either sign", {-1e-170, 1e-170, -1e-170}, BitsOf(0.0)},
    {"zeros", {0.0, 0.0}, BitsOf(0.0)},
    {"negative zeros", {-0.0, -0.0, -0.0}, BitsOf(0.0)},
    {"mixed zeros", {-0.0, 0.0, -0.0, 0.0, -0.0}, BitsOf(0.0)},
    {"+Inf", {1.0, kInf}, BitsOf(kInf)},
    {"-Inf", {-kInf, 2.0, 3.0}, BitsOf(kInf)},
    {"both infinities", {kInf, -kInf, 0.0, 1.0}, BitsOf(kInf)},
    {"quiet NaN", {1.0, FromBits(kQuietNaN)}, kQuietNaN},
    {"negative NaN first", {FromBits(kNegativeQuietNaN), 1.0, kInf}, kNegativeQuietNaN},
    {"signalling NaN", {2.0, 1e200, FromBits(kSignallingNaN), 3.0}, kSignallingNaN | kQuietBit},
};

// Each special vector in every third vector and the last one, ordinary
// random vectors around them, in layouts where these positions reach every
// body, lane and remainder of every kernel (23 runs: a group of 8 and 16,
// groups of one run per lane, a partial group; 77 runs: pairs and triples
// in parts side by side; strides 11 and 37: narrow
// slabs side by side and alone, a block plus whole and partial vectors).
TEST_P(OnPath, SpecialValues) {
    std::mt19937_64 engine(4);
    for (const SpecialCase& special : kSpecialCases) {
        const std::int32_t len = static_cast<std::int32_t>(special.vector.size());
        const Shape shapes[] = {{1, len, 23}, {1, len, 77}, {11, len, 1}, {11, len, 2}, {5, len, 9}, {37, len, 2}};
        for (const Shape& shape : shapes) {
            const std::int32_t outputs = OutputsOf(shape);
            const auto holdsSpecial = [&](std::int32_t v) {
                return v % 3 == 0 || v == outputs - 1;
            };
            std::vector<double> x = RandomValues(static_cast<std::size_t>(CountOf(shape)), engine);
            for (std::int32_t v = 0; v < outputs; ++v) {
                if (!holdsSpecial(v)) continue;
                for (std::int32_t k = 0; k < len; ++k) {
                    ValueAt(x, shape, v, k) = special.vector[static_cast<std::size_t>(k)];
                }
            }
            const std::vector<std::uint64_t> reference = ReferenceBits(x, shape);
            for (std::int32_t v = 0; v < outputs; ++v) {
                if (!holdsSpecial(v)) continue;
                ASSERT_EQ(reference[static_cast<std::size_t>(v)], special.expected)
                    << special.what << ": the reference walk itself";
            }
            for (const NormKernel& kernel : kNormKernels) {
                if (!kernel.serves(shape)) continue;
                SCOPED_TRACE(std::string(kernel.name) + ", " + special.what + ", " +
                             Describe(shape));
                EXPECT_EQ(KernelBits(Kernels(), kernel, x, shape), reference);
            }
        }
    }
}

// The rounding mode in force for a scope, then rounding to nearest again.
class RoundingMode {
public:
    explicit RoundingMode(int mode) { ok_ = std::fesetround(mode) == 0; }
    ~RoundingMode() { std::fesetround(FE_TONEAREST); }
    RoundingMode(const RoundingMode&) = delete;
    RoundingMode& operator=(const RoundingMode&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

struct NamedMode {
    const char* name;
    int mode;
};
const NamedMode kRoundingModes[] = {
    {"to nearest", FE_TONEAREST}, {"upward", FE_UPWARD}, {"downward", FE_DOWNWARD}, {"toward zero", FE_TOWARDZERO}};

// Runs whose chains cross binades, meet ties and reach the ends of the
// range, for the walks that add a long chain a block of squares at a time.
struct ChainFill {
    const char* what;
    double (*value)(std::int64_t k, std::mt19937_64& engine);
};

double Uniform(std::mt19937_64& engine, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(engine);
}

const ChainFill kChainFills[] = {
    // Values of one scale: the sum leaves its binade within the early blocks.
    {"random", [](std::int64_t, std::mt19937_64& e) { return std::ldexp(Uniform(e, -1.0, 1.0), 3); }},
    // A sum in [2^53, 2^54), where the doubles are the even integers: the
    // square 1 is a tie that rounding to nearest settles by the sum's
    // parity, 2.25 moves the sum by 2 and flips that parity, 4 is exact.
    {"ties", [](std::int64_t k, std::mt19937_64& e) {
         if (k == 0) return 3.0 * 0x1p25;
         const double pick = Uniform(e, 0.0, 1.0);
         return pick < 0.5 ? 1.0 : pick < 0.9 ? -1.5 : 2.0;
     }},
    // Growing values: the sum crosses a binade every few dozen squares.
    {"growing", [](std::int64_t k, std::mt19937_64& e) {
         return std::ldexp(Uniform(e, 1.0, 2.0), static_cast<int>(k / 40) - 40);
     }},
    // Squares that underflow to 0 or to subnormals, then ordinary ones.
    {"tiny, then ordinary", [](std::int64_t k, std::mt19937_64& e) {
         if (k < 1500) return std::ldexp(Uniform(e, -1.0, 1.0), k % 3 == 0 ? -565 : -530);
         return Uniform(e, -1.0, 1.0);
     }},
    // Subnormal squares, whose sum passes 2^-1021 in the second block: below
    // it every double is a multiple of 2^-1074, above it the sum rounds.
    {"subnormal squares", [](std::int64_t, std::mt19937_64& e) { return std::ldexp(Uniform(e, 1.0, 1.4), -516); }},
    // A sum that climbs to just below 2^1023, and one that overflows.
    {"near the top", [](std::int64_t, std::mt19937_64& e) { return Uniform(e, 1.9e152, 2.0e152); }},
    {"overflow", [](std::int64_t, std::mt19937_64& e) { return Uniform(e, 2.9e152, 3.0e152); }},
    // Zeros of either sign, then ordinary values, then an infinity.
    {"zeros, then an infinity", [](std::int64_t k, std::mt19937_64& e) {
         if (k < 1100) return k % 2 == 0 ? 0.0 : -0.0;
         return k == 2500 ? -kInf : Uniform(e, -4.0, 4.0);
     }},
    // A NaN in the second block, an infinity later. (Of two NaNs, which one
    // an addition passes on is not fixed: the compiler may swap its operands.)
    {"a NaN, then an infinity", [](std::int64_t k, std::mt19937_64& e) {
         if (k == 1500) return FromBits(kNegativeQuietNaN);
         if (k == 2200) return kInf;
         return Uniform(e, -1.0, 1.0);
     }},
};

TEST_P(OnPath, FewLongChainsUnderEveryRoundingMode) {
    const WalkConstants c = Constants();
    // Sets that add every chain value by value get the same runs.
    const std::int64_t block = c.chainBlockValues > 0 ? c.chainBlockValues : 1024;
    const std::int32_t few = c.fewLongRuns > 0 ? c.fewLongRuns : 3;
    std::mt19937_64 engine(9);
    {
        // The modes take effect here (under an emulator too).
        RoundingMode upward(FE_UPWARD);
        ASSERT_TRUE(upward.ok());
        volatile double tiny = 0x1p-60;
        ASSERT_NE(1.0 + tiny, 1.0) << "rounding upward has no effect";
    }
    // Runs just below two blocks, two blocks exactly, and blocks plus a tail;
    // one run, a few runs and one run more than the few. Windows of two slots
    // up to one more than take their chains side by side, in one slab and in
    // two, and in a slab just large enough for them to (each vector of a
    // window filled another way, so that a block may be refused to one chain
    // and taken for the next).
    const std::int64_t lengths[] = {2 * block - 1, 2 * block, 3 * block + 4 * c.lanes + 3};
    std::vector<Shape> shapes;
    for (const std::int64_t len : lengths) {
        for (const std::int32_t runs : {1, few, few + 1}) shapes.push_back({1, static_cast<std::int32_t>(len), runs});
        for (std::int32_t width = 2; width <= std::max(c.chainWindowSlots + 1, 3); ++width) {
            for (const std::int32_t slabs : {1, 2}) shapes.push_back({width, static_cast<std::int32_t>(len), slabs});
        }
    }
    for (const std::int32_t width : std::set<std::int32_t>{2, 3, std::max(c.chainWindowSlots, 2), c.chainWindowSlots + 1}) {
        const std::int64_t len = std::max(lengths[2], (c.chainWindowValues + width - 1) / width + 4 * c.lanes + 3);
        shapes.push_back({width, static_cast<std::int32_t>(len), 1});
    }
    constexpr std::size_t kFills = sizeof kChainFills / sizeof kChainFills[0];
    for (std::size_t f = 0; f < kFills; ++f) {
        const ChainFill& fill = kChainFills[f];
        {
            for (const Shape& shape : shapes) {
                const std::int32_t stride = shape.stride;
                std::vector<double> x(static_cast<std::size_t>(CountOf(shape)));
                for (std::int32_t v = 0; v < OutputsOf(shape); ++v) {
                    const ChainFill& own = stride == 1 ? fill : kChainFills[(f + static_cast<std::size_t>(v)) % kFills];
                    for (std::int32_t k = 0; k < shape.len; ++k) ValueAt(x, shape, v, k) = own.value(k, engine);
                }
                for (const NamedMode& mode : kRoundingModes) {
                    RoundingMode scope(mode.mode);
                    ASSERT_TRUE(scope.ok()) << mode.name;
                    const std::vector<std::uint64_t> expected = ReferenceBits(x, shape);
                    for (const NormKernel& kernel : kNormKernels) {
                        if (!kernel.serves(shape)) continue;
                        SCOPED_TRACE(std::string(kernel.name) + ", " + fill.what + (stride > 1 ? " and others" : "") +
                                     ", rounding " + mode.name + ", " + Describe(shape));
                        EXPECT_EQ(KernelBits(Kernels(), kernel, x, shape), expected);
                    }
                }
            }
        }
    }
}

TEST_P(OnPath, NoCountReadsOrWritesAnything) {
    const NormKernelSet& k = Kernels();
    for (const std::int32_t count : {0, -1, -3, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE("count " + std::to_string(count));
        std::vector<double> y(8, FromBits(kSentinel));
        // A null input: any read would fault.
        const double* X = nullptr;
        k.EuclidRuns(X, count, 4, y.data());
        k.EuclidTriples(X, count, y.data());
        k.EuclidThreeColumns(X, count, y.data());
        k.EuclidStrided(X, 3, count, 4, y.data());
        k.EuclidStrided(X, 40, count, 4, y.data());
        k.EuclidSliceSweep(X, 3, count, 4, y.data());
        k.EuclidSliceSweep(X, 40, count, 4, y.data());
        k.AbsCopy(X, count, y.data());
        EXPECT_EQ(BitsOf(y), std::vector<std::uint64_t>(y.size(), kSentinel));
    }
}

struct MagnitudeCase {
    std::uint64_t input;
    std::uint64_t expected;
};

const MagnitudeCase kMagnitudeCases[] = {
    {BitsOf(0.0), BitsOf(0.0)},
    {BitsOf(-0.0), BitsOf(-0.0)},
    {BitsOf(kInf), BitsOf(kInf)},
    {BitsOf(-kInf), BitsOf(kInf)},
    {BitsOf(1.5), BitsOf(1.5)},
    {BitsOf(-2.5), BitsOf(2.5)},
    {BitsOf(-1e200), BitsOf(1e200)},
    {BitsOf(-std::numeric_limits<double>::max()), BitsOf(std::numeric_limits<double>::max())},
    {0x8000000000000001, 0x0000000000000001},  // the negative subnormal of least magnitude
    {0x0000000000000001, 0x0000000000000001},
    {0xFFF8000000000042, 0x7FF8000000000042},  // quiet NaN, sign set: sign cleared
    {0x7FF8000000000042, 0xFFF8000000000042},  // quiet NaN, sign clear: sign set
    {0x7FF4000000000001, 0xFFF4000000000001},  // signalling NaNs stay signalling
    {0xFFF0000000000abc, 0x7FF0000000000abc},
};

// Every case at every position of inputs of every length up to a little more
// than twice the table's size, so each value passes through every lane of
// the steps of four vectors, of single vectors and of the partial tail.
TEST_P(OnPath, AbsCopySignRuleOnBitPatterns) {
    constexpr std::size_t kCases = sizeof kMagnitudeCases / sizeof kMagnitudeCases[0];
    for (std::size_t n = 1; n <= 2 * kCases + 7; ++n) {
        for (std::size_t start = 0; start < kCases; ++start) {
            std::vector<double> x(n);
            std::vector<std::uint64_t> expected(n);
            for (std::size_t i = 0; i < n; ++i) {
                const MagnitudeCase& c = kMagnitudeCases[(start + i) % kCases];
                x[i] = FromBits(c.input);
                expected[i] = c.expected;
            }
            std::vector<double> y(n + kGuardSlots, FromBits(kSentinel));
            Kernels().AbsCopy(x.data(), static_cast<std::int32_t>(n), y.data());
            const std::vector<std::uint64_t> written = BitsOf(y);
            SCOPED_TRACE("n " + std::to_string(n) + ", start " + std::to_string(start));
            EXPECT_EQ(std::vector<std::uint64_t>(written.begin(), written.begin() + n), expected);
            EXPECT_EQ(std::vector<std::uint64_t>(written.begin() + n, written.end()),
                      std::vector<std::uint64_t>(kGuardSlots, kSentinel));
        }
    }
}

// On x86-64 and on 64-bit ARM every path of the machine has kernels of its
// own: a path that silently fell back to another would leave its walk
// untested.
// Lane l of group g starts l * laneStride + g * groupStride doubles in; a set
// of the level-1 cache takes the addresses 4 KiB apart (512 doubles).
TEST(NormPlan, StreamsThatShareACacheSet) {
    struct Case {
        int lanes, groups;
        std::int64_t laneStride, groupStride;
        int most;
    };
    const Case cases[] = {
        {8, 1, 512, 0, 8},     // every lane 4 KiB from the next
        {8, 2, 512, 64, 8},    // the second group eight lines on
        {8, 2, 512, 512, 16},  // both groups in one set
        {8, 2, 1024, 256, 8},  // 8 KiB and 2 KiB: two sets
        {8, 2, 100, 37, 1},    // 800 bytes and 296: every stream a set of its own
        {4, 2, 256, 4, 4},     // 2 KiB, and four values (32 bytes) on: the same line
        {1, 8, 0, 520, 1},     // eight groups 4160 bytes apart: one line on each time
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vexlen::MostStreamsPerCacheSet(c.lanes, c.groups, c.laneStride, c.groupStride), c.most)
            << c.lanes << " lanes, " << c.groups << " groups, strides " << c.laneStride << " and " << c.groupStride;
    }
}

// Two groups of runs on eight lanes, in a fixture of settings and caches
// (two groups in inputs the level-2 cache of 1 MiB holds, 131072 values, in
// runs of at least 40 values, adjacent below 64 values and in inputs the
// level-1 cache of 48 KiB holds, 6144 values): adjacent
// runs below the run length set for distant parts and in inputs the level-1
// cache holds, distant parts otherwise; neither where its 16 streams share
// one set, nor beyond the input size or below the run length they are set
// for, nor in a build that has none.
TEST(NormPlan, RunLayoutSpreadsTheStreamsOverTheCache) {
    NormSettings settings = GenericNormSettings();
    settings.cachedRunGroups.eight = 2;
    settings.cachedRunShare = {CacheLevel::Level2, 1, 1};
    settings.cachedRunLength = 40;
    settings.cachedPartsRunLength = 64;
    settings.level1Share = {CacheLevel::Level1, 1, 1};
    const NormTiles tiles = vexlen::NormTilesFor(8, settings, CacheSizes{48 << 10, 1 << 20, 32 << 20});
    struct Case {
        std::int64_t len, runs;
        NormRoute layout;
    };
    constexpr NormRoute kAdjacent = NormRoute::CachedAdjacent;
    constexpr NormRoute kParts = NormRoute::CachedParts;
    constexpr NormRoute kOneGroup = NormRoute::RunParts;
    const Case cases[] = {
        {39, 64, kOneGroup},  // shorter than the shortest run set
        {40, 64, kAdjacent},  // lanes 2560 bytes apart, the groups 320
        {56, 1000, kAdjacent},
        {63, 512, kAdjacent},    // lanes 31.5 KiB apart, the groups 504 bytes
        {64, 64, kAdjacent},     // 4096 values: lanes 4 KiB apart, the groups 512 bytes
        {64, 96, kAdjacent},     // 6144 values
        {64, 97, kParts},        // lanes 3 KiB apart, the groups 24 KiB
        {64, 128, kOneGroup},    // lanes 4 KiB apart, the groups 32 KiB: one set
        {72, 200, kParts},       // lanes 6912 bytes apart, the groups 54 KiB
        {128, 200, kOneGroup},   // lanes 12 KiB apart, the groups 96 KiB: one set
        {128, 1000, kParts},     // lanes 62 KiB apart, the groups 496 KiB: two sets
        {512, 64, kOneGroup},    // lanes 16 KiB apart, the groups 128 KiB
        {1024, 16, kOneGroup},
        {1000, 128, kParts},
        {64, 2048, kOneGroup},   // the largest input set, but lanes 64 KiB apart
        {100, 1310, kParts},     // the largest input set: 131000 values
        {100, 1311, kOneGroup},  // and one more run
        {40, 3276, kAdjacent},
        {40, 3277, kOneGroup},
    };
    for (const Case& c : cases) {
        const NormPlan plan = PlanRunsOn(tiles, c.len * c.runs, c.len);
        EXPECT_EQ(NormRouteName(plan.route), std::string(NormRouteName(c.layout))) << c.len << " x " << c.runs;
        EXPECT_EQ(plan.blockVectors, c.layout == kOneGroup ? 1 : 2) << c.len << " x " << c.runs;
    }
    EXPECT_EQ(PlanRunsOn(vexlen::NormTilesFor(8, GenericNormSettings()), 64 * 64, 64).route, kOneGroup);
}

// The fields of the tiles by name, every one of them (FieldCount below
// counts them), so that two tiles can be compared field by field.
template <class T>
struct TileField {
    const char* name;
    T NormTiles::*field;
};
const TileField<int> kTileInts[] = {
    {"lanes", &NormTiles::lanes},
    {"stepVectors", &NormTiles::stepVectors},
    {"runGroups", &NormTiles::runGroups},
    {"runParts", &NormTiles::runParts},
    {"cachedRunGroups", &NormTiles::cachedRunGroups},
    {"cachedRunTile", &NormTiles::cachedRunTile},
    {"cachedRunLength", &NormTiles::cachedRunLength},
    {"cachedPartsRunLength", &NormTiles::cachedPartsRunLength},
    {"shortRunParts", &NormTiles::shortRunParts},
    {"shortRunGroups", &NormTiles::shortRunGroups},
    {"shortRunTile", &NormTiles::shortRunTile},
    {"shortRunLength", &NormTiles::shortRunLength},
    {"memoryPartsLeast", &NormTiles::memoryPartsLeast},
    {"memoryPartsMost", &NormTiles::memoryPartsMost},
    {"adjacentRunLength", &NormTiles::adjacentRunLength},
    {"longRunLength", &NormTiles::longRunLength},
    {"blockVectors", &NormTiles::blockVectors},
    {"blockSlots", &NormTiles::blockSlots},
    {"narrowSlabVectors", &NormTiles::narrowSlabVectors},
    {"foldedSlices", &NormTiles::foldedSlices},
    {"sweepBlockVectors", &NormTiles::sweepBlockVectors},
    {"sweepBlockSlots", &NormTiles::sweepBlockSlots},
    {"wholeWindowSlots", &NormTiles::wholeWindowSlots},
    {"evenWholeWindowSlots", &NormTiles::evenWholeWindowSlots},
    {"sweepAheadBytes", &NormTiles::sweepAheadBytes},
    {"wholeAheadBytes", &NormTiles::wholeAheadBytes},
    {"quarterLaneSlices", &NormTiles::quarterLaneSlices},
    {"quarterBlockVectors", &NormTiles::quarterBlockVectors},
    {"fewLongRuns", &NormTiles::fewLongRuns},
    {"chainBlockValues", &NormTiles::chainBlockValues},
    {"chainAheadBytes", &NormTiles::chainAheadBytes},
    {"chainWindowSlots", &NormTiles::chainWindowSlots},
    {"plainSweepLength", &NormTiles::plainSweepLength},
    {"narrowAheadBytes", &NormTiles::narrowAheadBytes},
};
const TileField<std::int64_t> kTileCounts[] = {
    {"cachedRunValues", &NormTiles::cachedRunValues},
    {"level1Values", &NormTiles::level1Values},
    {"wholeSlabValues", &NormTiles::wholeSlabValues},
    {"plainSweepSlots", &NormTiles::plainSweepSlots},
    {"cachedSweepValues", &NormTiles::cachedSweepValues},
    {"wideSweepSlots", &NormTiles::wideSweepSlots},
    {"memoryValues", &NormTiles::memoryValues},
    {"wholeWindowValues", &NormTiles::wholeWindowValues},
    {"chainWindowValues", &NormTiles::chainWindowValues},
};
const TileField<bool> kTileFlags[] = {
    {"narrowOnHalf", &NormTiles::narrowOnHalf},
    {"alignBlocks", &NormTiles::alignBlocks},
    {"largeSlabsOnHalf", &NormTiles::largeSlabsOnHalf},
    {"wholeRowTransposes", &NormTiles::wholeRowTransposes},
};

// The number of fields of an aggregate of scalars: the most initialisers
// it takes.
struct AnyField {
    template <class T>
    constexpr operator T() const {
        return T{};
    }
};
template <class T, class... Fields>
constexpr std::size_t FieldCount(long) {
    return sizeof...(Fields);
}
template <class T, class... Fields>
constexpr auto FieldCount(int) -> decltype(T{Fields{}..., AnyField{}}, std::size_t{}) {
    return FieldCount<T, Fields..., AnyField>(0);
}
static_assert(FieldCount<NormTiles>(0) == std::size(kTileInts) + std::size(kTileCounts) + std::size(kTileFlags),
              "every field of the tiles is named above");

// The names of the fields in which two tiles differ.
std::set<std::string> DifferingFields(const NormTiles& a, const NormTiles& b) {
    std::set<std::string> names;
    for (const auto& f : kTileInts) {
        if (a.*f.field != b.*f.field) names.insert(f.name);
    }
    for (const auto& f : kTileCounts) {
        if (a.*f.field != b.*f.field) names.insert(f.name);
    }
    for (const auto& f : kTileFlags) {
        if (a.*f.field != b.*f.field) names.insert(f.name);
    }
    return names;
}

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * 1024;

// The plans' tiles adapted to other caches for a scope (as the gateway
// adapts them once per load), then the fallback's again.
class AdaptedTiles {
public:
    explicit AdaptedTiles(const CacheSizes& caches) { AdaptNormTiles(caches); }
    ~AdaptedTiles() { AdaptNormTiles(kFallbackCaches); }
    AdaptedTiles(const AdaptedTiles&) = delete;
    AdaptedTiles& operator=(const AdaptedTiles&) = delete;
};

// The thresholds that the settings set as shares of a cache, for the caches
// of other processors: zen5's follow the level they are a share of, on
// every lane width, and generic's stay 0 (never, or every input alike). The
// least caches the processor check takes still give every threshold a size.
TEST(NormPlan, CacheThresholdsFollowTheCaches) {
    const struct {
        const char* what;
        CacheSizes caches;
        std::int64_t level1Values, cachedRunValues, plainSweepSlots, memoryValues;
    } cases[] = {
        {"the fallback's (Zen 5 class)", kFallbackCaches, 6144, 131072, 131072, 2097152},
        {"a level 2 of 2 MiB", {48 * kKiB, 2 * kMiB, 32 * kMiB}, 6144, 262144, 262144, 2097152},
        {"a level 3 of 96 MiB", {48 * kKiB, 1 * kMiB, 96 * kMiB}, 6144, 131072, 131072, 6291456},
        {"32 KiB, 1.25 MiB, 30 MiB", {32 * kKiB, 1280 * kKiB, 30 * kMiB}, 4096, 163840, 163840, 1966080},
        {"no level 3: 48 KiB, 2 MiB, 2 MiB", {48 * kKiB, 2 * kMiB, 2 * kMiB}, 6144, 262144, 262144, 131072},
        {"the least taken", {kLeastLevel1Bytes, kLeastLevel2Bytes, kLeastLevel2Bytes}, 1024, 16384, 16384, 8192},
    };
    for (const auto& c : cases) {
        for (const int lanes : {1, 2, 4, 8}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(lanes) + " lanes");
            const NormTiles zen5 = vexlen::NormTilesFor(lanes, Zen5NormSettings(), c.caches);
            EXPECT_EQ(zen5.level1Values, c.level1Values);
            EXPECT_EQ(zen5.cachedRunValues, c.cachedRunValues);
            EXPECT_EQ(zen5.plainSweepSlots, c.plainSweepSlots);
            EXPECT_EQ(zen5.memoryValues, c.memoryValues);
            const NormTiles generic = vexlen::NormTilesFor(lanes, GenericNormSettings(), c.caches);
            EXPECT_EQ(generic.level1Values, 0);
            EXPECT_EQ(generic.cachedRunValues, 0);
            EXPECT_EQ(generic.plainSweepSlots, 0);
            EXPECT_EQ(generic.memoryValues, 0);
        }
    }
}

// The tiles the plans read: on the fallback caches, before and after the
// gateway's adaptation, those the walks are compiled with (the fallback's)
// field by field; on other caches, those of these caches, which differ from
// the fallback's in the thresholds of the levels that changed alone.
TEST(NormPlan, PlannedTilesAreThoseOfTheCaches) {
    const struct {
        CacheSizes caches;
        std::set<std::string> zen5Changes;
        std::set<std::string> genericChanges;
    } cases[] = {
        {kFallbackCaches, {}, {}},
        {{32 * kKiB, 1 * kMiB, 32 * kMiB}, {"level1Values", "wideSweepSlots"}, {}},
        {{48 * kKiB, 2 * kMiB, 32 * kMiB}, {"cachedRunValues", "plainSweepSlots", "cachedSweepValues"}, {}},
        {{48 * kKiB, 1 * kMiB, 96 * kMiB}, {"memoryValues"}, {}},
    };
    for (const NormBuild build : {NormBuild::Generic, NormBuild::Zen5}) {
        for (const int lanes : {1, 2, 4, 8}) {
            EXPECT_EQ(DifferingFields(PlannedTiles(lanes, build), vexlen::NormTilesFor(lanes, NormSettingsOf(build))),
                      std::set<std::string>{})
                << NormBuildName(build) << ", " << lanes << " lanes";
        }
    }
    for (const auto& c : cases) {
        const AdaptedTiles adapted(c.caches);
        for (const NormBuild build : {NormBuild::Generic, NormBuild::Zen5}) {
            for (const int lanes : {1, 2, 4, 8}) {
                SCOPED_TRACE(std::string(NormBuildName(build)) + ", " + std::to_string(lanes) + " lanes, last level " +
                             std::to_string(c.caches.lastLevelBytes));
                const NormTiles& planned = PlannedTiles(lanes, build);
                const NormSettings settings = NormSettingsOf(build);
                EXPECT_EQ(DifferingFields(planned, vexlen::NormTilesFor(lanes, settings, c.caches)),
                          std::set<std::string>{});
                EXPECT_EQ(DifferingFields(planned, vexlen::NormTilesFor(lanes, settings)),
                          build == NormBuild::Zen5 ? c.zen5Changes : c.genericChanges);
            }
        }
    }
}

// Plans on eight lanes under zen5 that change route where the caches move a
// threshold, and keep it on the fallback caches: runs in inputs that a level
// 2 of 2 MiB holds, windows that it holds swept from memory one slice per
// pass (in slabs of eight slices, a fold's worth, which are otherwise
// summed whole), and short runs in inputs that a level 3 of 96 MiB holds.
TEST(NormPlan, RoutesChangeAtTheCachesBoundaries) {
    const CacheSizes largerLevel2{48 * kKiB, 2 * kMiB, 32 * kMiB};
    const CacheSizes largerLevel3{48 * kKiB, 1 * kMiB, 96 * kMiB};
    enum class Call { Runs, SliceSweep };
    const struct {
        const char* what;
        CacheSizes caches;
        Call call;
        std::int64_t width, n, len;
        NormRoute fallbackRoute, adaptedRoute;
        int fallbackLanes, adaptedLanes;
    } cases[] = {
        {"runs of 100 in 262100 values", largerLevel2, Call::Runs, 1, 262100, 100, NormRoute::RunParts,
         NormRoute::CachedParts, 8, 8},
        {"one run more: 262200 values", largerLevel2, Call::Runs, 1, 262200, 100, NormRoute::RunParts,
         NormRoute::RunParts, 8, 8},
        {"runs of 100 in 131000 values", largerLevel2, Call::Runs, 1, 131000, 100, NormRoute::CachedParts,
         NormRoute::CachedParts, 8, 8},
        {"windows of 262144 slots, 8 slices, from memory", largerLevel2, Call::SliceSweep, 262144, 2 * 262144 * 8,
         8, NormRoute::LargeWholeSlabs, NormRoute::PlainPasses, 2, 4},
        {"windows of 262145 slots, 8 slices, from memory", largerLevel2, Call::SliceSweep, 262145, 2 * 262145 * 8,
         8, NormRoute::LargeWholeSlabs, NormRoute::LargeWholeSlabs, 2, 2},
        {"runs of 5 in 6291455 values", largerLevel3, Call::Runs, 1, 6291455, 5, NormRoute::RunParts,
         NormRoute::RunsUnderLanes, 2, 8},
        {"runs of 5 in 6291460 values", largerLevel3, Call::Runs, 1, 6291460, 5, NormRoute::RunParts,
         NormRoute::RunParts, 2, 2},
    };
    const auto plan = [](Call call, std::int64_t width, std::int64_t n, std::int64_t len) {
        return call == Call::Runs ? PlanRuns(8, NormBuild::Zen5, n, len)
                                  : PlanSlabs(8, NormBuild::Zen5, width, n, len, true);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NormPlan before = plan(c.call, c.width, c.n, c.len);
        EXPECT_EQ(NormRouteName(before.route), std::string(NormRouteName(c.fallbackRoute)));
        EXPECT_EQ(before.laneCount, c.fallbackLanes);
        {
            const AdaptedTiles adapted(c.caches);
            const NormPlan after = plan(c.call, c.width, c.n, c.len);
            EXPECT_EQ(NormRouteName(after.route), std::string(NormRouteName(c.adaptedRoute)));
            EXPECT_EQ(after.laneCount, c.adaptedLanes);
        }
        EXPECT_EQ(NormRouteName(plan(c.call, c.width, c.n, c.len).route), std::string(NormRouteName(c.fallbackRoute)));
    }
}

// Each path runs a table of its own, on its own number of lanes, and the
// zen5 build walks code of its own on every x86 path but the eight-lane
// one, where every set runs it.
TEST(NormWalks, EachPathAndBuildHasItsOwnWalks) {
    struct Table {
        SimdPath path;
        const NormWalkTables& walks;
        int lanes;
    };
#if defined(ARBUSK_X86_64)
    const Table tables[] = {{SimdPath::Scalar, kScalarNormWalks, 1},
                            {SimdPath::Sse2, kSse2NormWalks, 2},
                            {SimdPath::Avx2, kAvx2NormWalks, 4},
                            {SimdPath::Avx512, kAvx512NormWalks, 8}};
#elif defined(ARBUSK_AARCH64)
    const Table tables[] = {{SimdPath::Scalar, kScalarNormWalks, 1}, {SimdPath::Neon, kNeonNormWalks, 2}};
#else
    const Table tables[] = {{SimdPath::Scalar, kScalarNormWalks, 1}};
#endif
    for (const Table& a : tables) {
        EXPECT_EQ(NormLanesOf(a.path), a.lanes) << SimdPathName(a.path);
        for (const Table& b : tables) {
            if (a.path == b.path) continue;
            EXPECT_NE(a.walks.byBuild[0].runs, b.walks.byBuild[0].runs)
                << SimdPathName(a.path) << " and " << SimdPathName(b.path);
        }
#if defined(ARBUSK_X86_64)
        const NormWalks& generic = a.walks.byBuild[static_cast<int>(NormBuild::Generic)];
        const NormWalks& zen5 = a.walks.byBuild[static_cast<int>(NormBuild::Zen5)];
        if (a.path == SimdPath::Avx512) {
            EXPECT_EQ(generic.slabs, zen5.slabs);
            EXPECT_EQ(generic.runs, zen5.runs);
        } else {
            EXPECT_NE(generic.slabs, zen5.slabs) << SimdPathName(a.path);
            EXPECT_NE(generic.runs, zen5.runs) << SimdPathName(a.path);
        }
#endif
    }
}

// The pairs of path and set that can run on this machine, each distinct
// build once: every path this build has kernels for (the x86 paths on
// x86-64, NEON on 64-bit ARM, and the scalar path) with every set of this
// machine whose norm build no earlier set has.
std::vector<PathAndSet> PairsThatCanRun() {
    std::vector<PathAndSet> pairs;
    for (const SimdPath path : kSimdPaths) {
#if defined(ARBUSK_X86_64)
        if (path == SimdPath::Neon) continue;
#elif defined(ARBUSK_AARCH64)
        if (path != SimdPath::Scalar && path != SimdPath::Neon) continue;
#else
        if (path != SimdPath::Scalar) continue;
#endif
        bool built[kNormBuildCount] = {};
        for (const WalkSet set : kWalkSets) {
            const int build = static_cast<int>(NormBuildOf(path, set));
            if (built[build]) continue;
            built[build] = true;
            pairs.emplace_back(path, set);
        }
    }
    return pairs;
}

// ---------------------------------------------------------------------------
// Against unreadable pages: a masked or partial load past X (which
// AddressSanitizer does not see) or a store past Y faults.

// The shapes near the boundaries of every walk, from the walks' own
// constants, small enough to run at every placement: runs of 1 to 8 values
// and around the lanes, in counts around the lanes, the groups of runs side
// by side and the steps of pairs and triples and their parts, and 9 and 21
// runs (a last group of one run, or of five after two whole groups); long
// runs of the cached tiles and of chains a block at a time, if the set has
// them; three columns in rows around the steps; windows around the lanes and
// the blocks, narrow ones in slab counts around their parts side by side;
// windows around the blocks (with and without a head block) in slabs just
// past the whole-slab limit; and windows summed whole, if the set has them.
std::vector<Shape> GuardedShapes(const WalkConstants& c) {
    const int W = c.lanes;
    std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t>> shapes;
    const auto add = [&](std::int32_t stride, std::int32_t len, std::int32_t slabs) {
        shapes.emplace(stride, len, slabs);
    };
    std::set<std::int32_t> lengths = AroundMultiples(W);
    for (std::int32_t len = 1; len <= 8; ++len) lengths.insert(len);
    std::set<std::int32_t> runs = {1, 9, 21};
    for (const std::int64_t step : {std::int64_t{W}, std::int64_t{c.runParts}, std::int64_t{c.stepVectors} * W,
                                    std::int64_t{c.shortRunParts} * c.stepVectors * W}) {
        for (const std::int32_t count : AroundMultiples(step)) runs.insert(count);
    }
    for (const std::int32_t len : lengths) {
        for (const std::int32_t count : runs) add(1, len, count);
    }
    if (c.shortRunLength > 0) {
        for (const std::int32_t count : AroundMultiples(c.shortRunTile)) {
            add(1, W + 1, count);
            add(1, c.shortRunLength - 1, count);
        }
    }
    if (c.cachedRunValues > 0) {
        for (const std::int32_t count : AroundMultiples(c.cachedRunTile)) {
            add(1, c.cachedRunLength, count);
            add(1, c.cachedPartsRunLength + 1, count);
        }
        const std::int32_t len = c.cachedPartsRunLength + 1;
        add(1, len, static_cast<std::int32_t>(c.level1Values / len + 1));
    }
    if (c.chainBlockValues > 0) {
        const auto len = static_cast<std::int32_t>(2 * c.chainBlockValues + W + 1);
        for (const std::int32_t count : {1, c.fewLongRuns}) add(1, len, count);
        for (std::int32_t width = 2; width <= c.chainWindowSlots; ++width) {
            const std::int64_t least = (c.chainWindowValues + width - 1) / width + W + 1;
            add(width, static_cast<std::int32_t>(std::max<std::int64_t>(len, least)), 1);
        }
    }
    for (std::int32_t rows = 1; rows <= W + 1; ++rows) add(rows, 3, 1);
    for (const std::int32_t rows : AroundMultiples(std::int64_t{c.stepVectors} * W)) add(rows, 3, 1);
    std::set<std::int32_t> strides = AroundMultiples(c.blockSlots);
    for (const std::int32_t stride : AroundMultiples(W)) strides.insert(stride);
    strides.insert(c.blockSlots + W - 1);
    strides.insert(c.blockSlots + W);
    for (const std::int32_t stride : strides) {
        for (const std::int32_t len : {2, 5}) {
            for (const std::int32_t slabs : {1, 3}) add(stride, len, slabs);
        }
    }
    for (const std::int32_t width : {1, W - 1, W, W + 1, c.blockSlots / 2, c.blockSlots / 2 + 1, c.blockSlots - 1}) {
        if (width < 1 || width >= c.blockSlots) continue;
        for (const std::int32_t slabs : AroundMultiples(c.narrowParts[width])) add(width, 3, slabs);
    }
    for (const std::int32_t stride : {c.blockSlots + 1, c.blockSlots + W, 2 * c.blockSlots + 3 * W,
                                      c.blockSlots + c.largeBlockSlots + c.largeLanes}) {
        add(stride, static_cast<std::int32_t>(c.wholeSlabValues / stride + 2), 1);
    }
    if (c.wholeWindowSlots > 0) {
        for (const std::int32_t width : {c.blockSlots + 1, c.wholeWindowSlots - 1}) {
            add(width, static_cast<std::int32_t>(c.wholeWindowValues / width + 1), 1);
        }
    }
    std::vector<Shape> list;
    for (const auto& [stride, len, slabs] : shapes) list.push_back(Shape{stride, len, slabs});
    return list;
}

// Every kernel on every shape above, X and Y each against an unreadable
// page at either end, at every gap: the reference bits, with no fault.
TEST_P(OnPath, ArraysAgainstUnreadablePages) {
    std::mt19937_64 engine(10);
    GuardedDoubles input;
    GuardedDoubles output;
    const std::string pair = std::string(SimdPathName(Path())) + ", " + WalkSetName(Set()) + ", ";
    for (const Shape& shape : GuardedShapes(Constants())) {
        const std::vector<double> x = RandomValues(static_cast<std::size_t>(CountOf(shape)), engine);
        const std::vector<std::uint64_t> expected = ReferenceBits(x, shape);
        const auto outputs = static_cast<std::size_t>(OutputsOf(shape));
        for (const NormKernel& kernel : kNormKernels) {
            if (!kernel.serves(shape)) continue;
            for (const GuardedEnd end : {GuardedEnd::Last, GuardedEnd::First}) {
                for (std::size_t gap = 0; gap < kGuardGaps; ++gap) {
                    const std::string what =
                        std::string(kernel.name) + ", " + Describe(shape) + ", X and Y " + GuardedPlacement(end, gap);
                    GuardedCase(pair + what);
                    const double* X = input.Hold(x, end, gap);
                    double* Y = output.Fill(outputs, FromBits(kSentinel), end, gap);
                    kernel.run(Kernels(), X, shape, Y);
                    EXPECT_EQ(BitsOf(std::vector<double>(Y, Y + outputs)), expected) << what;
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// AbsCopy likewise, in counts through the steps of several vectors, the
// single vectors and the partial tail.
TEST_P(OnPath, AbsCopyAgainstUnreadablePages) {
    constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
    const WalkConstants c = Constants();
    std::mt19937_64 engine(11);
    GuardedDoubles input;
    GuardedDoubles output;
    std::set<std::int32_t> counts = AroundMultiples(std::int64_t{2} * c.stepVectors * c.lanes);
    for (std::int32_t n = 1; n <= 2 * c.lanes + 1; ++n) counts.insert(n);
    const std::string pair = std::string(SimdPathName(Path())) + ", " + WalkSetName(Set()) + ", ";
    for (const std::int32_t n : counts) {
        const std::vector<double> x = RandomValues(static_cast<std::size_t>(n), engine);
        std::vector<std::uint64_t> expected;
        for (const double value : x) expected.push_back(value >= 0.0 ? BitsOf(value) : BitsOf(value) ^ kSignBit);
        for (const GuardedEnd end : {GuardedEnd::Last, GuardedEnd::First}) {
            for (std::size_t gap = 0; gap < kGuardGaps; ++gap) {
                const std::string what = "AbsCopy, n " + std::to_string(n) + ", X and Y " + GuardedPlacement(end, gap);
                GuardedCase(pair + what);
                const double* X = input.Hold(x, end, gap);
                double* Y = output.Fill(x.size(), FromBits(kSentinel), end, gap);
                Kernels().AbsCopy(X, n, Y);
                EXPECT_EQ(BitsOf(std::vector<double>(Y, Y + x.size())), expected) << what;
                if (HasFailure()) return;
            }
        }
    }
}

double ReadThrough(const double* p) { return *static_cast<const volatile double*>(p); }
void WriteThrough(double* p) { *static_cast<volatile double*>(p) = 1.0; }

// The pages around a guarded array fault on a read or a write of the double
// just past either end, at the nearest gap and the farthest; the array
// itself is readable and writable.
TEST(GuardedDoublesDeathTest, AccessJustPastEitherEndFaults) {
    GuardedDoubles region;
    const std::size_t farthest = kGuardGaps - 1;
    double* last = region.Fill(5, 2.0, GuardedEnd::Last, 0);
    EXPECT_EQ(ReadThrough(last) + ReadThrough(last + 4), 4.0);
    EXPECT_DEATH((GuardedCase("write past"), WriteThrough(last + 5)), "guarded case: write past");
    last = region.Fill(5, 2.0, GuardedEnd::Last, farthest);
    EXPECT_EQ(ReadThrough(last) + ReadThrough(last + 4), 4.0);
    EXPECT_DEATH((GuardedCase("read past"), ReadThrough(last + 5 + farthest)), "guarded case: read past");
    double* first = region.Fill(5, 3.0, GuardedEnd::First, 0);
    EXPECT_EQ(ReadThrough(first) + ReadThrough(first + 4), 6.0);
    EXPECT_DEATH((GuardedCase("read before"), ReadThrough(first - 1)), "guarded case: read before");
    first = region.Fill(5, 3.0, GuardedEnd::First, farthest);
    EXPECT_EQ(ReadThrough(first) + ReadThrough(first + 4), 6.0);
    EXPECT_DEATH((GuardedCase("write before"), WriteThrough(first - 1 - farthest)), "guarded case: write before");
}

INSTANTIATE_TEST_SUITE_P(PathsAndSets, OnPath, ::testing::ValuesIn(PairsThatCanRun()),
                         [](const ::testing::TestParamInfo<PathAndSet>& param) {
                             return std::string(SimdPathName(std::get<0>(param.param))) + "_" +
                                    WalkSetName(std::get<1>(param.param));
                         });

}  // namespace
