// The norm plug-in as a host sees it: the built module, loaded and called
// through the stand-in host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/fpu_control.h"
#include "standin/standin.h"
#include "tests/bits.h"
#include "tests/gateway_support.h"
#include "tests/norm_reference.h"
#include "vexlen/kernel_choice.h"

namespace {

using standin::Array;
using standin::ClassKind;
using standin::MakeArray;
using standin::MakeDouble;
using standin::MakeScalar;
using standin::Outcome;

// The function-local static loads the module on the first call, and later calls reuse that entry,
// so the tests that go through Call share one loaded module. Whatever state the module keeps
// carries over from one test to the next.
standin::MexEntry Vexlen() {
    static const standin::MexEntry entry = LoadMexEntry(ModulePath("ARBUSK_VEXLEN_MODULE", VEXLEN_MODULE));
    return entry;
}

// The labels give the recorded calls stable texts such as "mxIsDouble(X)" and "mxGetScalar(Dim)",
// which the expected lists below spell out. A third input stays unlabelled. The inputs are
// borrowed, so the caller's Array handles must outlive the call.
Outcome Call(int nlhs, const std::vector<const mxArray*>& inputs) {
    if (!inputs.empty()) standin::SetLabel(inputs[0], "X");
    if (inputs.size() > 1) standin::SetLabel(inputs[1], "Dim");
    return standin::Invoke(Vexlen(), nlhs, inputs);
}

std::vector<std::string> Texts(const Outcome& outcome) {
    std::vector<std::string> texts;
    for (const auto& call : outcome.calls) texts.push_back(call.text);
    return texts;
}


// Each value is a mantissa in [-1, 1) scaled by a power of two from 2^-30 to 2^30, so runs mix
// large and tiny terms, and a change in rounding is likely to show in the result bits. The order
// in which the two ldexp arguments draw from the engine is unspecified, so the numbers can differ
// between compilers. Tests must therefore compute their expectations from the same vector and
// never hard-code them.
std::vector<double> RandomValues(std::size_t count, std::uint32_t seed) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::vector<double> values(count);
    for (double& value : values) value = std::ldexp(mantissa(engine), exponent(engine));
    return values;
}

// The reference walk for the norms of x along `dim`.
std::vector<double> ReferenceNormsAlong(const std::vector<double>& x, const std::vector<std::int64_t>& extents,
                                   std::size_t dim) {
    // The stride is the product of the extents before the 0-based `dim`. For extents {3,4,2} and
    // dim 1 the stride is 3, the length 4 and the count 24, which gives 24 / 4 = 6 norms. The
    // extent along `dim` must not be zero, because it is the divisor, and the products must fit in
    // 32 bits.
    std::int32_t stride = 1;
    for (std::size_t i = 0; i < dim; ++i) stride *= static_cast<std::int32_t>(extents[i]);
    const auto len = static_cast<std::int32_t>(extents[dim]);
    const auto n = static_cast<std::int32_t>(x.size());
    std::vector<double> y(static_cast<std::size_t>(n / len));
    ReferenceNorms(x.data(), stride, n, len, y.data());
    return y;
}

// An empty list counts as 1 and a zero extent makes the count 0, so the shapes without elements
// get an empty value vector.
std::int64_t CountOf(const std::vector<std::int64_t>& extents) {
    std::int64_t count = 1;
    for (std::int64_t e : extents) count *= e;
    return count;
}

// --- Errors -----------------------------------------------------------------

struct ErrorCase {
    const char* name;
    int nlhs;
    // Factories rather than arrays: each row builds fresh arrays when its turn comes, so copying
    // rows out of the initializer list shares no mxArray.
    std::vector<std::function<Array()>> inputs;
    const char* identifier;
    const char* message;
};

// A full, real 2-by-3 double that passes the checks on X, so a row that uses it can fail only on
// its argument counts or on Dim.
Array GoodX() { return MakeDouble({2, 3}, {1, 2, 3, 4, 5, 6}); }
Array Num(double v) { return MakeScalar(v); }

const char* const kInputCount = "*** Vexlen[mex]: 1 or 2 inputs required.";
const char* const kOutputCount = "*** Vexlen[mex]: 1 output allowed.";
const char* const kRealDouble = "*** Vexlen[mex]: Input must be real double.";
// Shared by two identifiers: a Dim of the wrong class gives BadTypeInput2 and a Dim with two
// elements gives BadSizeInput2, both with this text. The identifier is what tells them apart.
const char* const kScalarIndex = "*** Vexlen[mex]: 2nd input must be scalar index.";
const char* const kPositive = "*** Vexlen[mex]: Dimension must be a positive integer scalar.";
const char* const kTooLarge =
    "*** Vexlen[mex]: Input must have fewer than 2^31 elements in all and fewer than 2^31 along each dimension.";

