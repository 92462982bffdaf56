// The search plug-in as a host sees it: the built module, loaded and called
// through the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "simd/settings.h"
#include "tornquil/scan_plan.h"
#include "standin/standin.h"
#include "tests/bits.h"
#include "tests/gateway_support.h"
#include "tests/search_reference.h"
#include "tornquil/limits.h"
#include "tornquil/search.h"
#include "tornquil/seeding.h"

namespace {

using standin::Array;
using standin::ClassKind;
using standin::MakeArray;
using standin::MakeDouble;
using standin::MakeScalar;

// The lazy generator against std::mt19937, over more than two generations of
// its state, for seeds at both ends of the range and in between.
TEST(Twister, SameSequenceAsTheStandardMt19937) {
    for (const std::uint32_t seed : {0u, 1u, 5489u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x9E3779B9u}) {
        std::mt19937 standard(seed);
        Twister twister;
        SeedTwister(twister, seed);
        // The state is 624 words long, so 2000 outputs cover three full generations and 128 words
        // of a fourth. A lazy refill that goes wrong at a wrap therefore shows up here.
        for (int k = 0; k < 2000; ++k) {
            ASSERT_EQ(NextFromTwister(twister), standard()) << "seed " << seed << ", output " << k;
        }
    }
}

// Every look ahead the search may take, from every position of the state
// over two generations (the seeding still under way, the wrap from word 623
// to word 0), is the output that many calls on, and leaves the sequence as
// it was.
TEST(Twister, PeekYieldsTheOutputsAheadWithoutTakingThem) {
    for (const std::uint32_t seed : {0u, 5489u, 0xFFFFFFFFu}) {
        std::mt19937 standard(seed);
        // The deepest look is k + ahead = 1299 + kDrawsAhead - 1, which is the last index of this
        // vector. The 1300 steps pass two wraps of the 624-word state, at 624 and at 1248.
        std::vector<std::uint32_t> outputs(1300 + kDrawsAhead);
        for (std::uint32_t& output : outputs) output = static_cast<std::uint32_t>(standard());
        Twister twister;
        SeedTwister(twister, seed);
        for (std::size_t k = 0; k < 1300; ++k) {
            // The farthest look comes first, so each nearer look is made after a look beyond it.
            // It must still return its own output although later words have already been asked
            // for.
            for (int ahead = kDrawsAhead - 1; ahead >= 0; --ahead) {
                ASSERT_EQ(PeekTwister(twister, ahead), outputs[k + ahead])
                    << "seed " << seed << ", output " << k << ", " << ahead << " ahead";
            }
            // A draw is the generator's output without its lowest bit, so it fits a non-negative
            // int32: 0xFFFFFFFF becomes 0x7FFFFFFF. The reference search and the expected values
            // further down rely on the same shift.
            ASSERT_EQ(PeekDrawFromTwister(&twister, 0), static_cast<std::int32_t>(outputs[k] >> 1));
            // This is the one call in the loop that should advance the twister. Had a look ahead
            // moved the state, this output would no longer be outputs[k].
            ASSERT_EQ(NextFromTwister(twister), outputs[k]) << "seed " << seed << ", output " << k;
        }
    }
}
using standin::Outcome;

// The module is loaded on the first call and its entry kept in a function-local static, so the
// tests in this process share one loaded module and its state carries over from call to call.
standin::MexEntry Tornquil() {
    static const standin::MexEntry entry = LoadMexEntry(ModulePath("ARBUSK_TORNQUIL_MODULE", TORNQUIL_MODULE));
    return entry;
}

// The seven inputs of a call, as plain values; `Make` turns them into host
// arrays.
struct Call {
    // Extents are held apart from the values so that a case can describe empty arrays such as 0x0
    // or 2x0. Nothing here checks that the product of the extents equals the number of values, so
    // a change to one needs the matching change to the other.
    std::vector<std::int64_t> blockListExtents;
    std::vector<double> blockList;
    std::vector<std::int64_t> poolExtents;
    std::vector<double> pool;
    std::vector<std::int64_t> probeExtents;
    std::vector<double> probe;
    // These have no initialisers. After a plain `Call call;` they are indeterminate until
    // assigned, so a test that builds its call by hand must set all four before Make or Expected
    // reads them.
    double trialLimit, targetLevel, blockSize, seedFactor;
};

// Pool 2x6 (three blocks of two columns), probe 2x2.
Call SmallCall() {
    // The values are column-major, so the pool's columns are [1 0], [0 1], [2 2], [3 0], [0 5] and
    // [1 1]. The last line is trial limit 3, target level 5, block size 2 and seed factor 0, which
    // fixes the seed at 0.
    return Call{{1, 3}, {1, 2, 3},
                {2, 6}, {1, 0, 0, 1, 2, 2, 3, 0, 0, 5, 1, 1},
                {2, 2}, {1, 0, 0, 1},
                3, 5, 2, 0};
}

// `owned` keeps the host arrays alive and `handles` is the argument list passed to the module.
// They are separate so that a case can drop or add handles without destroying an array. A handle
// is valid only as long as its owner.
struct Inputs {
    std::vector<Array> owned;
    std::vector<const mxArray*> handles;
};

// The order of the pushes is the argument order of the plug-in: trial limit, block list, pool,
// probe, target level, block size, seed factor. The error cases address inputs by these positions.
Inputs Make(const Call& c) {
    Inputs inputs;
    inputs.owned.push_back(MakeScalar(c.trialLimit));
    inputs.owned.push_back(MakeDouble(c.blockListExtents, c.blockList));
    inputs.owned.push_back(MakeDouble(c.poolExtents, c.pool));
    inputs.owned.push_back(MakeDouble(c.probeExtents, c.probe));
    inputs.owned.push_back(MakeScalar(c.targetLevel));
    inputs.owned.push_back(MakeScalar(c.blockSize));
    inputs.owned.push_back(MakeScalar(c.seedFactor));
    for (std::size_t k = 0; k < inputs.owned.size(); ++k) {
        // Labels count from 1, as the plug-in's messages do, so index 2, the pool, is "in3".
        standin::SetLabel(inputs.owned[k].get(), "in" + std::to_string(k + 1));
        inputs.handles.push_back(inputs.owned[k].get());
    }
    return inputs;
}

// A pool of m x columns and a probe of m x n, their values drawn by `value`.
template <class Draw>
void FillPoolAndProbe(Call& call, std::int64_t m, std::int64_t columns, std::int64_t n, Draw value) {
    // The loops below append, so the call must arrive with an empty pool and probe. The pool is
    // drawn before the probe from the same source, so swapping the loops would change the data
    // that a given seed produces.
    call.poolExtents = {m, columns};
    call.probeExtents = {m, n};
    for (std::int64_t i = 0; i < m * columns; ++i) call.pool.push_back(value());
    for (std::int64_t i = 0; i < m * n; ++i) call.probe.push_back(value());
}

// What the plain search gives for these inputs with the generator seeded so.
SearchResult Expected(const Call& c, std::uint32_t seed) {
    // The reference draws from the standard engine rather than from the plug-in's own generator,
    // so a matching result also confirms the module's random sequence.
    std::mt19937 engine(seed);
    SearchInputs in{};
    in.trialLimit = c.trialLimit;
    // Neither the length of the block list nor the pool's column count is set here. Callers must
    // therefore pass only calls whose draws stay inside the list and whose scans stay inside the
    // pool.
    in.blockNumbers = c.blockList.data();
    in.pool = c.pool.data();
    in.poolRows = static_cast<std::int32_t>(c.poolExtents[0]);
    in.probe = c.probe.data();
    in.probeColumns = static_cast<std::int32_t>(c.probeExtents[1]);
    in.targetLevel = c.targetLevel;
    in.blockSize = c.blockSize;
    // The source holds a bare pointer to the local engine, which is enough because the search
    // finishes before this function returns.
    in.generator = DrawSource{DrawFromStandardEngine, &engine, nullptr};
    return ReferenceBlockMaxSearch(in);
}

// The order is that of the plug-in's outputs: trials, block number, member, best value, probe
// column. Comparing bits instead of doubles keeps +0 and -0 apart and lets equal NaNs match. The
// integers are 32-bit at most in the expected ranges, so they convert to double exactly.
std::vector<std::uint64_t> ResultBits(const SearchResult& r) {
    return BitsOf(std::vector<double>{static_cast<double>(r.trials), static_cast<double>(r.blockNumber),
                                      static_cast<double>(r.member), r.bestValue,
                                      static_cast<double>(r.probeColumn)});
}

// Besides collecting the values, this checks that each output is a real 1x1 double, so tests that
// compare bits need not test the type themselves.
std::vector<std::uint64_t> OutputBits(const Outcome& outcome) {
    std::vector<double> values;
    for (const auto& output : outcome.outputs) {
        EXPECT_EQ(standin::ClassOf(output.get()), ClassKind::Double);
        EXPECT_FALSE(standin::IsComplex(output.get()));
        EXPECT_EQ(standin::ExtentsOf(output.get()), (std::vector<std::int64_t>{1, 1}));
        const std::vector<double> data = standin::ValuesOf(output.get());
        EXPECT_EQ(data.size(), 1u);
        // An output without data is skipped instead of indexed. The returned vector is then
        // shorter, so the caller's comparison fails as well.
        if (!data.empty()) values.push_back(data[0]);
    }
    return BitsOf(values);
}


// --- Errors -------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    int nlhs;
    // Applied to the plain values before Make, while `replace` acts on the finished host arrays.
    // Either may be empty, and the loop tests each before calling it.
    std::function<void(Call&)> change;
    std::function<void(Inputs&)> replace;  // swaps in host arrays a Call cannot describe
    const char* identifier;
    const char* message;
};

