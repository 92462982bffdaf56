// The norm kernels of every vector-unit path the machine supports, each
// called directly and held bit for bit against the plain walk of
// tests/norm_reference.h, and the magnitudes against known bit patterns. Inputs are sized exactly, so a read past X shows under
// AddressSanitizer; outputs are filled with a sentinel and followed by guard
// slots, so an unwritten slot, a read of an output slot before it was written
// and a write past the outputs all show.
#include "vexlen/kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "simd/paths.h"
#include "tests/bits.h"
#include "tests/norm_reference.h"

// Test names and failure messages show a path by its name.
static void PrintTo(SimdPath path, std::ostream* out) { *out << SimdPathName(path); }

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

// Each test runs once per path; a path the machine lacks is skipped.
class OnPath : public ::testing::TestWithParam<SimdPath> {
protected:
    void SetUp() override {
        if (!SimdPathSupported(GetParam())) {
            GTEST_SKIP() << "this machine does not support the " << SimdPathName(GetParam())
                         << " path";
        }
    }
    const NormKernelSet& Kernels() const { return NormKernelsFor(GetParam()); }
};

// The kernel's outputs as bit patterns; checks that the guard slots after
// them are untouched.
std::vector<std::uint64_t> KernelBits(const NormKernelSet& kernels, const NormKernel& kernel,
                                      const std::vector<double>& x, const Shape& shape) {
    const std::size_t outputs = static_cast<std::size_t>(OutputsOf(shape));
    std::vector<double> y(outputs + kGuardSlots, FromBits(kSentinel));
    kernel.run(kernels, x.data(), shape, y.data());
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

// The tiles of the walks (vexlen/norm_walks.h), per path with 1, 2 and 4
// lanes: EuclidRuns takes 8 runs at a time, one from each of 8 parts of the
// runs, then groups of one run per lane, then the last runs in a partial
// group (or one run alone), each run in blocks of one value per lane plus a
// tail block; runs of 1, 2 and 3 values go 2 vectors per step, then one
// vector, then a partial one. Strides and windows are cut into blocks of 8 vectors (8, 16
// or 32 slots) plus a block of the rest, whole vectors and a partial one;
// narrower ones are walked whole, slabs of several parts side by side.
//
// Strides: narrow with every partial width on every path, exactly one
// block, a block and one slot, blocks plus a partial vector and whole ones.
const std::int32_t kStrides[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 13,
                                 15, 16, 17, 23, 31, 32, 33, 37, 47, 67};
// Run lengths: the runs of 1, 2 and 3 values, blocks of 4 with every tail,
// and longer runs.
const std::int32_t kLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 17};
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
                         std::mt19937_64& engine) {
    for (int fill = 0; fill < fills; ++fill) {
        const std::vector<double> x = RandomValues(static_cast<std::size_t>(CountOf(shape)), engine);
        const std::vector<std::uint64_t> expected = ReferenceBits(x, shape);
        for (const NormKernel& kernel : kNormKernels) {
            if (!kernel.serves(shape)) continue;
            SCOPED_TRACE(std::string(kernel.name) + ", " + Describe(shape));
            EXPECT_EQ(KernelBits(kernels, kernel, x, shape), expected);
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
TEST(NormKernelsFor, EachPathHasItsOwnTable) {
#if defined(__x86_64__) || defined(_M_X64)
    EXPECT_NE(&NormKernelsFor(SimdPath::Sse2), &NormKernelsFor(SimdPath::Scalar));
    EXPECT_NE(&NormKernelsFor(SimdPath::Avx2), &NormKernelsFor(SimdPath::Sse2));
    EXPECT_NE(&NormKernelsFor(SimdPath::Avx2), &NormKernelsFor(SimdPath::Scalar));
#elif defined(__aarch64__)
    EXPECT_NE(&NormKernelsFor(SimdPath::Neon), &NormKernelsFor(SimdPath::Scalar));
#else
    GTEST_SKIP() << "only the scalar path is built here";
#endif
}

INSTANTIATE_TEST_SUITE_P(Paths, OnPath, ::testing::ValuesIn(kSimdPaths),
                         [](const ::testing::TestParamInfo<SimdPath>& path) {
                             return std::string(SimdPathName(path.param));
                         });

}  // namespace