TEST(VexlenErrors, EachErrorHasItsIdentifierAndMessageAndSetsNoOutput) {
    // Rows with two faults pin the order of the checks: input count before output count, and X
    // before Dim. The size rows pin the limits. 65536 * 32768 is exactly 2^31, one more than
    // allowed. An extent of 2^31 is refused even when another extent is 0. In {2^40, 2^40, 0} a
    // running 64-bit product would overflow before it met the zero. An empty char Dim is still a
    // type error, although an empty numeric Dim counts as absent in the shape test below.
    const std::vector<ErrorCase> cases = {
        {"no input", 1, {}, "Arbusk:Vexlen:BadNInput", kInputCount},
        {"three inputs", 1, {GoodX, [] { return Num(1); }, [] { return Num(1); }},
         "Arbusk:Vexlen:BadNInput", kInputCount},
        {"two outputs, three inputs", 2, {GoodX, [] { return Num(1); }, [] { return Num(1); }},
         "Arbusk:Vexlen:BadNInput", kInputCount},
        {"two outputs", 2, {GoodX}, "Arbusk:Vexlen:BadNOutput", kOutputCount},
        {"two outputs, two inputs", 2, {GoodX, [] { return Num(1); }}, "Arbusk:Vexlen:BadNOutput", kOutputCount},
        {"single X", 1, {[] { return MakeArray(ClassKind::Single, {2, 2}, {1, 2, 3, 4}); }},
         "Arbusk:Vexlen:BadTypeInput1", kRealDouble},
        {"int32 X", 1, {[] { return MakeArray(ClassKind::Int32, {1, 2}, {1, 2}); }},
         "Arbusk:Vexlen:BadTypeInput1", kRealDouble},
        {"logical X", 1, {[] { return MakeArray(ClassKind::Logical, {1, 2}, {1, 0}); }},
         "Arbusk:Vexlen:BadTypeInput1", kRealDouble},
        {"char X", 1, {[] { return MakeArray(ClassKind::Char, {1, 2}, {65, 66}); }},
         "Arbusk:Vexlen:BadTypeInput1", kRealDouble},
        {"complex X", 1, {[] { return MakeArray(ClassKind::Double, {1, 2}, {1, 2}, true); }},
         "Arbusk:Vexlen:BadTypeInput1", kRealDouble},
        {"bad X before bad Dim", 1,
         {[] { return MakeArray(ClassKind::Single, {1, 2}, {1, 2}); }, [] { return Num(0); }},
         "Arbusk:Vexlen:BadTypeInput1", kRealDouble},
        {"sparse X", 1, {[] { return MakeArray(ClassKind::Double, {3, 3}, {}, false, true); }},
         "Arbusk:Vexlen:BadTypeInput1", "*** Vexlen[mex]: Input must be full, not sparse."},
        {"2^31 elements", 1, {[] { return MakeArray(ClassKind::Double, {65536, 32768}); }},
         "Arbusk:Vexlen:BadSizeInput1", kTooLarge},
        {"extent beyond 32 bits", 1,
         {[] { return MakeArray(ClassKind::Double, {0, std::int64_t{3} << 31}); }, [] { return Num(5); }},
         "Arbusk:Vexlen:BadSizeInput1", kTooLarge},
        {"no elements, an extent of 2^31", 1,
         {[] { return MakeArray(ClassKind::Double, {0, std::int64_t{1} << 31}); }},
         "Arbusk:Vexlen:BadSizeInput1", kTooLarge},
        {"no elements after two extents of 2^40", 1,
         {[] { return MakeArray(ClassKind::Double, {std::int64_t{1} << 40, std::int64_t{1} << 40, 0}); }},
         "Arbusk:Vexlen:BadSizeInput1", kTooLarge},
        {"no elements, an extent of 2^31 in the third dimension", 1,
         {[] { return MakeArray(ClassKind::Double, {2, 0, std::int64_t{1} << 31}); }, [] { return Num(1); }},
         "Arbusk:Vexlen:BadSizeInput1", kTooLarge},
        {"char Dim", 1, {GoodX, [] { return MakeArray(ClassKind::Char, {1, 1}, {50}); }},
         "Arbusk:Vexlen:BadTypeInput2", kScalarIndex},
        {"empty char Dim", 1, {GoodX, [] { return MakeArray(ClassKind::Char, {0, 0}); }},
         "Arbusk:Vexlen:BadTypeInput2", kScalarIndex},
        {"logical Dim", 1, {GoodX, [] { return MakeArray(ClassKind::Logical, {1, 1}, {1}); }},
         "Arbusk:Vexlen:BadTypeInput2", kScalarIndex},
        {"cell Dim", 1, {GoodX, [] { return MakeArray(ClassKind::Cell, {1, 1}); }},
         "Arbusk:Vexlen:BadTypeInput2", kScalarIndex},
        {"two-element Dim", 1, {GoodX, [] { return MakeDouble({1, 2}, {1, 2}); }},
         "Arbusk:Vexlen:BadSizeInput2", kScalarIndex},
        {"Dim 0", 1, {GoodX, [] { return Num(0); }}, "Arbusk:Vexlen:BadValueInput2", kPositive},
        {"Dim -1", 1, {GoodX, [] { return Num(-1); }}, "Arbusk:Vexlen:BadValueInput2", kPositive},
        {"Dim 0.5", 1, {GoodX, [] { return Num(0.5); }}, "Arbusk:Vexlen:BadValueInput2", kPositive},
        {"Dim 1.5", 1, {GoodX, [] { return Num(1.5); }}, "Arbusk:Vexlen:BadValueInput2", kPositive},
        {"Dim NaN", 1, {GoodX, [] { return Num(std::nan("")); }}, "Arbusk:Vexlen:BadValueInput2", kPositive},
        {"Dim -Inf", 1, {GoodX, [] { return Num(-INFINITY); }}, "Arbusk:Vexlen:BadValueInput2", kPositive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `inputs` holds bare pointers, so `owned` has to keep the arrays alive until the call and
        // the checks on its outcome are done.
        std::vector<Array> owned;
        std::vector<const mxArray*> inputs;
        for (const auto& make : c.inputs) {
            owned.push_back(make());
            inputs.push_back(owned.back().get());
        }
        const Outcome outcome = Call(c.nlhs, inputs);
        // ASSERT leaves the whole test, so the remaining rows do not run after a failure here. The
        // identifier and message are worth comparing only if an error was raised.
        ASSERT_TRUE(outcome.raised);
        EXPECT_EQ(outcome.identifier, c.identifier);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.slotsSet, 0u);
        ExpectClean(outcome);
        // Every test comes before the first allocation and the first array.
        for (const std::string& text : Texts(outcome)) {
            // rfind with position 0 can match only at the start of the text, so it acts as a
            // prefix test; npos means the text does not begin with that name.
            EXPECT_EQ(text.rfind("mxMalloc", 0), std::string::npos) << text;
            EXPECT_EQ(text.rfind("mxCreate", 0), std::string::npos) << text;
        }
        // The raise must be the last recorded call, so nothing may be asked of the host after it.
        EXPECT_EQ(Texts(outcome).back(), std::string("mexErrMsgIdAndTxt(") + c.identifier + ")");
    }
}