// `k` counts from 0, so Swap(in, 2, ...) replaces input 3. The handle is taken before the move,
// because `array` is empty afterwards, and the assignment to `owned` then destroys the old array,
// to which no handle points any longer.
void Swap(Inputs& inputs, std::size_t k, Array array) {
    standin::SetLabel(array.get(), "in" + std::to_string(k + 1));
    inputs.handles[k] = array.get();
    inputs.owned[k] = std::move(array);
}

const char* const kPoolTooLarge =
    "*** Tornquil[mex]: Input 3 (pool matrix) must have fewer than 2^31 rows and fewer than 2^31 columns.";
const char* const kProbeTooLarge =
    "*** Tornquil[mex]: Input 4 (probe matrix) must have fewer than 2^31 rows and fewer than 2^31 columns.";
// The range applies after truncation toward zero: 2147483647.99 is accepted as 2147483647, while
// 2147483648 is refused.
const char* const kTrialLimitRange =
    "*** Tornquil[mex]: Input 1 (trial limit) must be a number whose truncation lies between -2^31 and 2^31-1.";

// Each case starts from the valid small call and spoils it, so the refusal can be traced to the
// change. Identifier and message are compared exactly; rewording a message in the plug-in means
// updating this table.
TEST(TornquilErrors, UnsafeCallsAreRefusedBeforeAnyOutputExists) {
    const char* const notFull = "*** Tornquil[mex]: Input 3 must be a full real double array.";
    // Some cases pin down what is measured. A pool of 2^31 rows and no columns has no elements, so
    // a check of the element count would miss it. Extents 0x65536x32768 count as 2^31 columns,
    // since the trailing dimensions are multiplied. Block size 2.5 steps by 2 columns but scans 3,
    // so block 3 would end at 2*2 + 3 = 7, past the 6 columns, while block 2 ends at 5.
    const std::vector<ErrorCase> cases = {
        {"six inputs", 5, nullptr, [](Inputs& in) { in.handles.pop_back(); },
         "Arbusk:Tornquil:BadNInput", "*** Tornquil[mex]: 7 inputs required."},
        {"no input", 1, nullptr, [](Inputs& in) { in.handles.clear(); },
         "Arbusk:Tornquil:BadNInput", "*** Tornquil[mex]: 7 inputs required."},
        {"six outputs", 6, nullptr, nullptr, "Arbusk:Tornquil:BadNOutput",
         "*** Tornquil[mex]: At most 5 outputs allowed."},
        {"single pool", 5, nullptr,
         [](Inputs& in) { Swap(in, 2, MakeArray(ClassKind::Single, {2, 6}, std::vector<double>(12, 1.0))); },
         "Arbusk:Tornquil:BadTypeInput3", notFull},
        {"complex pool", 5, nullptr,
         [](Inputs& in) { Swap(in, 2, MakeArray(ClassKind::Double, {2, 6}, {}, true)); },
         "Arbusk:Tornquil:BadTypeInput3", notFull},
        {"sparse pool", 5, nullptr,
         [](Inputs& in) { Swap(in, 2, MakeArray(ClassKind::Double, {2, 6}, {}, false, true)); },
         "Arbusk:Tornquil:BadTypeInput3", notFull},
        {"int32 trial limit", 5, nullptr,
         [](Inputs& in) { Swap(in, 0, MakeArray(ClassKind::Int32, {1, 1}, {3})); },
         "Arbusk:Tornquil:BadTypeInput1", "*** Tornquil[mex]: Input 1 must be a full real double array."},
        {"logical seed factor", 5, nullptr,
         [](Inputs& in) { Swap(in, 6, MakeArray(ClassKind::Logical, {1, 1}, {0})); },
         "Arbusk:Tornquil:BadTypeInput7", "*** Tornquil[mex]: Input 7 must be a full real double array."},
        {"empty trial limit", 5, nullptr, [](Inputs& in) { Swap(in, 0, MakeDouble({0, 0}, {})); },
         "Arbusk:Tornquil:BadSizeInput1", "*** Tornquil[mex]: Input 1 must not be empty."},
        {"empty target level", 5, nullptr, [](Inputs& in) { Swap(in, 4, MakeDouble({1, 0}, {})); },
         "Arbusk:Tornquil:BadSizeInput5", "*** Tornquil[mex]: Input 5 must not be empty."},
        {"empty block size", 5, nullptr, [](Inputs& in) { Swap(in, 5, MakeDouble({0, 1}, {})); },
         "Arbusk:Tornquil:BadSizeInput6", "*** Tornquil[mex]: Input 6 must not be empty."},
        {"empty seed factor", 5, nullptr, [](Inputs& in) { Swap(in, 6, MakeDouble({0, 0}, {})); },
         "Arbusk:Tornquil:BadSizeInput7", "*** Tornquil[mex]: Input 7 must not be empty."},
        {"block list shorter than the trial limit", 5, [](Call& c) { c.trialLimit = 4; c.blockList.pop_back(); c.blockListExtents = {1, 2}; },
         nullptr, "Arbusk:Tornquil:BadSizeInput2",
         "*** Tornquil[mex]: Input 2 (block list) must hold at least as many entries as the trial limit."},
        {"probe rows differ", 5,
         [](Call& c) { c.probeExtents = {1, 2}; c.probe = {1, 1}; }, nullptr, "Arbusk:Tornquil:BadSizeInput4",
         "*** Tornquil[mex]: Input 4 (probe matrix) must have as many rows as input 3 (pool matrix)."},
        {"block 0", 5, [](Call& c) { c.blockList = {1, 0, 3}; }, nullptr, "Arbusk:Tornquil:BadValueInput2",
         "*** Tornquil[mex]: Entry 2 of input 2 (block list) names a block outside input 3 (pool matrix)."},
        {"block past the pool", 5, [](Call& c) { c.blockList = {4, 1, 1}; }, nullptr,
         "Arbusk:Tornquil:BadValueInput2",
         "*** Tornquil[mex]: Entry 1 of input 2 (block list) names a block outside input 3 (pool matrix)."},
        {"NaN block", 5, [](Call& c) { c.blockList = {1, 2, NAN}; }, nullptr, "Arbusk:Tornquil:BadValueInput2",
         "*** Tornquil[mex]: Entry 3 of input 2 (block list) names a block outside input 3 (pool matrix)."},
        {"fractional block size reaching past the pool", 5,
         [](Call& c) { c.blockSize = 2.5; c.blockList = {1, 2, 3}; }, nullptr, "Arbusk:Tornquil:BadValueInput2",
         "*** Tornquil[mex]: Entry 3 of input 2 (block list) names a block outside input 3 (pool matrix)."},
        {"pool rows beyond 32 bits", 5, nullptr,
         [](Inputs& in) {
             // Pool and probe get the same row count, so the refusal cannot come from the check
             // that their rows agree. The shift is done on a 64-bit one because 2^31 does not fit
             // an int.
             Swap(in, 2, MakeArray(ClassKind::Double, {(std::int64_t{1} << 31) + 5, 6}));
             Swap(in, 3, MakeArray(ClassKind::Double, {(std::int64_t{1} << 31) + 5, 2}));
         },
         "Arbusk:Tornquil:BadSizeInput3", kPoolTooLarge},
        {"pool of 2^31 rows and no columns", 5, nullptr,
         [](Inputs& in) { Swap(in, 2, MakeArray(ClassKind::Double, {std::int64_t{1} << 31, 0})); },
         "Arbusk:Tornquil:BadSizeInput3", kPoolTooLarge},
        {"pool of 2^31 columns and no rows", 5, nullptr,
         [](Inputs& in) { Swap(in, 2, MakeArray(ClassKind::Double, {0, std::int64_t{1} << 31})); },
         "Arbusk:Tornquil:BadSizeInput3", kPoolTooLarge},
        {"pool columns beyond 32 bits in three dimensions", 5, nullptr,
         [](Inputs& in) { Swap(in, 2, MakeArray(ClassKind::Double, {0, 65536, 32768})); },
         "Arbusk:Tornquil:BadSizeInput3", kPoolTooLarge},
        {"probe of 2^31 columns and no rows", 5,
         [](Call& c) { c.poolExtents = {0, 3}; c.pool = {}; c.blockSize = 1; c.trialLimit = 1; c.blockList = {1, 1, 1}; },
         [](Inputs& in) { Swap(in, 3, MakeArray(ClassKind::Double, {0, std::int64_t{1} << 31})); },
         "Arbusk:Tornquil:BadSizeInput4", kProbeTooLarge},
        {"probe rows beyond 32 bits", 5, nullptr,
         [](Inputs& in) { Swap(in, 3, MakeArray(ClassKind::Double, {std::int64_t{1} << 32, 0})); },
         "Arbusk:Tornquil:BadSizeInput4", kProbeTooLarge},
        {"NaN trial limit", 5, [](Call& c) { c.trialLimit = NAN; }, nullptr, "Arbusk:Tornquil:BadValueInput1",
         kTrialLimitRange},
        {"infinite trial limit", 5, [](Call& c) { c.trialLimit = INFINITY; }, nullptr,
         "Arbusk:Tornquil:BadValueInput1", kTrialLimitRange},
        {"trial limit -Inf", 5, [](Call& c) { c.trialLimit = -INFINITY; }, nullptr,
         "Arbusk:Tornquil:BadValueInput1", kTrialLimitRange},
        {"trial limit 3e9", 5, [](Call& c) { c.trialLimit = 3e9; }, nullptr, "Arbusk:Tornquil:BadValueInput1",
         kTrialLimitRange},
        {"trial limit 2^31", 5, [](Call& c) { c.trialLimit = 2147483648.0; }, nullptr,
         "Arbusk:Tornquil:BadValueInput1", kTrialLimitRange},
        {"trial limit -2^31 - 1", 5, [](Call& c) { c.trialLimit = -2147483649.0; }, nullptr,
         "Arbusk:Tornquil:BadValueInput1", kTrialLimitRange},
        {"NaN trial limit before a short block list", 5,
         [](Call& c) { c.trialLimit = NAN; c.blockList = {}; c.blockListExtents = {0, 0}; }, nullptr,
         "Arbusk:Tornquil:BadValueInput1", kTrialLimitRange},
        {"block size wider than the pool", 5, [](Call& c) { c.blockSize = 7; c.blockList = {1, 1, 1}; },
         nullptr, "Arbusk:Tornquil:BadValueInput2",
         "*** Tornquil[mex]: Entry 1 of input 2 (block list) names a block outside input 3 (pool matrix)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Call call = SmallCall();
        if (c.change) c.change(call);
        // Order matters: `change` has to run before the host arrays are built, and `replace` needs
        // them to exist.
        Inputs inputs = Make(call);
        if (c.replace) c.replace(inputs);
        const Outcome outcome = standin::Invoke(Tornquil(), c.nlhs, inputs.handles);
        // A fatal assertion leaves the whole test, so cases after the first one that is not
        // refused do not run. The checks below need the error's fields to be filled.
        ASSERT_TRUE(outcome.raised);
        EXPECT_EQ(outcome.identifier, c.identifier);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.slotsSet, 0u);
        ExpectClean(outcome);
        // rfind with position 0 can match only at the start, so this is a prefix test. It shows
        // that the plug-in created no host array before it raised the error.
        for (const auto& host : outcome.calls) EXPECT_EQ(host.text.rfind("mxCreate", 0), std::string::npos);
    }
}