// --- Host calls in order ------------------------------------------------------

TEST(VexlenHostCalls, NormPathCopiesExtentsAndFreesThemBeforeAnyArithmetic) {
    // Dim 2 of a 1000-by-50 matrix gives 1000 norms of 50 elements each. The extents block takes 4
    // bytes per dimension, hence mxMalloc(8) here and mxMalloc(12) for the three-dimensional row
    // in the next test.
    const std::vector<std::int64_t> extents = {1000, 50};
    Array x = MakeDouble(extents, RandomValues(50000, 1));
    Array dim = MakeScalar(2);
    const Outcome outcome = Call(1, {x.get(), dim.get()});
    ASSERT_FALSE(outcome.raised) << outcome.message;
    const std::vector<std::string> expected = {
        "mxIsDouble(X)", "mxIsComplex(X)", "mxIsSparse(X)", "mxGetPr(X)", "mxGetNumberOfElements(X)",
        "mxGetNumberOfDimensions_700(X)", "mxGetDimensions_700(X)", "mxIsNumeric(Dim)",
        "mxGetNumberOfElements(Dim)", "mxGetScalar(Dim)", "mxMalloc(8)",
        "mxCreateNumericArray_700(2,[1000,1],6,0)", "mxGetPr(new1)", "mxFree"};
    EXPECT_EQ(Texts(outcome), expected);
    // The last recorded call is the mxFree that ends the expected list. Its flag tells whether the
    // output still held its initial contents then, which puts the arithmetic after the release.
    EXPECT_TRUE(outcome.calls.back().outputsUntouched) << "output written before the extents block was freed";
    ExpectClean(outcome);
    ASSERT_EQ(outcome.slotsSet, 1u);
    EXPECT_EQ(standin::ExtentsOf(outcome.outputs[0].get()), (std::vector<std::int64_t>{1000, 1}));
    // Comparing bit patterns makes a difference in the last place fail, and it tells -0.0 from 0.0
    // and compares NaNs by payload, which comparing doubles would not do.
    EXPECT_EQ(BitsOf(standin::ValuesOf(outcome.outputs[0].get())),
              BitsOf(ReferenceNormsAlong(standin::ValuesOf(x.get()), extents, 1)));
}

TEST(VexlenHostCalls, EachPathMakesItsOwnCallsOnly) {
    struct PathCase {
        const char* name;
        std::vector<std::int64_t> extents;
        int dim;  // 0: no Dim
        std::vector<std::string> tail;  // the calls after X has been read
    };
    // The extents block appears only where the working dimension lies within X and X has elements.
    // Beyond the dimensions the output takes X's own extents, so nothing is allocated or freed. An
    // empty X within its dimensions yields a 0-by-0 matrix whose data pointer is never fetched. A
    // run length of 1 still goes through the block, although its result is just magnitudes.
    const std::vector<PathCase> cases = {
        {"default rule", {1, 1, 5}, 0,
         {"mxMalloc(12)", "mxCreateNumericArray_700(3,[1,1,1],6,0)", "mxGetPr(new1)", "mxFree"}},
        {"beyond the dimensions", {2, 3}, 3,
         {"mxIsNumeric(Dim)", "mxGetNumberOfElements(Dim)", "mxGetScalar(Dim)",
          "mxCreateNumericArray_700(2,[2,3],6,0)", "mxGetPr(new1)"}},
        {"empty", {0, 3}, 0, {"mxCreateDoubleMatrix_700(0,0,0)"}},
        {"empty beyond the dimensions", {0, 3}, 3,
         {"mxIsNumeric(Dim)", "mxGetNumberOfElements(Dim)", "mxGetScalar(Dim)",
          "mxCreateNumericArray_700(2,[0,3],6,0)", "mxGetPr(new1)"}},
        {"run length 1", {3, 1}, 2,
         {"mxIsNumeric(Dim)", "mxGetNumberOfElements(Dim)", "mxGetScalar(Dim)", "mxMalloc(8)",
          "mxCreateNumericArray_700(2,[3,1],6,0)", "mxGetPr(new1)", "mxFree"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Array x = MakeDouble(c.extents, RandomValues(static_cast<std::size_t>(CountOf(c.extents)), 2));
        // The scalar is built even when `dim` is 0, but it is passed only when nonzero; passing 0
        // would raise the bad-value error instead of taking the default rule.
        Array dim = MakeScalar(c.dim);
        std::vector<const mxArray*> inputs = {x.get()};
        if (c.dim != 0) inputs.push_back(dim.get());
        const Outcome outcome = Call(1, inputs);
        ASSERT_FALSE(outcome.raised) << outcome.message;
        // X is examined in full before Dim is touched, so these seven calls open every path in the
        // table.
        std::vector<std::string> expected = {"mxIsDouble(X)", "mxIsComplex(X)", "mxIsSparse(X)", "mxGetPr(X)",
                                             "mxGetNumberOfElements(X)", "mxGetNumberOfDimensions_700(X)",
                                             "mxGetDimensions_700(X)"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(Texts(outcome), expected);
        EXPECT_EQ(outcome.slotsSet, 1u);
        ExpectClean(outcome);
    }
}

// --- Shapes and values ----------------------------------------------------------

std::vector<double> Magnitudes(const std::vector<double>& x) {
    std::vector<double> y(x.size());
    ReferenceMagnitudes(x.data(), static_cast<std::int32_t>(x.size()), y.data());
    return y;
}

TEST(VexlenShapes, OutputShapeAndValuesFollowTheWorkingDimension) {
    struct ShapeCase {
        std::vector<std::int64_t> extents;
        std::function<Array()> dim;  // null: no Dim
        std::vector<std::int64_t> expectedExtents;
        int workingDim;  // -1: magnitudes in X's shape
    };
    // The inner lambda captures `v` by value, so the factory stays valid after the call to `num`
    // has returned.
    auto num = [](double v) { return [v] { return MakeScalar(v); }; };
    // Without Dim, the first dimension whose extent is not 1 is used; {1,1} has none and falls
    // back to magnitudes. Trailing extents of 1 beyond the second vanish, so {3,4,2} along 3 gives
    // {3,4}. A Dim of 1e10 or infinity lies beyond 32 bits and must count as past the last
    // dimension instead of wrapping. An X without elements becomes 0-by-0 when Dim is absent or
    // within its dimensions, and keeps its shape when Dim is beyond them.
    const std::vector<ShapeCase> cases = {
        {{1, 5}, nullptr, {1, 1}, 1},
        {{5, 1}, nullptr, {1, 1}, 0},
        {{1, 1}, nullptr, {1, 1}, -1},
        {{1, 1, 5}, nullptr, {1, 1}, 2},
        {{4, 3}, nullptr, {1, 3}, 0},
        {{4, 3}, num(2), {4, 1}, 1},
        {{4, 3}, [] { return MakeArray(ClassKind::Int32, {1, 1}, {2}); }, {4, 1}, 1},
        {{4, 3}, [] { return MakeArray(ClassKind::Int8, {0, 0}); }, {1, 3}, 0},
        {{4, 3}, [] { return MakeDouble({1, 0}, {}); }, {1, 3}, 0},
        {{2, 3}, num(3), {2, 3}, -1},
        {{2, 3}, num(1e10), {2, 3}, -1},
        {{2, 3}, num(INFINITY), {2, 3}, -1},
        {{3, 1}, num(2), {3, 1}, -1},
        {{3, 4, 2}, num(2), {3, 1, 2}, 1},
        {{3, 4, 2}, num(3), {3, 4}, 2},
        {{0, 0}, nullptr, {0, 0}, 0},
        {{0, 3}, nullptr, {0, 0}, 0},
        {{1, 0}, nullptr, {0, 0}, 0},
        {{0, 3}, num(2), {0, 0}, 0},
        {{0, 3}, num(3), {0, 3}, -1},
        // The largest extents that 32 bits hold, with no elements.
        {{0, 2147483647}, nullptr, {0, 0}, 0},
        {{2147483647, 0}, num(3), {2147483647, 0}, -1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        const std::vector<double> values = RandomValues(static_cast<std::size_t>(CountOf(c.extents)), 3);
        Array x = MakeDouble(c.extents, values);
        // An absent factory leaves a null handle, which is not passed at all. This differs from
        // the rows with an empty numeric Dim, where the module does receive a second input.
        Array dim = c.dim ? c.dim() : nullptr;
        std::vector<const mxArray*> inputs = {x.get()};
        if (dim) inputs.push_back(dim.get());
        const Outcome outcome = Call(0, inputs);  // no output asked for: the result still comes
        ASSERT_FALSE(outcome.raised) << outcome.message;
        ExpectClean(outcome);
        ASSERT_EQ(outcome.slotsSet, 1u);
        const mxArray* y = outcome.outputs[0].get();
        EXPECT_EQ(standin::ClassOf(y), ClassKind::Double);
        EXPECT_FALSE(standin::IsComplex(y));
        EXPECT_EQ(standin::ExtentsOf(y), c.expectedExtents);
        // Empty rows stop here, so their workingDim is never read. Going on would make
        // ReferenceNormsAlong divide by a zero extent, for example for {0,3} with working
        // dimension 0.
        if (values.empty()) {
            EXPECT_TRUE(standin::ValuesOf(y).empty());
            continue;
        }
        const std::vector<double> expected =
            c.workingDim < 0 ? Magnitudes(values)
                             : ReferenceNormsAlong(values, standin::ExtentsOf(x.get()),
                                              static_cast<std::size_t>(c.workingDim));
        EXPECT_EQ(BitsOf(standin::ValuesOf(y)), BitsOf(expected));
    }
}

// Dim 2 of a 7-by-1 column gives runs of length 1, hence the magnitude path. The expected bits are
// those of keeping x when x >= 0 and negating it otherwise: -0.0 passes the test and keeps its
// sign, while a NaN fails it and has its sign flipped with the payload intact. std::fabs would
// clear the sign in all of these and fail here.
TEST(VexlenShapes, MagnitudePathKeepsSignedZeroAndFlipsTheSignOfNaN) {
    const double quietNaN = FromBits(0x7FF8000000000123ull);
    const double negativeNaN = FromBits(0xFFF8000000000456ull);
    const std::vector<double> x = {-0.0, 0.0, -INFINITY, INFINITY, -2.5, quietNaN, negativeNaN};
    Array input = MakeDouble({7, 1}, x);
    Array dim = MakeScalar(2);
    const Outcome outcome = Call(1, {input.get(), dim.get()});
    ASSERT_FALSE(outcome.raised);
    EXPECT_EQ(BitsOf(standin::ValuesOf(outcome.outputs[0].get())),
              (std::vector<std::uint64_t>{BitsOf(-0.0), BitsOf(0.0), BitsOf(INFINITY), BitsOf(INFINITY),
                                          BitsOf(2.5), 0xFFF8000000000123ull, 0x7FF8000000000456ull}));
}

// Every kernel of the choice table, reached through the module, against the
// reference walk.
TEST(VexlenShapes, EveryKernelShapeMatchesTheReferenceBitForBit) {
    struct KernelShape {
        std::vector<std::int64_t> extents;
        int dim;  // 1-based
    };
    // The shapes sit on both sides of the limits that the choice test below checks row by row, so
    // the strided and sweeping kernels are compared at 9999 and 10000 outputs as well as on small
    // inputs.
    const std::vector<KernelShape> shapes = {
        {{10, 3}, 2},    {{1, 3}, 2},     {{10, 7}, 2},   {{100, 8}, 2},   {{9999, 8}, 2},
        {{10000, 8}, 2}, {{9999, 13}, 2}, {{10000, 13}, 2}, {{10000, 14}, 2}, {{75000, 14}, 2},
        {{4, 3}, 1},     {{3, 4}, 1},     {{3, 2, 2}, 1}, {{10, 3, 2}, 2}, {{5, 20, 3}, 2},
        {{17, 9}, 1},    {{7, 6, 5}, 3},  {{9, 11, 2}, 2},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(::testing::PrintToString(shape.extents) + " dim " + std::to_string(shape.dim));
        const std::vector<double> values = RandomValues(static_cast<std::size_t>(CountOf(shape.extents)), 4);
        Array x = MakeDouble(shape.extents, values);
        Array dim = MakeScalar(shape.dim);
        const Outcome outcome = Call(1, {x.get(), dim.get()});
        ASSERT_FALSE(outcome.raised) << outcome.message;
        ExpectClean(outcome);
        // The reference walk counts dimensions from 0 and Dim counts from 1.
        EXPECT_EQ(BitsOf(standin::ValuesOf(outcome.outputs[0].get())),
                  BitsOf(ReferenceNormsAlong(values, shape.extents, static_cast<std::size_t>(shape.dim - 1))));
    }
}

// --- Kernel choice ---------------------------------------------------------------

TEST(VexlenKernelChoice, FirstMatchingRowDecides) {
    struct ChoiceCase {
        std::int32_t stride, len, ndims, outputs;
        NormKernel kernel;
    };
    // Stride 1 decides first: length 3 gives Triples in two or three dimensions, other lengths
    // give Runs. With a larger stride, length 3 takes ThreeColumns only in two dimensions. Lengths
    // 8 and 13 sweep at 9999 outputs and stride at 10000, while length 14 sweeps up to 74999 and
    // strides at 75000. The rows with stride 5 show that the limit applies to the number of
    // outputs, not to the stride.
    const std::vector<ChoiceCase> cases = {
        {10, 3, 2, 10, NormKernel::ThreeColumns},        {1, 3, 2, 1, NormKernel::Triples},
        {10, 7, 2, 10, NormKernel::Strided},             {100, 8, 2, 100, NormKernel::SliceSweep},
        {9999, 8, 2, 9999, NormKernel::SliceSweep},      {10000, 8, 2, 10000, NormKernel::Strided},
        {9999, 13, 2, 9999, NormKernel::SliceSweep},     {10000, 13, 2, 10000, NormKernel::Strided},
        {10000, 14, 2, 10000, NormKernel::SliceSweep},   {74999, 14, 2, 74999, NormKernel::SliceSweep},
        {75000, 14, 2, 75000, NormKernel::Strided},      {1, 4, 2, 3, NormKernel::Runs},
        {1, 3, 2, 4, NormKernel::Triples},               {1, 3, 3, 4, NormKernel::Triples},
        {10, 3, 3, 20, NormKernel::Strided},             {5, 20, 3, 74995, NormKernel::SliceSweep},
        {5, 20, 3, 75000, NormKernel::Strided},          {1, 2, 2, 1, NormKernel::Runs},
        {1, 1000, 2, 1, NormKernel::Runs},               {2, 2, 2, 2, NormKernel::Strided},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseNormKernel(c.stride, c.len, c.ndims, c.outputs), c.kernel)
            << "stride " << c.stride << " len " << c.len << " ndims " << c.ndims << " outputs " << c.outputs;
    }
}

// The kernel the gateway runs for the boundary shapes of the choice table,
// seen through a build whose kernels note their calls: exactly one kernel per
// call, with the counts of its row, after the extents block is released.
TEST(VexlenKernelChoice, GatewayRunsTheKernelOfTheFirstMatchingRow) {
    static const standin::MexEntry counting = LoadMexEntry(VEXLEN_COUNTING_MODULE);
    struct ChoiceCall {
        std::vector<std::int64_t> extents;
        int dim;  // 1-based; 0 for none
        std::string kernel;  // "" for none
    };
    // The strided and sweep texts carry stride, element count and run length: {10,7} along 2 gives
    // (10,70,7). Runs shows element count and run length, Triples and AbsCopy the element count.
    // For {5,20,14999} there are 5 * 14999 = 74995 outputs, just under the limit, and 15000 pages
    // reach 75000 and switch kernels. An empty X beyond its dimensions still calls AbsCopy with 0,
    // whereas an empty X without Dim calls no kernel.
    const std::vector<ChoiceCall> cases = {
        {{10, 3}, 2, "EuclidThreeColumns(10)"},
        {{1, 3}, 2, "EuclidTriples(3)"},
        {{10, 7}, 2, "EuclidStrided(10,70,7)"},
        {{100, 8}, 2, "EuclidSliceSweep(100,800,8)"},
        {{9999, 8}, 2, "EuclidSliceSweep(9999,79992,8)"},
        {{10000, 8}, 2, "EuclidStrided(10000,80000,8)"},
        {{9999, 13}, 2, "EuclidSliceSweep(9999,129987,13)"},
        {{10000, 13}, 2, "EuclidStrided(10000,130000,13)"},
        {{10000, 14}, 2, "EuclidSliceSweep(10000,140000,14)"},
        {{74999, 14}, 2, "EuclidSliceSweep(74999,1049986,14)"},
        {{75000, 14}, 2, "EuclidStrided(75000,1050000,14)"},
        {{4, 3}, 1, "EuclidRuns(12,4)"},
        {{3, 4}, 1, "EuclidTriples(12)"},
        {{3, 2, 2}, 1, "EuclidTriples(12)"},
        {{10, 3, 2}, 2, "EuclidStrided(10,60,3)"},
        {{5, 20, 14999}, 2, "EuclidSliceSweep(5,1499900,20)"},
        {{5, 20, 15000}, 2, "EuclidStrided(5,1500000,20)"},
        {{1, 5}, 0, "EuclidRuns(5,5)"},
        {{1, 1, 5}, 0, "EuclidRuns(5,5)"},
        {{3, 1}, 2, "AbsCopy(3)"},
        {{2, 3}, 3, "AbsCopy(6)"},
        {{1, 1}, 0, "AbsCopy(1)"},
        {{0, 3}, 0, ""},
        {{0, 3}, 3, "AbsCopy(0)"},
    };
    // Kernel notes arrive in the same list as the host calls. The host names begin with "mx", so
    // these two prefixes pick out the kernels.
    const auto isKernel = [](const std::string& text) {
        return text.rfind("Euclid", 0) == 0 || text.rfind("AbsCopy", 0) == 0;
    };
    for (const ChoiceCall& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.extents) + " dim " + std::to_string(c.dim));
        Array x = MakeDouble(c.extents, RandomValues(static_cast<std::size_t>(CountOf(c.extents)), 6));
        Array dim = MakeScalar(c.dim);
        standin::SetLabel(x.get(), "X");
        std::vector<const mxArray*> inputs = {x.get()};
        if (c.dim > 0) inputs.push_back(dim.get());
        // Invoked directly because Call is tied to the module that Vexlen() loads. Dim stays
        // unlabelled, which does no harm as only kernel texts and "mxFree" are examined.
        const Outcome outcome = standin::Invoke(counting, 1, inputs);
        ASSERT_FALSE(outcome.raised) << outcome.message;
        const std::vector<std::string> texts = Texts(outcome);
        std::vector<std::string> kernels;
        for (const std::string& text : texts) {
            if (isKernel(text)) kernels.push_back(text);
        }
        EXPECT_EQ(kernels, c.kernel.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.kernel});
        // A summing kernel runs only once the extents block is back.
        const auto kernelAt = std::find_if(texts.begin(), texts.end(), isKernel);
        // AbsCopy is left out because the path beyond the dimensions has no extents block and
        // therefore no mxFree to find. The search below stops at `kernelAt` and returns it when
        // nothing matches, so inequality means that a release came before the kernel.
        if (kernelAt != texts.end() && kernelAt->rfind("Euclid", 0) == 0) {
            EXPECT_NE(std::find(texts.begin(), kernelAt, "mxFree"), kernelAt);
        }
    }
}