// Entries that no scan would reach outside the pool are not refused.
TEST(TornquilErrors, BlockNumbersAreCheckedOnlyWhereAScanHappens) {
    // No scan happens with no probe columns or with a block size that is NaN, zero or negative. A
    // limit of 2.9 truncates to 2, so the third entry, 99, is out of reach of a draw. With block
    // size 0.5 the step between blocks truncates to 0, so any block number leads to the pool's
    // first column.
    const std::vector<std::pair<const char*, std::function<void(Call&)>>> cases = {
        {"no probe columns", [](Call& c) { c.blockList = {0, 9, NAN}; c.probeExtents = {2, 0}; c.probe = {}; }},
        {"block size 0", [](Call& c) { c.blockList = {0, 9, NAN}; c.blockSize = 0; }},
        {"negative block size", [](Call& c) { c.blockList = {0, 9, NAN}; c.blockSize = -2; }},
        {"NaN block size", [](Call& c) { c.blockList = {0, 9, NAN}; c.blockSize = NAN; }},
        {"entries past the trial limit", [](Call& c) { c.blockList = {1, 2, 99}; c.trialLimit = 2.9; }},
        {"no trial and no block list", [](Call& c) { c.blockList = {}; c.blockListExtents = {0, 0}; c.trialLimit = 0.5; }},
        {"block size below 1 with any block", [](Call& c) { c.blockList = {-7, 40, 3}; c.blockSize = 0.5; }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        Call call = SmallCall();
        change(call);
        Inputs inputs = Make(call);
        const Outcome outcome = standin::Invoke(Tornquil(), 5, inputs.handles);
        ASSERT_FALSE(outcome.raised) << outcome.message;
        ExpectClean(outcome);
        // The small call has seed factor 0, which gives seed 0. Accepting the call is not enough:
        // its result must also equal the reference's.
        EXPECT_EQ(OutputBits(outcome), ResultBits(Expected(call, 0)));
    }
}

// --- Outputs --------------------------------------------------------------------

TEST(TornquilOutputs, OnlyTheRequestedSlotsAreFilledInOrder) {
    const Call call = SmallCall();
    const std::vector<std::uint64_t> all = ResultBits(Expected(call, 0));
    for (int nlhs = 0; nlhs <= 5; ++nlhs) {
        SCOPED_TRACE("nlhs " + std::to_string(nlhs));
        Inputs inputs = Make(call);
        const Outcome outcome = standin::Invoke(Tornquil(), nlhs, inputs.handles);
        ASSERT_FALSE(outcome.raised) << outcome.message;
        ExpectClean(outcome);
        // A call that asks for no outputs still fills the first slot, because the host can show it
        // as `ans`. So nlhs 0 and nlhs 1 both expect one value.
        const std::size_t filled = nlhs < 1 ? 1u : static_cast<std::size_t>(nlhs);
        EXPECT_EQ(outcome.slotsSet, filled);
        // Asking for fewer outputs must not alter the search, so the values are a prefix of the
        // full five.
        EXPECT_EQ(OutputBits(outcome), std::vector<std::uint64_t>(all.begin(), all.begin() + static_cast<long>(filled)));
        // Each output: created, stored, its data taken, in turn.
        std::vector<std::string> tail;
        // The two calls per output must alternate. For nlhs 2 the log ends with create,
        // mxGetPr(new1), create, mxGetPr(new2); creating both arrays first would fail the
        // comparison.
        for (std::size_t k = 1; k <= filled; ++k) {
            tail.push_back("mxCreateDoubleMatrix_700(1,1,0)");
            tail.push_back("mxGetPr(new" + std::to_string(k) + ")");
        }
        std::vector<std::string> last;
        // Only the end of the log is compared, since the calls that read and check the inputs come
        // earlier. It also means that no host call may follow the last mxGetPr.
        for (std::size_t i = outcome.calls.size() - tail.size(); i < outcome.calls.size(); ++i) {
            last.push_back(outcome.calls[i].text);
        }
        EXPECT_EQ(last, tail);
    }
}

TEST(TornquilOutputs, SmallSearchGivesItsKnownAnswer) {
    // Seed 0 draws 1178568022 first: entry 1178568022 mod 4 = 2 of the list.
    Call call = SmallCall();
    call.trialLimit = 4;
    // Only the entry at index 2 names block 3, so a block number of 3 in the result proves which
    // entry was drawn.
    call.blockList = {1, 1, 3, 1};
    call.blockListExtents = {1, 4};
    call.targetLevel = 5;
    Inputs inputs = Make(call);
    const Outcome outcome = standin::Invoke(Tornquil(), 5, inputs.handles);
    ASSERT_FALSE(outcome.raised) << outcome.message;
    // Block 3 is pool columns 5 and 6 ([0 5], [1 1]); the best pair is member
    // 1 with probe column 2, value 5, which passes 5 - 1.
    EXPECT_EQ(OutputBits(outcome), BitsOf(std::vector<double>{1, 3, 1, 5, 2}));
}

// A probe many times larger than the search's block: the call's host
// memory beyond its inputs and outputs is the bounded block alone (every
// mxMalloc of the call counted, whatever was freed), and the answer is
// still the plain search's, so every panel of probe columns was scanned.
TEST(TornquilOutputs, ProbeMuchLargerThanTheBlockTakesOnlyTheBlock) {
    // The limit in bytes: the block of kProbeBlockDoubles doubles and room for 7 more, 56 bytes.
    const std::int64_t bound = (kProbeBlockDoubles + 7) * 8;
    const std::int64_t m = 1000;
    // bound / 8 is the limit in doubles, and dividing by m turns it into columns. That division
    // may drop part of a column; the 37 extra columns more than make up for it, so the assertion
    // on the total size below holds.
    const std::int64_t n = 16 * bound / 8 / m + 37;  // 16 times the block, a ragged last group
    std::mt19937 rng(7);
    // With whole numbers from -4 to 4 and 1000 rows, a dot product is at most 16000 in size and
    // exact in double. Splitting the probe into panels therefore cannot change a result by
    // rounding.
    std::uniform_int_distribution<int> value(-4, 4);
    Call call{};
    call.trialLimit = 3;
    call.blockListExtents = {1, 3};
    call.blockList = {2, 1, 2};
    FillPoolAndProbe(call, m, 6, n, [&] { return value(rng); });
    // No comparison with NaN holds, so no trial reaches the target and the search runs through all
    // three.
    call.targetLevel = std::numeric_limits<double>::quiet_NaN();
    call.blockSize = 3;
    call.seedFactor = 0;
    // Guards the premise of the test: should the block constant or the sizes change, the probe
    // must remain at least 16 times the limit.
    ASSERT_GE(m * n * 8, 16 * bound);

    Inputs inputs = Make(call);
    const Outcome outcome = standin::Invoke(Tornquil(), 5, inputs.handles);
    ASSERT_FALSE(outcome.raised) << outcome.message;
    EXPECT_EQ(OutputBits(outcome), ResultBits(Expected(call, 0)));
    std::int64_t allocated = 0;
    for (const standin::HostCall& host : outcome.calls) {
        // "mxMalloc(" has 9 characters, so the text from position 9 starts with the byte count,
        // and stoll stops at the closing bracket. Freed blocks stay in the sum, so allocating a
        // block again for each panel would exceed the limit.
        if (host.text.rfind("mxMalloc(", 0) == 0) allocated += std::stoll(host.text.substr(9));
    }
    // Without this, a log holding no mxMalloc entry would meet the upper limit trivially.
    EXPECT_GT(allocated, 0);
    EXPECT_LE(allocated, bound);
    EXPECT_EQ(outcome.leakedBlocks, 0u);
}

// Blocks of few members against a probe too large for the block whole,
// where a processor's set may scan the blocks of several trials at once:
// for every trial limit up to 8, the last trial's result (which such a scan
// computed together with the earlier trials') is the plain search's.
TEST(TornquilOutputs, EveryTrialOfAScanOfSeveralBlocksGivesItsOwnResult) {
    const std::int64_t m = 300;
    const std::int64_t n = 240;  // m * n is beyond every set's probe block
    std::mt19937 rng(11);
    // Unlike whole numbers, these products and sums round, so the bit comparison can also reveal
    // additions made in another order than the reference's.
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    Call call{};
    FillPoolAndProbe(call, m, 40, n, [&] { return value(rng); });
    call.targetLevel = std::numeric_limits<double>::quiet_NaN();
    call.seedFactor = 0;
    // Size 2.5 scans 3 columns but steps by 2, so neighbouring blocks share a column. The other
    // sizes give blocks that do not overlap.
    for (const double blockSize : {1.0, 2.0, 2.5, 4.0}) {
        for (int limit = 1; limit <= 8; ++limit) {
            SCOPED_TRACE(testing::Message() << "block size " << blockSize << ", limit " << limit);
            call.blockSize = blockSize;
            call.trialLimit = limit;
            call.blockListExtents = {1, limit};
            call.blockList.clear();
            // For k from 0 to 7 this gives 4, 9, 5, 1, 6, 2, 7, 3: distinct blocks, so a result
            // credited to the wrong trial shows. The largest, block 9 at size 4, ends at column
            // 8*4 + 4 = 36 of 40.
            for (int k = 0; k < limit; ++k) call.blockList.push_back(1 + (5 * k + 3) % 9);
            Inputs inputs = Make(call);
            const Outcome outcome = standin::Invoke(Tornquil(), 5, inputs.handles);
            ASSERT_FALSE(outcome.raised) << outcome.message;
            EXPECT_EQ(OutputBits(outcome), ResultBits(Expected(call, 0)));
        }
    }
}

TEST(TornquilOutputs, NoTrialGivesTheStartingValues) {
    // Each of these truncates to zero or less, so no trial runs. The last two both truncate to
    // -2^31, the lowest limit accepted.
    for (double limit : {0.0, -0.0, 0.99, -3.7, -2147483648.0, -2147483648.9}) {
        SCOPED_TRACE(limit);
        Call call = SmallCall();
        call.trialLimit = limit;
        Inputs inputs = Make(call);
        const Outcome outcome = standin::Invoke(Tornquil(), 5, inputs.handles);
        ASSERT_FALSE(outcome.raised) << outcome.message;
        // The first output is the truncated limit itself, not a count of trials: -3.7 gives -3 and
        // 0.99 gives 0. The others keep their starting values: block 0, member 1, best value
        // -2^31, probe column 1.
        EXPECT_EQ(OutputBits(outcome),
                  BitsOf(std::vector<double>{static_cast<double>(TruncateToInt32(limit)), 0, 1, -2147483648.0, 1}));
    }
}

TEST(TornquilOutputs, OnlyFirstElementsCountAndInputsAfterTheSeventhAreIgnored) {
    const Call call = SmallCall();
    Inputs plain = Make(call);
    const Outcome reference = standin::Invoke(Tornquil(), 5, plain.handles);
    ASSERT_FALSE(reference.raised) << reference.message;

    // The added elements differ from the real parameters, so reading the wrong element would
    // change the call. For example, the trial limit becomes {3, 1, 1} and the block size {2, 100}.
    Inputs padded = Make(call);
    Swap(padded, 0, MakeDouble({1, 3}, {call.trialLimit, 1, 1}));
    Swap(padded, 4, MakeDouble({2, 1}, {call.targetLevel, 1e9}));
    Swap(padded, 5, MakeDouble({1, 2}, {call.blockSize, 100}));
    Swap(padded, 6, MakeDouble({1, 2}, {call.seedFactor, 7}));
    // A char array would be refused as one of the seven inputs, so a successful call shows that
    // the eighth is not checked. It has no place in `owned`; this local keeps it alive through the
    // call.
    Array extra = MakeArray(ClassKind::Char, {1, 3}, {97, 98, 99});
    padded.handles.push_back(extra.get());
    const Outcome outcome = standin::Invoke(Tornquil(), 5, padded.handles);
    ASSERT_FALSE(outcome.raised) << outcome.message;
    EXPECT_EQ(OutputBits(outcome), OutputBits(reference));
}

// Block lists longer than 32768 entries are sampled in full.
TEST(TornquilOutputs, DrawsReachEntriesPast32767) {
    const int entries = 100000;
    Call call;
    call.blockListExtents = {1, entries};
    // Entry i names block i + 1, so the block number in the output tells which entry was drawn.
    for (int i = 0; i < entries; ++i) call.blockList.push_back(i + 1);
    call.poolExtents = {1, entries};
    call.pool.assign(entries, 1.0);
    call.probeExtents = {1, 1};
    call.probe = {1.0};
    call.trialLimit = entries;
    call.targetLevel = -INFINITY;  // the first trial passes
    call.blockSize = 1;
    call.seedFactor = 0;
    Inputs inputs = Make(call);
    const Outcome outcome = standin::Invoke(Tornquil(), 2, inputs.handles);
    ASSERT_FALSE(outcome.raised) << outcome.message;
    std::mt19937 engine(0);
    // The same draw as the plug-in's: the output shifted right by one, modulo the trial limit.
    // Seed 0 draws 1178568022, which leaves 68022, so block 68023 is expected.
    const double expectedBlock = static_cast<double>((engine() >> 1) % entries + 1);
    // Checks the test's own premise: if the expected block lay at or below 32768, a generator
    // limited to 15 bits could also reach it.
    EXPECT_GT(expectedBlock, 32768.0);
    EXPECT_EQ(OutputBits(outcome), BitsOf(std::vector<double>{1, expectedBlock}));
}

// --- Limits ---------------------------------------------------------------------

TEST(TornquilLimits, CountsAndTrialLimitsThatFit32Bits) {
    EXPECT_TRUE(CountFitsInt32(0));
    EXPECT_TRUE(CountFitsInt32(2147483647u));
    EXPECT_FALSE(CountFitsInt32(2147483648u));
    EXPECT_FALSE(CountFitsInt32((std::size_t{1} << 32) + 5));  // low 32 bits 5
    struct LimitCase {
        double limit;
        bool fits;
    };
    // The accepted limits form the open interval from -2^31 - 1 to 2^31, because truncation goes
    // toward zero. Both ends are tried from either side: -2147483648.99 fits and -2147483649 does
    // not.
    const std::vector<LimitCase> cases = {
        {0.0, true},           {-0.0, true},          {1.0, true},          {0.5, true},
        {-3.7, true},          {2147483647.0, true},  {2147483647.99, true}, {2147483648.0, false},
        {3e9, false},          {-2147483648.0, true}, {-2147483648.99, true}, {-2147483649.0, false},
        {-3e9, false},         {INFINITY, false},     {-INFINITY, false},   {NAN, false},
        {-NAN, false},
    };
    for (const auto& c : cases) EXPECT_EQ(TruncationFitsInt32(c.limit), c.fits) << c.limit;
}

// --- Seeding ------------------------------------------------------------------------

TEST(TornquilSeeding, SeedFollowsTheClockAndTheFactor) {
    const std::int64_t now = 1797900000;  // a present-day clock reading
    struct SeedCase {
        std::int64_t seconds;
        double factor;
        std::uint32_t seed;
    };
    // The seed is the product of clock and factor, truncated to a 64-bit integer and reduced to
    // its low 32 bits. NaN, infinities and products outside the 64-bit range give 0: factor 1e10
    // yields about 1.8e19, above 2^63, or about 9.2e18. Factor 5e9 yields about 9.0e18, which
    // still fits and is wrapped. Adding 2^32 seconds leaves the low 32 bits, and so the seed,
    // unchanged.
    const std::vector<SeedCase> cases = {
        {now, 0.0, 0u},
        {now, -0.0, 0u},
        {now, NAN, 0u},
        {now, 1e10, 0u},
        {now, INFINITY, 0u},
        {now, -INFINITY, 0u},
        {now, 1.0, static_cast<std::uint32_t>(now)},
        {now + (std::int64_t{1} << 32), 1.0, static_cast<std::uint32_t>(now)},
        {now, 0.5, static_cast<std::uint32_t>(now / 2)},
        {now + 1, 0.5, static_cast<std::uint32_t>(now / 2)},
        {129, 0.1, 12u},           // 12.9 truncates to 12
        {1, -1.5, 4294967295u},    // -1 wraps
        {3, -1.0, 4294967293u},
        {now, 5e9, static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<double>(now) * 5e9)))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SeedFromClock(c.seconds, c.factor), c.seed) << c.seconds << " x " << c.factor;
    }
}