// --- Precision control -------------------------------------------------------------

TEST(VexlenPrecision, ControlIsRestoredOnEveryPath) {
    Array matrix = MakeDouble({100, 20}, RandomValues(2000, 5));
    Array column = MakeDouble({3, 1}, {1, -2, 3});
    Array empty = MakeDouble({0, 4}, {});
    Array two = MakeScalar(2);
    Array zero = MakeScalar(0);
    // In order: norms by the default rule, norms along Dim 2, magnitudes (runs of length 1), an
    // empty X, then two calls that raise, for Dim 0 and for no input. The raising calls matter
    // because they leave the module by another route than a normal return.
    const std::vector<std::vector<const mxArray*>> calls = {
        {matrix.get()}, {matrix.get(), two.get()}, {column.get(), two.get()},
        {empty.get()},  {matrix.get(), zero.get()}, {},
    };
    // A mask of 0 changes nothing and only reads the field. This value is what the loop puts back
    // after each call.
    const unsigned int before = fpu::Control87(0, 0) & fpu::kPrecisionMask;
    for (unsigned int precision : {fpu::kPrecision24, fpu::kPrecision53, fpu::kPrecision64}) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE("precision " + std::to_string(precision) + ", call " + std::to_string(i));
            // Where the field cannot be set (no x87), it reads the same throughout.
            const unsigned int found = fpu::Control87(precision, fpu::kPrecisionMask) & fpu::kPrecisionMask;
            const Outcome outcome = Call(1, calls[i]);
            const unsigned int after = fpu::Control87(0, 0) & fpu::kPrecisionMask;
            // The original precision goes back before the expectations run, so neither they nor
            // the next round work under the setting being tried.
            fpu::Control87(before, fpu::kPrecisionMask);
            EXPECT_EQ(after, found);
            ExpectClean(outcome);
        }
    }
}