TEST(TornquilSeeding, GatewaySeedsFromTheWallClock) {
    // Several trials with distinct blocks, so that the seed shows in the result.
    Call call;
    call.blockListExtents = {1, 50};
    for (int i = 0; i < 50; ++i) call.blockList.push_back(i + 1);
    call.poolExtents = {1, 50};
    // Each block is one column holding its own number and the probe is 1, so a block's best value
    // equals its number. The number of trials until block 50 is drawn then depends on the seed.
    for (int i = 0; i < 50; ++i) call.pool.push_back(i + 1);
    call.probeExtents = {1, 1};
    call.probe = {1.0};
    call.trialLimit = 50;
    call.targetLevel = 50;  // only block 50 passes
    call.blockSize = 1;
    for (double factor : {1.0, 0.5, -3.0}) {
        SCOPED_TRACE(factor);
        call.seedFactor = factor;
        Inputs inputs = Make(call);
        // The plug-in reads the clock somewhere between these two readings. If the second changes
        // during the call, either reading may be the one it used, so the check below accepts the
        // result of both.
        const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
        const Outcome outcome = standin::Invoke(Tornquil(), 5, inputs.handles);
        const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
        ASSERT_FALSE(outcome.raised) << outcome.message;
        const auto got = OutputBits(outcome);
        EXPECT_TRUE(got == ResultBits(Expected(call, SeedFromClock(before, factor))) ||
                    got == ResultBits(Expected(call, SeedFromClock(after, factor))));
    }
    // A factor of 0 seeds 0 whatever the clock reads: calls repeat exactly.
    call.seedFactor = 0;
    Inputs inputs = Make(call);
    const Outcome first = standin::Invoke(Tornquil(), 5, inputs.handles);
    const Outcome second = standin::Invoke(Tornquil(), 5, inputs.handles);
    EXPECT_EQ(OutputBits(first), ResultBits(Expected(call, 0)));
    EXPECT_EQ(OutputBits(second), OutputBits(first));
}

}  // namespace