#if defined(__x86_64__) && !defined(_WIN32)
// The instruction has no input that would show the compiler that the word can change between
// calls; volatile keeps it from dropping or merging the reads.
unsigned short X87ControlWord() {
    unsigned short word = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

// This loads the entire word, exception masks and rounding included, not just the precision field.
// Callers should therefore build the argument from a word read earlier and alter only the bits
// they mean to change.
void SetX87ControlWord(unsigned short word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }

// Each hardware value of the field (bits 8-9: 00, 01 reserved, 10, 11) and
// the value the layer gives and takes for it.
struct X87Field {
    unsigned short hardware;
    unsigned int precision;
};
// The reserved pattern 01 names no precision, so the layer stands for it with all bits of
// kPrecisionMask, and given that value it must write 01 back.
constexpr X87Field kX87Fields[] = {
    {0x0000, fpu::kPrecision24},
    {0x0100, fpu::kPrecisionMask},
    {0x0200, fpu::kPrecision53},
    {0x0300, fpu::kPrecision64},
};

TEST(VexlenPrecision, LayerReadsAndSetsEachX87FieldValue) {
    const unsigned short before = X87ControlWord();
    for (const X87Field& field : kX87Fields) {
        // Bits 8-9 are cleared and then filled from the row. If `before` is 0x037F, the 53-bit row
        // gives 0x007F | 0x0200 = 0x027F.
        const auto found = static_cast<unsigned short>((before & ~0x0300) | field.hardware);
        SetX87ControlWord(found);
        // The precision argument is a decoy: with a mask of 0 it must be ignored, and the field
        // just loaded must come back.
        const unsigned int read = fpu::Control87(fpu::kPrecision24, 0);
        // Flipping both field bits gives the setter a different starting point. From 0x037F the
        // word becomes 0x007F, so each row but the 24-bit one demands a real change. The other
        // bits still equal those of `before`, which lets `written` be compared with `found` as a
        // whole word.
        SetX87ControlWord(static_cast<unsigned short>(before ^ 0x0300));
        const unsigned int set = fpu::Control87(field.precision, fpu::kPrecisionMask);
        const unsigned short written = X87ControlWord();
        SetX87ControlWord(before);
        EXPECT_EQ(read, field.precision) << "hardware field " << field.hardware << "; a mask of 0 only reads";
        EXPECT_EQ(set, field.precision) << "hardware field " << field.hardware;
        EXPECT_EQ(written, found) << "hardware field " << field.hardware << "; no other bit changes";
    }
}

// A summing call leaves the whole x87 control word as it found it, the
// reserved field value among them.
TEST(VexlenPrecision, SummingCallRestoresTheX87WordExactly) {
    Array matrix = MakeDouble({100, 20}, RandomValues(2000, 6));
    const unsigned short before = X87ControlWord();
    for (const X87Field& field : kX87Fields) {
        // The XOR with 0x0c00 flips the two rounding-control bits, so each field value is tried
        // with two rounding modes. A module that put back a fixed default word, or only the
        // precision field of one, would fail on at least some of these.
        for (const unsigned short others : {before, static_cast<unsigned short>(before ^ 0x0c00)}) {
            const auto found = static_cast<unsigned short>((others & ~0x0300) | field.hardware);
            SetX87ControlWord(found);
            const Outcome outcome = Call(1, {matrix.get()});
            // The word is read straight after the call and the original one reloaded before any
            // expectation, so the test framework does not run under the altered rounding or
            // precision.
            const unsigned short after = X87ControlWord();
            SetX87ControlWord(before);
            EXPECT_EQ(after, found) << "control word " << found;
            ExpectClean(outcome);
        }
    }
}
#endif

}  // namespace
