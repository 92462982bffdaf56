#include "tornquil/scan_plan.h"
#include "tornquil/search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/bits.h"
#include "tests/guarded_buffer.h"
#include "tests/search_reference.h"

namespace {

constexpr double kFloor = -2147483648.0;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// How the scripted generator looks ahead (DrawSource::peek): not at all,
// truly, or wrongly (every look ahead one more than the draw to come, so
// that no block scanned ahead is the one its trial draws).
enum class Peek { None, True, Wrong };

// A generator that hands out a fixed list of draws and counts the calls; a
// call beyond the list fails the test. A look ahead past the list yields 0.
struct ScriptedDraws {
    const std::vector<std::int32_t>* draws;
    std::size_t calls;
    Peek peek;
};

std::int32_t PeekScripted(void* state, int ahead) {
    const ScriptedDraws& script = *static_cast<const ScriptedDraws*>(state);
    EXPECT_GE(ahead, 0);
    EXPECT_LT(ahead, kDrawsAhead);
    const std::size_t call = script.calls + static_cast<std::size_t>(ahead);
    if (call >= script.draws->size()) return 0;
    const std::int32_t draw = (*script.draws)[call];
    return script.peek == Peek::True ? draw : draw == kMax ? 0 : draw + 1;
}

std::int32_t NextScripted(void* state) {
    ScriptedDraws& script = *static_cast<ScriptedDraws*>(state);
    const std::size_t call = script.calls++;
    if (call >= script.draws->size()) {
        ADD_FAILURE() << "draw " << call + 1 << " taken, only "
                      << script.draws->size() << " scripted";
        return 0;
    }
    return (*script.draws)[call];
}

// One search call. The vectors are sized exactly, so under AddressSanitizer a
// read past the block list, the pool or the probe matrix shows.
struct Problem {
    double trialLimit;
    std::vector<double> blockNumbers;
    std::vector<double> pool;
    std::int32_t poolRows;
    std::vector<double> probe;
    std::int32_t probeColumns;
    double targetLevel;
    double blockSize;
    std::vector<std::int32_t> draws;
};

// The plain reference walk, or BlockMaxSearch on one path with one set of
// walk settings.
struct Search {
    bool reference;
    SimdPath path;
    WalkSet set;
};
constexpr Search kReference{true, SimdPath::Scalar, WalkSet::Generic};

// The generator looks ahead truly unless told otherwise, and the pool's
// column count is given, so that wherever a set scans several blocks at
// once, every test of a path runs it.
SearchResult RunSearch(Search search, const Problem& problem,
                       std::size_t* drawsTaken, Peek peek = Peek::True) {
    ScriptedDraws script{&problem.draws, 0, peek};
    const std::int64_t poolColumns =
        problem.poolRows > 0 ? static_cast<std::int64_t>(problem.pool.size()) / problem.poolRows : 0;
    const SearchInputs inputs{problem.trialLimit,   problem.blockNumbers.data(),
                              problem.pool.data(),  problem.poolRows,
                              problem.probe.data(), problem.probeColumns,
                              problem.targetLevel,  problem.blockSize,
                              DrawSource{&NextScripted, &script, peek == Peek::None ? nullptr : &PeekScripted},
                              poolColumns};
    SearchResult result{};
    if (search.reference) {
        result = ReferenceBlockMaxSearch(inputs);
    } else {
        // Exactly the stated length, so that under AddressSanitizer a write
        // past it shows; a marker in every slot, so that nothing depends on
        // what the buffer held before.
        std::vector<double> scratch(
            static_cast<std::size_t>(SearchScratchLength(problem.poolRows, problem.probeColumns, search.set)),
            -7.5);
        result = BlockMaxSearch(inputs, search.path, search.set, scratch.data());
    }
    *drawsTaken = script.calls;
    return result;
}

// A path's search of `problem` reading its pool (of poolColumns columns)
// from `pool` and its probe from `probe`, copies that a test has placed
// where it wants them, with a true look ahead; the draws it took go to
// drawsTaken where that is given.
SearchResult RunPlaced(Search search, const Problem& problem, const double* pool, std::int64_t poolColumns,
                       const double* probe, std::size_t* drawsTaken = nullptr) {
    ScriptedDraws script{&problem.draws, 0, Peek::True};
    const SearchInputs inputs{problem.trialLimit, problem.blockNumbers.data(), pool,
                              problem.poolRows,   probe,                       problem.probeColumns,
                              problem.targetLevel, problem.blockSize,
                              DrawSource{&NextScripted, &script, &PeekScripted},
                              poolColumns};
    std::vector<double> scratch(
        static_cast<std::size_t>(SearchScratchLength(problem.poolRows, problem.probeColumns, search.set)), -7.5);
    const SearchResult result = BlockMaxSearch(inputs, search.path, search.set, scratch.data());
    if (drawsTaken != nullptr) *drawsTaken = script.calls;
    return result;
}

// ... with the pool where the problem holds it.
SearchResult RunWithProbe(Search search, const Problem& problem, const double* probe) {
    return RunPlaced(search, problem, problem.pool.data(),
                     static_cast<std::int64_t>(problem.pool.size()) / problem.poolRows, probe);
}

void ExpectSameResult(const SearchResult& actual,
                      const SearchResult& expected) {
    EXPECT_EQ(actual.trials, expected.trials);
    EXPECT_EQ(actual.blockNumber, expected.blockNumber);
    EXPECT_EQ(actual.member, expected.member);
    EXPECT_EQ(BitsOf(actual.bestValue), BitsOf(expected.bestValue))
        << "actual " << actual.bestValue << ", expected " << expected.bestValue;
    EXPECT_EQ(actual.probeColumn, expected.probeColumn);
}

TEST(TruncateToInt32, KnownValues) {
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {
        {2.9, 2},
        {-3.7, -3},
        {0.0, 0},
        {-0.0, 0},
        {0.9999999999999999, 0},
        {-0.9999999999999999, 0},
        {std::numeric_limits<double>::denorm_min(), 0},
        {2147483647.0, kMax},
        {2147483647.9, kMax},
        {2147483648.0, kMin},
        {-2147483647.9, -2147483647},
        {-2147483648.0, kMin},  // fits: the value itself
        {-2147483648.9, kMin},  // truncates to -2^31, which fits
        {-2147483649.0, kMin},
        {1e10, kMin},
        {-1e10, kMin},
        {kNaN, kMin},
        {-kNaN, kMin},
        {kInf, kMin},
        {-kInf, kMin},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TruncateToInt32(c.value), c.expected) << c.value;
    }
}

struct Case {
    const char* name;
    Problem problem;
    SearchResult expected;
    std::size_t drawsTaken;
};

// With one pool row and a probe of 1, every dot product is the pool value.
const std::vector<Case>& KnownCases() {
    static const std::vector<Case> cases = {
        // Trial loop and stop rule.
        {"limit 1, target passed",
         {1, {1}, {5}, 1, {1}, 1, 0, 1, {0}}, {1, 1, 1, 5, 1}, 1},
        {"limit 1, target not passed",
         {1, {1}, {5}, 1, {1}, 1, 100, 1, {0}}, {1, 1, 1, 5, 1}, 1},
        {"no stop: N trials, fields of the last even if an earlier was larger",
         {3, {1, 2, 3}, {50, 9, 7}, 1, {1}, 1, 1e9, 1, {0, 1, 2}},
         {3, 3, 1, 7, 1}, 3},
        {"best 5, target 5 stops",
         {2, {1, 2}, {5, 3}, 1, {1}, 1, 5, 1, {0, 1}}, {1, 1, 1, 5, 1}, 1},
        {"best 5, target 5.999 stops",
         {2, {1, 2}, {5, 3}, 1, {1}, 1, 5.999, 1, {0, 1}}, {1, 1, 1, 5, 1}, 1},
        {"best 5, target 6 goes on",
         {2, {1, 2}, {5, 3}, 1, {1}, 1, 6, 1, {0, 1}}, {2, 2, 1, 3, 1}, 2},
        {"NaN target runs all trials",
         {2, {1, 2}, {1e300, 3}, 1, {1}, 1, kNaN, 1, {0, 1}},
         {2, 2, 1, 3, 1}, 2},
        {"limit 2147483647.9 is INT32_MAX, stop in trial 2",
         {2147483647.9, {1, 2}, {1, 9}, 1, {1}, 1, 9, 1, {0, 1}},
         {2, 2, 1, 9, 1}, 2},

        // Scan order and tie-break.
        {"all pairs equal: member 1, probe column 1",
         {1, {1}, std::vector<double>(20, 2.0), 5, std::vector<double>(15, 1.0),
          3, kNaN, 4, {0}},
         {1, 1, 1, 10, 1}, 1},
        {"tie of probe 2 member 1 with probe 1 member 2: probe 1 member 2",
         {1, {1}, {0, 1, 1, 0, 0, 0, 0, 0}, 2, {1, 0, 0, 1, 0, 0}, 3, kNaN, 4,
          {0}},
         {1, 1, 2, 1, 1}, 1},
        {"tie within a probe column: lower member",
         {1, {1}, {1, 3, 2, 3, 3, 0}, 1, {1}, 1, kNaN, 6, {0}},
         {1, 1, 2, 3, 1}, 1},
        {"tie across probe columns: lower probe column",
         {1, {1}, {2}, 1, {1, 3, 3}, 3, kNaN, 1, {0}}, {1, 1, 1, 6, 2}, 1},
        {"larger value in a later probe column wins",
         {1, {1}, {2}, 1, {1, 3, 4}, 3, kNaN, 1, {0}}, {1, 1, 1, 8, 3}, 1},
        {"dot products below the floor: floor, member 1, probe column 1",
         {1, {1}, std::vector<double>(12, -1e6), 3, std::vector<double>(6, 1e6),
          2, kNaN, 4, {0}},
         {1, 1, 1, kFloor, 1}, 1},
        {"NaN pairs passed over",
         {1, {1}, {kNaN, 1, 1, 1, 2, 1, -1, 1, 0.5, 1}, 2,
          {1, kNaN, 1, 1, 2, 0}, 3, kNaN, 5, {0}},
         {1, 1, 3, 4, 3}, 1},

        // Nothing to scan: each trial still draws and reports its block.
        {"block size 0", {2, {1, 2}, {100, 200}, 1, {1}, 1, kNaN, 0, {1, 0}},
         {2, 1, 1, kFloor, 1}, 2},
        {"block size negative",
         {2, {1, 2}, {100, 200}, 1, {1}, 1, kNaN, -1, {1, 0}},
         {2, 1, 1, kFloor, 1}, 2},
        {"block size -0.5",
         {2, {1, 2}, {100, 200}, 1, {1}, 1, kNaN, -0.5, {1, 0}},
         {2, 1, 1, kFloor, 1}, 2},
        {"block size NaN",
         {2, {1, 2}, {100, 200}, 1, {1}, 1, kNaN, kNaN, {1, 0}},
         {2, 1, 1, kFloor, 1}, 2},
        {"no probe columns", {2, {1, 2}, {100, 200}, 1, {}, 0, kNaN, 1, {1, 0}},
         {2, 1, 1, kFloor, 1}, 2},
        {"no pool rows: +0.0 at the first pair",
         {1, {1}, {}, 0, {}, 3, kNaN, 5, {0}}, {1, 1, 1, 0.0, 1}, 1},

        // Blocks and members.
        {"block size 2.5, block 2: columns 2, 3, 4 (best in 4)",
         {1, {2}, {1, 2, 3, 4, 9}, 1, {1}, 1, kNaN, 2.5, {0}},
         {1, 2, 3, 9, 1}, 1},
        {"block size 2.5, block 2: columns 2, 3, 4 (best in 2)",
         {1, {2}, {1, 20, 9, 4, 3}, 1, {1}, 1, kNaN, 2.5, {0}},
         {1, 2, 1, 9, 1}, 1},
        {"block size 1.9999, block 2: columns 1, 2",
         {1, {2}, {10, 20, 30, 40}, 1, {1}, 1, kNaN, 1.9999, {0}},
         {1, 2, 2, 30, 1}, 1},
        {"block size 0.5: column 0 whatever the block",
         {1, {5}, {7, 8}, 1, {1}, 1, kNaN, 0.5, {0}}, {1, 5, 1, 7, 1}, 1},
        {"block size 4.5, block 2: columns 4 to 8, best in 8",
         {1, {2}, {0, 0, 0, 0, 1, 2, 3, 4, 5}, 1, {1}, 1, kNaN, 4.5, {0}},
         {1, 2, 5, 5, 1}, 1},

        // Block list entries and draws.
        {"entry 2.9 is block 2", {1, {2.9}, {1, 5, 9}, 1, {1}, 1, kNaN, 1, {0}},
         {1, 2, 1, 5, 1}, 1},
        {"entry 2.2 is block 2", {1, {2.2}, {1, 5, 9}, 1, {1}, 1, kNaN, 1, {0}},
         {1, 2, 1, 5, 1}, 1},
        {"entry -3.7 is block -3 (no scan)",
         {1, {-3.7}, {}, 0, {}, 0, kNaN, 1, {0}}, {1, -3, 1, kFloor, 1}, 1},
        {"entry NaN is block INT32_MIN (no scan)",
         {1, {kNaN}, {}, 0, {}, 0, kNaN, 1, {0}}, {1, kMin, 1, kFloor, 1}, 1},
        {"no probe columns, wild block and block size: no column computed",
         {1, {kNaN}, std::vector<double>(1000, 1.0), 1000, {}, 0, kNaN, 1e9,
          {0}},
         {1, kMin, 1, kFloor, 1}, 1},
        {"limit 3.9: N = 3, entry 3 never read",
         {3.9, {1, 2, 3, 99}, {}, 0, {}, 0, kNaN, 0, {5, 4, 3}},
         {3, 1, 1, kFloor, 1}, 3},
        {"draw 7 with N = 3 reads entry 1",
         {3, {10, 20, 30}, {}, 0, {}, 0, -1e300, 0, {7}},
         {1, 20, 1, kFloor, 1}, 1},
        {"draw INT32_MAX with N = 3 reads entry 1",
         {3, {10, 20, 30}, {}, 0, {}, 0, -1e300, 0, {kMax}},
         {1, 20, 1, kFloor, 1}, 1},
    };
    return cases;
}

// The reference walk must meet the known answers, or the cross-checks below
// would prove nothing.
TEST(ReferenceBlockMaxSearch, KnownCases) {
    for (const Case& c : KnownCases()) {
        SCOPED_TRACE(c.name);
        std::size_t drawsTaken = 0;
        ExpectSameResult(RunSearch(kReference, c.problem, &drawsTaken),
                         c.expected);
        EXPECT_EQ(drawsTaken, c.drawsTaken);
    }
}

// The whole probe in columns rounded up to 8, at most the probe block, and
// 7 more for the alignment.
TEST(SearchScratchLength, WholeProbeOrTheBoundedBlock) {
    for (const WalkSet set : kWalkSets) {
        const std::int64_t bound = kProbeBlockDoubles;
        const auto rowsAt = static_cast<std::int32_t>(bound / 8);
        const struct {
            std::int32_t m, n;
            std::int64_t length;
        } cases[] = {
            {0, 5, 0},
            {5, 0, 0},
            {-1, 5, 0},
            {5, -1, 0},
            {3, 1, 24 + 7},
            {3, 8, 24 + 7},
            {3, 9, 48 + 7},
            {rowsAt - 1, 8, bound - 8 + 7},
            {rowsAt, 8, bound + 7},
            {rowsAt + 1, 8, bound + 7},
            {rowsAt, 1, bound + 7},
            {1, kMax, bound + 7},
            {kMax, kMax, bound + 7},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(SearchScratchLength(c.m, c.n, set), c.length)
                << WalkSetName(set) << ": " << c.m << " x " << c.n;
        }
    }
}

// The paths a build for this machine has.
#if defined(ARBUSK_X86_64)
constexpr SimdPath kMachinePaths[] = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512};
#elif defined(ARBUSK_AARCH64)
constexpr SimdPath kMachinePaths[] = {SimdPath::Scalar, SimdPath::Neon};
#else
constexpr SimdPath kMachinePaths[] = {SimdPath::Scalar};
#endif

// Every path of this machine with every set it can choose, each build of a
// path once: a set whose build on the path (ScanBuildOf) an earlier set has
// already is left out.
std::vector<std::tuple<SimdPath, WalkSet>> PathsAndBuilds() {
    std::vector<std::tuple<SimdPath, WalkSet>> pairs;
    for (const SimdPath path : kMachinePaths) {
        std::vector<ScanBuild> builds;
        for (const WalkSet set : kWalkSets) {
            const ScanBuild build = ScanBuildOf(path, set);
            bool seen = false;
            for (const ScanBuild earlier : builds) seen = seen || earlier == build;
            if (seen) continue;
            builds.push_back(build);
            pairs.emplace_back(path, set);
        }
    }
    return pairs;
}

// Each of those pairs on its own; a path this processor lacks is skipped.
class PathTest : public testing::TestWithParam<std::tuple<SimdPath, WalkSet>> {
protected:
    void SetUp() override {
        if (!SimdPathSupported(std::get<0>(GetParam()))) {
            GTEST_SKIP() << SimdPathName(std::get<0>(GetParam())) << " is not supported here";
        }
    }
    Search Path() const { return Search{false, std::get<0>(GetParam()), std::get<1>(GetParam())}; }
    // The build of the pair, and its tile.
    ScanBuild Build() const { return ScanBuildOf(std::get<0>(GetParam()), std::get<1>(GetParam())); }
    ScanTile Tile() const { return BuildTileOf(std::get<0>(GetParam()), Build()); }
};

INSTANTIATE_TEST_SUITE_P(Paths, PathTest, testing::ValuesIn(PathsAndBuilds()),
                         [](const testing::TestParamInfo<std::tuple<SimdPath, WalkSet>>& pair) {
                             return std::string(SimdPathName(std::get<0>(pair.param))) + "_" +
                                    WalkSetName(std::get<1>(pair.param));
                         });

TEST_P(PathTest, KnownCases) {
    for (const Case& c : KnownCases()) {
        SCOPED_TRACE(c.name);
        std::size_t drawsTaken = 0;
        ExpectSameResult(RunSearch(Path(), c.problem, &drawsTaken), c.expected);
        EXPECT_EQ(drawsTaken, DrawsOfSearch(c.problem.trialLimit, c.drawsTaken));
    }
}

TEST_P(PathTest, TrialLimitBelowOneRunsNoTrial) {
    const double limits[] = {0.0,  -0.0, 0.9,   -5.5,         kNaN,
                             kInf, -kInf, 1e10, 2147483648.0, -1e10};
    for (double limit : limits) {
        SCOPED_TRACE(limit);
        // An empty script: any draw fails the test.
        const Problem problem{limit, {1}, {5}, 1, {1}, 1, kNaN, 1, {}};
        std::size_t drawsTaken = 0;
        ExpectSameResult(RunSearch(Path(), problem, &drawsTaken),
                         {TruncateToInt32(limit), 0, 1, kFloor, 1});
        EXPECT_EQ(drawsTaken, 0u);
    }
}

// A pool column holding 1e16, 1, -1e16, 1 from row `offset` on (zeros
// elsewhere) at member j of a block of size G, against a probe matrix whose
// column c holds ones and whose other columns hold zeros; or, `onProbe`,
// the four values in probe column c and ones in member j.
Problem OrderProblem(std::int32_t m, std::int32_t offset, double blockSize,
                     std::int32_t n, std::int32_t j, std::int32_t c, bool onProbe = false) {
    const auto members = static_cast<std::int32_t>(std::ceil(blockSize));
    Problem problem{1, {1}, {}, m, {}, n, kNaN, blockSize, {0}};
    problem.pool.assign(static_cast<std::size_t>(members) * static_cast<std::size_t>(m), 0.0);
    problem.probe.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(m), 0.0);
    double* planted = (onProbe ? problem.probe.data() : problem.pool.data()) +
                      static_cast<std::size_t>(onProbe ? c : j) * static_cast<std::size_t>(m);
    double* ones = (onProbe ? problem.pool.data() : problem.probe.data()) +
                   static_cast<std::size_t>(onProbe ? j : c) * static_cast<std::size_t>(m);
    const double values[] = {1e16, 1, -1e16, 1};
    for (std::int32_t k = 0; k < 4; ++k) planted[offset + k] = values[k];
    for (std::int32_t k = 0; k < m; ++k) ones[k] = 1.0;
    return problem;
}

// Block sizes and probe column counts that reach every tile of every path:
// members in tiles of 8, 4, 2 and 1 (and the remainders of each), probe
// columns in groups of 16, 8, 4 and 2 and a last group of fewer columns
// than a vector holds.
const double kTileBlockSizes[] = {1, 2, 2.5, 3, 4.5, 7, 8, 9, 15, 17};
const std::int32_t kTileProbeColumns[] = {1, 2, 3, 4, 5, 8, 11, 16, 17, 23, 36};

// The column above sums to exactly 1 in row order; pairwise or split sums
// give 0. The four values sit within one four-row step, in the last of two
// steps, or across a step and the remaining rows; the column is placed at
// every member and probe position of blocks and probe matrices whose sizes
// reach every tile shape. All other pairs are 0, so a wrong sum shows.
TEST_P(PathTest, SummationInRowOrder) {
    const struct {
        std::int32_t rows;
        std::int32_t offset;
    } layouts[] = {{4, 0}, {8, 4}, {5, 1}, {6, 2}, {7, 3}, {11, 6}, {13, 9}};
    for (const auto& layout : layouts) {
        for (double blockSize : kTileBlockSizes) {
            for (std::int32_t n : kTileProbeColumns) {
                const auto members = static_cast<std::int32_t>(std::ceil(blockSize));
                for (std::int32_t j = 0; j < members; ++j) {
                    for (std::int32_t c = 0; c < n; ++c) {
                        SCOPED_TRACE(testing::Message()
                                     << "m " << layout.rows << " offset "
                                     << layout.offset << " G " << blockSize
                                     << " n " << n << " member " << j + 1
                                     << " probe " << c + 1);
                        std::size_t drawsTaken = 0;
                        ExpectSameResult(
                            RunSearch(Path(),
                                      OrderProblem(layout.rows, layout.offset,
                                                   blockSize, n, j, c),
                                      &drawsTaken),
                            {1, 1, j + 1, 1.0, c + 1});
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
}

// A block whose dot products are a chosen grid of finite values: probe
// column c is the unit vector of row c, and member j's pool column holds
// value(j, c) in row c, so the pair (j, c) is exactly that value. Two more
// rows make the pair at scan position `nanAt` (c * members + j) NaN, as
// 1e300 * 1e300 - 1e300 * 1e300 overflows to Inf - Inf there and adds zeros
// everywhere else; `extraRows` rows of zeros follow.
template <class Value>
Problem GridProblem(double blockSize, std::int32_t n, std::int32_t nanAt,
                    std::int32_t extraRows, Value value) {
    const auto members = static_cast<std::int32_t>(std::ceil(blockSize));
    const std::int32_t m = n + 2 + extraRows;
    Problem problem{1, {1}, {}, m, {}, n, kNaN, blockSize, {0}};
    problem.pool.assign(static_cast<std::size_t>(members * m), 0.0);
    problem.probe.assign(static_cast<std::size_t>(n * m), 0.0);
    auto at = [m](std::int32_t column, std::int32_t row) {
        return static_cast<std::size_t>(column * m + row);
    };
    for (std::int32_t c = 0; c < n; ++c) {
        problem.probe[at(c, c)] = 1.0;
        for (std::int32_t j = 0; j < members; ++j) problem.pool[at(j, c)] = value(j, c);
    }
    if (nanAt >= 0) {
        const std::int32_t j = nanAt % members;
        const std::int32_t c = nanAt / members;
        problem.pool[at(j, n)] = 1e300;
        problem.pool[at(j, n + 1)] = -1e300;
        problem.probe[at(c, n)] = 1e300;
        problem.probe[at(c, n + 1)] = 1e300;
    }
    return problem;
}

// The largest value, 7, at pair q and again at later pairs across a tile or
// group boundary from it (the next pair in scan order, the next probe
// column's pair of the same member, the last pair), NaN at the pair just
// before q and 3 or the starting value -2147483648 at the other pairs before
// q: q wins, wherever it lies.
void ExpectFirstOfEqualLargestWins(Search path, double blockSize, std::int32_t n, std::int32_t extraRows,
                                   std::int32_t q) {
    const auto members = static_cast<std::int32_t>(std::ceil(blockSize));
    const std::int32_t qc = q / members;
    const std::int32_t qj = q % members;
    for (double earlier : {3.0, kFloor}) {
        SCOPED_TRACE(testing::Message() << "G " << blockSize << " n " << n << " member " << qj + 1 << " probe "
                                        << qc + 1 << " earlier " << earlier);
        auto value = [&](std::int32_t j, std::int32_t c) {
            const std::int32_t position = c * members + j;
            if (position < q) return earlier;
            if (position == q || position == q + 1 || position == members * n - 1 || (c == qc + 1 && j == qj)) {
                return 7.0;
            }
            return 3.0;
        };
        std::size_t drawsTaken = 0;
        ExpectSameResult(RunSearch(path, GridProblem(blockSize, n, q - 1, extraRows, value), &drawsTaken),
                         {1, 1, qj + 1, 7.0, qc + 1});
    }
}

TEST_P(PathTest, FirstOfEqualLargestWinsAcrossTiles) {
    for (double blockSize : kTileBlockSizes) {
        for (std::int32_t n : kTileProbeColumns) {
            const auto members = static_cast<std::int32_t>(std::ceil(blockSize));
            const std::int32_t extraRows = (n + members) % 4;
            for (std::int32_t q = 0; q < members * n; ++q) {
                ExpectFirstOfEqualLargestWins(Path(), blockSize, n, extraRows, q);
                if (HasFailure()) return;
            }
        }
    }
}

// The same on member lanes: probes too large for the probe block whole
// (GridProblem's m is n + 2 + extraRows), with the largest value at every
// member of the probe columns next to each boundary of the member-lane
// tiles, from blocks of one member to one more than the lanes take.
TEST_P(PathTest, FirstOfEqualLargestWinsOnMemberLanes) {
    const ScanTile tile = Tile();
    if (tile.memberLanes == 0) GTEST_SKIP() << "no member lanes on this path with this set";
    std::int32_t wide = 1;
    while (static_cast<std::int64_t>(wide + 2) * ((wide + 7) / 8 * 8) <= kProbeBlockDoubles) wide *= 2;
    std::vector<double> blockSizes;
    for (std::int32_t g = 1; g <= tile.memberLanes + 1; ++g) blockSizes.push_back(g);
    blockSizes.push_back(tile.memberLanes - 0.5);
    for (std::int32_t n : {wide, wide + tile.memberColumns - 1}) {
        std::vector<std::int32_t> columns{0, n - 2, n - 1};
        for (std::int32_t p = tile.memberColumns; p >= 1; p /= 2) {
            for (std::int32_t c : {p - 1, p, n / p * p - 1, n / p * p}) {
                if (c >= 0 && c < n) columns.push_back(c);
            }
        }
        for (double blockSize : blockSizes) {
            const auto members = static_cast<std::int32_t>(std::ceil(blockSize));
            for (std::int32_t c : columns) {
                for (std::int32_t j = 0; j < members; ++j) {
                    ExpectFirstOfEqualLargestWins(Path(), blockSize, n, (n + members) % 4, c * members + j);
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// The lanes of a path's vectors.
int LanesOf(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: return 1;
        case SimdPath::Sse2:
        case SimdPath::Neon: return 2;
        case SimdPath::Avx2: return 4;
        case SimdPath::Avx512: return 8;
    }
    return 1;
}

// One size at a boundary of the scan: m rows, G members, n probe columns,
// the row the planted sum straddles (0: none), and the (member, probe
// column) pairs, from 0, at which it is planted.
struct BoundaryCase {
    std::string what;
    std::int32_t m;
    std::int32_t g;
    std::int32_t n;
    std::int32_t row;
    std::vector<std::pair<std::int32_t, std::int32_t>> at;
};

// Just below, at and just above one and two multiples of `step`.
std::vector<std::int32_t> Around(std::int64_t step) {
    std::vector<std::int32_t> sizes;
    for (std::int64_t k : {step, 2 * step}) {
        for (std::int64_t d : {-1, 0, 1}) {
            if (k + d >= 1) sizes.push_back(static_cast<std::int32_t>(k + d));
        }
    }
    return sizes;
}

// The members and probe columns next to every boundary of the walk below
// m and n: the first and last, and each side of every multiple of a tile's
// members, of the member panel and of every group width.
std::vector<std::pair<std::int32_t, std::int32_t>> BoundaryPairs(std::int32_t members, std::int32_t n,
                                                                 const std::vector<std::int32_t>& memberSteps,
                                                                 const std::vector<std::int32_t>& columnSteps) {
    std::vector<std::pair<std::int32_t, std::int32_t>> at{{0, 0}, {members - 1, n - 1}};
    auto sides = [](std::int32_t limit, const std::vector<std::int32_t>& steps) {
        std::vector<std::int32_t> positions;
        for (std::int32_t step : steps) {
            for (std::int32_t k = step; k < limit && k <= 2 * step; k += step) {
                positions.push_back(k - 1);
                positions.push_back(k);
            }
        }
        return positions;
    };
    for (std::int32_t j : sides(members, memberSteps)) at.emplace_back(j, n - 1);
    for (std::int32_t c : sides(n, columnSteps)) at.emplace_back(members - 1, c);
    return at;
}

// Every size at a boundary of the scan on this path with this set, derived
// from the plan's own sizes (tornquil/scan_plan.h): row chunks, member
// panels, the tiles' members, the group widths, the whole probe against the
// probe block, the probe panels of rows, the rows of a group the block
// holds, and the sizes below which the set takes another path.
std::vector<BoundaryCase> BoundaryCases(SimdPath path, WalkSet set) {
    const ScanTile tile = BuildTileOf(path, ScanBuildOf(path, set));
    const struct {
        std::int32_t chunkRows, panelMembers, probePanelRows, scalarColumns, shortRows;
        std::int64_t probeBlockDoubles;
    } s{static_cast<std::int32_t>(kChunkRows), static_cast<std::int32_t>(kPanelMembers),
        static_cast<std::int32_t>(kProbePanelRows), ScalarColumnsOf(set), ShortRowsOf(set), kProbeBlockDoubles};
    const std::int32_t lanes = LanesOf(path);
    const std::int32_t widest = kGroupVectors * lanes;
    std::vector<std::int32_t> widths;
    std::vector<std::int32_t> tileMembers;
    for (std::int32_t v = kGroupVectors; v >= 1; v /= 2) {
        widths.push_back(v * lanes);
        tileMembers.push_back(TileMembersOf(tile, v));
    }
    std::vector<std::int32_t> memberSteps = tileMembers;
    memberSteps.push_back(s.panelMembers);
    std::vector<std::int32_t> columnSteps = widths;
    columnSteps.push_back(lanes);
    const std::int64_t block = s.probeBlockDoubles;

    std::vector<BoundaryCase> cases;
    auto add = [&](const std::string& what, std::int32_t m, std::int32_t g, std::int32_t n, std::int32_t row) {
        cases.push_back(BoundaryCase{what, m, g, n, row, BoundaryPairs(g, n, memberSteps, columnSteps)});
    };
    for (std::int32_t m : Around(s.chunkRows)) {
        add("row chunk", m, 3, 3, m / s.chunkRows * s.chunkRows);
        add("row chunk, a tile and a group of the widest", m, tileMembers[0] + 1, widest + 1,
            m / s.chunkRows * s.chunkRows);
    }
    for (std::int32_t g : Around(s.panelMembers)) {
        add("member panel", 5, g, 2, 0);
        add("member panel across a row chunk", s.chunkRows + 1, g, lanes + 1, s.chunkRows);
    }
    for (std::size_t k = 0; k < widths.size(); ++k) {
        for (std::int32_t g : Around(tileMembers[k])) add("tile members", 6, g, widths[k], 0);
        for (std::int32_t n : Around(widths[k])) add("group width", 5, 3, n, 0);
    }
    for (std::int32_t n = 1; n <= lanes; ++n) add("padded group", 5, 2, n, 0);
    // The whole packed probe, m * n rounded up to 8 columns, against the block.
    for (std::int32_t m : Around(block / 8)) add("whole probe against the block", m, 2, 8, 0);
    // Too large for the block, no more members than a panel: rows packed a
    // probe panel at a time.
    for (std::int32_t m : Around(s.probePanelRows)) {
        const auto n = static_cast<std::int32_t>((block / m / widest + 1) * widest);
        add("probe panel of rows", m, 2, n, m / s.probePanelRows * s.probePanelRows);
    }
    // Too large for the block, more members than a panel: a group's rows a
    // block at a time (once and twice for the widest group, once for the
    // others), packed again for each panel of members.
    for (std::size_t k = 0; k < widths.size(); ++k) {
        const std::int64_t rows = block / widths[k] / s.chunkRows * s.chunkRows;
        const std::vector<std::int32_t> sizes = Around(rows);
        for (std::size_t i = 0; i < (k == 0 ? sizes.size() : 3); ++i) {
            const std::int32_t m = sizes[i];
            BoundaryCase c{"rows of a group the block holds", m, s.panelMembers + 1, widths[k] + lanes,
                           static_cast<std::int32_t>(m / rows * rows), {}};
            c.at = {{0, 0}, {s.panelMembers - 1, widths[k] - 1}, {s.panelMembers, 0}};
            cases.push_back(c);
        }
    }
    // Member lanes: probes too large for the block whole, members up to one
    // more than the lanes take, rows across each multiple of the lanes, the
    // columns of every tile width and the rows the block holds transposed.
    if (tile.memberLanes > 0) {
        std::vector<std::int32_t> tileColumns;
        for (std::int32_t p = tile.memberColumns; p >= 1; p /= 2) tileColumns.push_back(p);
        for (std::int32_t g = 1; g <= tile.memberLanes + 1; ++g) {
            for (std::int32_t m : {8 * 37, 8 * 37 + 1, 8 * 37 + 3, 8 * 37 + 7}) {
                const auto wide = static_cast<std::int32_t>((block / m / 8 + 1) * 8);
                for (std::int32_t n : {wide, wide + tile.memberColumns - 1, wide + tile.memberColumns / 2 + 1}) {
                    BoundaryCase c{"member lanes", m, g, n, m / 2 / lanes * lanes + 1,
                                   BoundaryPairs(g, n, {lanes / 2, lanes}, tileColumns)};
                    // Each side of where the tiles of each width end.
                    for (std::int32_t p : tileColumns) {
                        for (std::int32_t col : {n / p * p - 1, n / p * p}) {
                            if (col < n) c.at.emplace_back(g - 1, col);
                        }
                    }
                    cases.push_back(c);
                }
            }
        }
        for (std::int32_t width : {lanes / 2, lanes}) {
            for (std::int32_t m : Around(block / width)) {
                if (m > block / width + 1) continue;
                const std::int32_t g = width < tile.memberLanes ? width : tile.memberLanes;
                add("member lanes, the rows the block holds", m, g, 9, m - 2);
            }
        }
    }
    // Column lanes: one member against a probe too large for the block whole
    // and for the member lanes, its rows not a whole number of steps; fewer
    // columns than the lanes, a group, one column past it, the tiles of
    // four, two and one group, and a last group that repeats earlier
    // columns; each side of the groups' ends.
    if (tile.columnLanes) {
        const auto m = static_cast<std::int32_t>(block / 2 + lanes + 3);
        for (const std::int32_t n :
             {2, 3, lanes - 1, lanes, lanes + 1, 2 * lanes - 1, 4 * lanes, 4 * lanes + 1, 7 * lanes + 5}) {
            if (n < 2) continue;
            BoundaryCase c{"column lanes", m, 1, n, m / lanes * lanes, {}};
            for (const std::int32_t col : {0, 1, lanes - 1, lanes, n - lanes - 1, n - lanes, n - 2, n - 1}) {
                if (col >= 0 && col < n) c.at.emplace_back(0, col);
            }
            cases.push_back(c);
        }
    }
    if (s.scalarColumns > 0) {
        for (std::int32_t n : Around(s.scalarColumns)) add("few probe columns", 5, 3, n, 0);
    }
    if (s.shortRows > 0) {
        for (std::int32_t m : Around(s.shortRows)) add("few pool rows", m, 5, 9, 0);
    }
    return cases;
}

// The column that sums to 1 only in row order (OrderProblem), in the pool
// and in the probe, planted at every pair next to a boundary of every size at a boundary of the scan,
// straddling the size's row boundary: a sum restarted or split at a chunk
// or panel of rows, rows of the probe packed from the wrong place, a member
// or column left out at the end of a tile, a panel or a group, or a pair of
// the wrong place shows.
TEST_P(PathTest, EveryBoundaryOfTheScan) {
    for (const BoundaryCase& c : BoundaryCases(std::get<0>(GetParam()), std::get<1>(GetParam()))) {
        if (c.m < 4) continue;
        std::int32_t offset = c.row >= 2 ? c.row - 2 : c.m / 2 - 2;
        if (offset > c.m - 4) offset = c.m - 4;
        for (const auto& [j, col] : c.at) {
            for (const bool onProbe : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.what << ": m " << c.m << " G " << c.g << " n " << c.n
                                                << " rows from " << offset << " in the "
                                                << (onProbe ? "probe" : "pool") << ", member " << j + 1
                                                << " probe " << col + 1);
                std::size_t drawsTaken = 0;
                ExpectSameResult(
                    RunSearch(Path(), OrderProblem(c.m, offset, c.g, c.n, j, col, onProbe), &drawsTaken),
                    {1, 1, j + 1, 1.0, col + 1});
                if (HasFailure()) return;
            }
        }
    }
}

// One member beyond the member lanes against the reference walk (three
// trials a scan: on trial lanes; with no look ahead, one a scan: on column
// lanes), with values of -1, 0 and 1 (ties between columns everywhere, the
// first column of the largest value winning), a column of NaNs, and a
// largest value in the last columns, which the last group of column lanes
// repeats.
TEST_P(PathTest, OneMemberKeepsTheScanOrder) {
    std::mt19937_64 rng(7);
    const std::int32_t lanes = LanesOf(std::get<0>(GetParam()));
    const auto m = static_cast<std::int32_t>(kProbeBlockDoubles / 2 + 5);
    for (const std::int32_t n : {2, lanes + 1, 4 * lanes + 3}) {
        for (int variant = 0; variant < 6; ++variant) {
            Problem problem{3, {1, 2, 1}, {}, m, {}, n, kNaN, 1.0, {0, 1, 2}};
            problem.pool.resize(static_cast<std::size_t>(2 * m));
            problem.probe.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(m));
            for (double& v : problem.pool) v = static_cast<double>(static_cast<int>(rng() % 3) - 1);
            for (double& v : problem.probe) v = static_cast<double>(static_cast<int>(rng() % 3) - 1);
            if (variant % 3 == 1) {
                // Every column alike: the first wins.
                for (std::int32_t c = 1; c < n; ++c) {
                    std::copy_n(problem.probe.begin(), m, problem.probe.begin() + static_cast<std::ptrdiff_t>(c) * m);
                }
            } else if (variant % 3 == 2) {
                // A NaN column first, the largest in the last two.
                problem.probe[0] = kNaN;
                for (const std::int32_t c : {n - 2, n - 1}) {
                    for (std::int32_t k = 0; k < m; ++k) {
                        problem.probe[static_cast<std::size_t>(c) * static_cast<std::size_t>(m) + static_cast<std::size_t>(k)] =
                            problem.pool[static_cast<std::size_t>(k)];
                    }
                }
            }
            SCOPED_TRACE(testing::Message() << "n " << n << ", variant " << variant);
            std::size_t taken = 0;
            std::size_t expectedTaken = 0;
            ExpectSameResult(RunSearch(Path(), problem, &taken, variant < 3 ? Peek::True : Peek::None),
                             RunSearch(kReference, problem, &expectedTaken));
            EXPECT_EQ(taken, expectedTaken);
            if (HasFailure()) return;
        }
    }
}

// The probe column of trial j's best (of `trials`, n columns): the first
// columns of both halves of the probe in turn, which are the first columns
// of tiles, and the last column for the last trial.
std::int32_t ColumnOfTrial(std::int32_t j, std::int32_t trials, std::int32_t n) {
    return j == trials - 1 ? n - 1 : j * (n / 2 + 1) % n;
}

// Trial lanes: the blocks of up to a scan's worth of trials, one member
// each, every lane's chain its own trial's. Block j holds the column that
// sums to 1 only in row order (OrderProblem's) at rows of its own, twice as
// large in block b, and the probe has ones in column c_j at block j's rows
// alone, so that each trial's best is its own block's value at c_j; with
// the target between the two values the search stops at trial b, whose
// fields are then the result: every lane, in every place of a scan, is
// seen. Rows from the first ones (before the first whole step when the
// pool starts off a boundary of a vector's bytes) to the last (past the
// last whole step), scans that fill the lanes and fewer (half the lanes
// and padding lanes), a column, tiles of columns and their remainders, the
// pool at each distance from a boundary.
TEST_P(PathTest, TrialLanesKeepEachTrialsOwnChain) {
    const SimdPath path = std::get<0>(GetParam());
    const std::int32_t lanes = LanesOf(path);
    for (const std::int32_t m : {static_cast<std::int32_t>(kProbeBlockDoubles / lanes + 3),
                                 static_cast<std::int32_t>(kProbeBlockDoubles / lanes + 2 * lanes)}) {
        const ScanPlan plan = PlanScan(path, std::get<1>(GetParam()), m, 2, 1);
        if (plan.route != ScanRoute::TrialLanes) GTEST_SKIP() << "no trial lanes on this path and set";
        const std::int32_t most = plan.blocksPerScan;
        for (const std::int32_t trials : {2, most / 2 + 1, most}) {
            // One column, two, three (one tile on the full lanes, two on
            // half the width), and a whole tile and one of all but a column.
            for (const std::int32_t n : {1, 2, 3, 31}) {
                // Block j's rows: the first ones, then a step apart, the last
                // ones of the pool.
                std::vector<std::int32_t> rows(static_cast<std::size_t>(trials));
                for (std::int32_t j = 0; j < trials; ++j) rows[static_cast<std::size_t>(j)] = j * (lanes + 5);
                rows.back() = m - 4;
                for (std::int32_t b = 0; b < trials; ++b) {
                    Problem problem{static_cast<double>(trials), {}, {}, m, {}, n, 2.5, 1.0, {}};
                    problem.pool.assign(static_cast<std::size_t>(trials) * static_cast<std::size_t>(m), 0.0);
                    problem.probe.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(m), 0.0);
                    for (std::int32_t j = 0; j < trials; ++j) {
                        problem.blockNumbers.push_back(j + 1);
                        problem.draws.push_back(j);
                        const std::int32_t c = ColumnOfTrial(j, trials, n);
                        const double scale = j == b ? 2.0 : 1.0;
                        const double values[] = {1e16 * scale, scale, -1e16 * scale, scale};
                        for (std::int32_t k = 0; k < 4; ++k) {
                            const auto row = static_cast<std::size_t>(rows[static_cast<std::size_t>(j)] + k);
                            problem.pool[static_cast<std::size_t>(j) * static_cast<std::size_t>(m) + row] = values[k];
                            problem.probe[static_cast<std::size_t>(c) * static_cast<std::size_t>(m) + row] = 1.0;
                        }
                    }
                    const SearchResult expected{b + 1, b + 1, 1, 2.0, ColumnOfTrial(b, trials, n) + 1};
                    std::size_t expectedTaken = 0;
                    ExpectSameResult(RunSearch(kReference, problem, &expectedTaken), expected);
                    for (std::int32_t lead = 0; lead < (n <= 2 ? lanes : 2); ++lead) {
                        SCOPED_TRACE(testing::Message() << "m " << m << ", " << trials << " trials, n " << n
                                                        << ", stop at trial " << b + 1 << ", the pool " << lead
                                                        << " doubles into its memory");
                        std::vector<double> pool(static_cast<std::size_t>(lead), -7.5);
                        pool.insert(pool.end(), problem.pool.begin(), problem.pool.end());
                        std::size_t taken = 0;
                        ExpectSameResult(RunPlaced(Path(), problem, pool.data() + lead, trials, problem.probe.data(),
                                                   &taken),
                                         expected);
                        EXPECT_EQ(taken, expectedTaken);
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
}

// One member on column lanes with the probe at each distance from a
// boundary of a vector's bytes, its rows a whole number of vectors: the
// rows up to the boundary go first, then the aligned steps. The sums that
// come to 1 only in row order are planted from each of the first rows
// (across the end of those rows) and across the last step, in the member
// and in the probe's last column.
TEST_P(PathTest, ColumnLanesFromEveryDistanceToABoundary) {
    const SimdPath path = std::get<0>(GetParam());
    const std::int32_t lanes = LanesOf(path);
    const auto m = static_cast<std::int32_t>((kProbeBlockDoubles / 2 + 8) / 8 * 8);
    const std::int32_t n = lanes + 1;
    const ScanPlan plan = PlanScan(path, std::get<1>(GetParam()), m, n, 1);
    if (!BuildTileOf(plan.path, plan.build).columnLanes) GTEST_SKIP() << "no column lanes on this path and set";
    std::set<std::int32_t> offsets = {m - 4, m - lanes - 2};
    for (std::int32_t row = 0; row < lanes + 2; ++row) offsets.insert(row);
    for (const std::int32_t offset : offsets) {
        for (const bool onProbe : {false, true}) {
            const Problem problem = OrderProblem(m, offset, 1, n, 0, n - 1, onProbe);
            // The probe where its first column starts `past` doubles past a
            // boundary of lanes * 8 bytes.
            std::vector<double> placed(problem.probe.size() + 2 * static_cast<std::size_t>(lanes), -7.5);
            const auto start = reinterpret_cast<std::uintptr_t>(placed.data()) / sizeof(double) % lanes;
            for (std::int32_t past = 0; past < lanes; ++past) {
                SCOPED_TRACE(testing::Message() << "rows from " << offset << " in the " << (onProbe ? "probe" : "pool")
                                                << ", the probe " << past << " doubles past a boundary");
                const std::size_t lead = (static_cast<std::size_t>(past) + lanes - start) % lanes;
                std::copy(problem.probe.begin(), problem.probe.end(), placed.begin() + static_cast<std::ptrdiff_t>(lead));
                ExpectSameResult(RunWithProbe(Path(), problem, placed.data() + lead), {1, 1, 1, 1.0, n});
                if (HasFailure()) return;
            }
        }
    }
}

// Random problems of many shapes, held against the reference walk: all five
// fields bit for bit and the number of draws. Small integers make ties
// common; wide random doubles make the order of additions visible in the
// bits; special values test the comparisons.
TEST_P(PathTest, MatchesReferenceOnRandomProblems) {
    std::mt19937_64 rng(20240611);
    auto uniform = [&rng](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    const std::int32_t rowChoices[] = {0,  1,  2,  3,  4,  5,  6,  7,
                                       8,  9,  12, 13, 16, 17, 31, 64};
    const double blockSizes[] = {0.5, 1,   1.5, 2,  2.5, 3,  3.25, 4,   4.5,
                                 5,   6,   7,   7.9, 8,  9,  12,   16.5, 17};
    const double specials[] = {kNaN, kInf, -kInf, 0.0, -0.0, 1e300, -1e300};

    for (int iteration = 0; iteration < 4000; ++iteration) {
        const std::int32_t m = rowChoices[uniform(0, 15)];
        const double blockSize = blockSizes[uniform(0, 17)];
        const std::int32_t n =
            uniform(0, 9) < 6 ? uniform(1, 5) : uniform(6, 40);
        const std::int32_t g = TruncateToInt32(blockSize);
        const auto members = static_cast<std::int32_t>(std::ceil(blockSize));
        const std::int32_t blocks = uniform(1, 4);
        const std::int32_t limit = uniform(1, 4);
        const int mode = uniform(0, 2);  // 0 small integers, 1 wide, 2 specials

        auto value = [&]() {
            if (mode == 0) return static_cast<double>(uniform(-3, 3));
            if (mode == 2 && uniform(0, 19) == 0) {
                return specials[uniform(0, 6)];
            }
            const double mantissa =
                std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
            return std::ldexp(mantissa, uniform(-30, 30));
        };

        Problem problem{};
        problem.trialLimit = limit + (uniform(0, 1) ? 0.5 : 0.0);
        for (std::int32_t i = 0; i < limit; ++i) {
            problem.blockNumbers.push_back(uniform(1, blocks) +
                                           (uniform(0, 1) ? 0.75 : 0.0));
        }
        const std::int32_t columns = (blocks - 1) * g + members;
        problem.poolRows = m;
        problem.probeColumns = n;
        for (std::int32_t i = 0; i < columns * m; ++i) {
            problem.pool.push_back(value());
        }
        for (std::int32_t i = 0; i < n * m; ++i) {
            problem.probe.push_back(value());
        }
        problem.blockSize = blockSize;
        const int target = uniform(0, 3);
        if (target == 0) {
            problem.targetLevel = kNaN;
        } else if (target == 1) {
            problem.targetLevel = kInf;
        } else {
            problem.targetLevel = mode == 0 ? uniform(-5, 30) : value();
        }
        for (std::int32_t i = 0; i < limit; ++i) {
            problem.draws.push_back(uniform(0, kMax));
        }

        SCOPED_TRACE(testing::Message()
                     << "iteration " << iteration << " m " << m << " G "
                     << blockSize << " n " << n << " mode " << mode);
        std::size_t drawsTaken = 0;
        std::size_t referenceDraws = 0;
        const SearchResult actual = RunSearch(Path(), problem, &drawsTaken);
        const SearchResult expected = RunSearch(kReference, problem, &referenceDraws);
        ExpectSameResult(actual, expected);
        EXPECT_EQ(drawsTaken, DrawsOfSearch(problem.trialLimit, referenceDraws));
        if (HasFailure()) break;
    }
}

// The shape of a search whose blocks one scan may take together: pool rows,
// block size and probe columns.
struct SharedScanShape {
    std::int32_t m;
    double blockSize;
    std::int32_t n;
};

// Searches of `shapeOf(iteration)`'s shapes, whose blocks one scan takes
// together up to `perScan` at a time, held against the reference walk bit
// for bit with the number of draws: trial limits up to past two full scans
// of blocks, with a true look ahead, a wrong one and none. Most searches
// stop at a chosen trial, often inside a scan of several blocks: that trial
// draws block 1, whose first member holds 2^20 in row 0 against a probe
// column with 1 there (no other pair comes near 2^19), and the trials
// before it draw other blocks. The draws after the stop reach an entry that
// names a block outside the pool (past its columns, or before them): the
// blocks of trials never reached are not read (a read of one shows, under
// AddressSanitizer surely).
template <class ShapeOf>
void ExpectScansOfSeveralBlocks(Search path, int perScan, std::mt19937_64& rng, ShapeOf shapeOf) {
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto anyDouble = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int stopsWithinTheLimit = 0;
    for (int iteration = 0; iteration < 300; ++iteration) {
        const SharedScanShape shape = shapeOf(iteration);
        const std::int32_t m = shape.m;
        const std::int32_t n = shape.n;
        const double blockSize = shape.blockSize;
        const auto members = static_cast<std::int32_t>(std::ceil(blockSize));
        const std::int32_t g = TruncateToInt32(blockSize);
        const std::int32_t blocks = uniform(2, 5);
        const std::int32_t limit = uniform(1, 2 * perScan + 1);
        const Peek peek = iteration % 5 == 3 ? Peek::Wrong : iteration % 5 == 4 ? Peek::None : Peek::True;
        // Entry 0 names block 1, the last (limit > 1) a block outside the
        // pool, those between the other blocks.
        const bool stops = uniform(0, 3) != 0;
        const std::int32_t stopAt = stops ? (limit >= 3 ? uniform(1, limit) : 1) : 0;

        Problem problem{};
        problem.trialLimit = limit;
        problem.poolRows = m;
        problem.probeColumns = n;
        problem.blockSize = blockSize;
        const std::int32_t columns = (blocks - 1) * g + members;
        for (std::int64_t i = 0; i < std::int64_t{columns} * m; ++i) {
            problem.pool.push_back(std::ldexp(anyDouble(-1.0, 1.0), uniform(-4, 4)));
        }
        for (std::int64_t i = 0; i < std::int64_t{n} * m; ++i) problem.probe.push_back(anyDouble(-1.0, 1.0));
        problem.pool[0] = 0x1p20;
        problem.probe[static_cast<std::size_t>(uniform(0, n - 1)) * static_cast<std::size_t>(m)] = 1.0;
        problem.targetLevel = stops ? 0x1p19 + 1.0 : kInf;
        problem.blockNumbers.push_back(1.5);
        for (std::int32_t i = 1; i + 1 < limit; ++i) problem.blockNumbers.push_back(uniform(2, blocks) + 0.5);
        if (limit > 1) problem.blockNumbers.push_back(uniform(0, 1) ? blocks + 1 + uniform(0, 3) : -uniform(0, 2));
        const std::int32_t inPool = limit > 1 ? limit - 1 : 1;
        for (std::int32_t trial = 1; trial <= limit; ++trial) {
            const std::int32_t entry = !stops ? uniform(0, inPool - 1)
                                       : trial < stopAt  ? uniform(1, limit - 2)
                                       : trial == stopAt ? 0
                                                         : limit - 1;
            problem.draws.push_back(uniform(0, 1000) * limit + entry);
        }

        SCOPED_TRACE(testing::Message() << "iteration " << iteration << " m " << m << " G " << blockSize << " n "
                                        << n << " limit " << limit << " stop at " << stopAt << " peek "
                                        << static_cast<int>(peek));
        std::size_t referenceDraws = 0;
        const SearchResult expected = RunSearch(kReference, problem, &referenceDraws);
        ASSERT_EQ(expected.trials, stops ? stopAt : limit);
        if (stops && stopAt < limit) ++stopsWithinTheLimit;
        std::size_t drawsTaken = 0;
        ExpectSameResult(RunSearch(path, problem, &drawsTaken, peek), expected);
        EXPECT_EQ(drawsTaken, DrawsOfSearch(problem.trialLimit, referenceDraws));
        if (testing::Test::HasFailure()) break;
    }
    // The searches above must reach the case they are for.
    EXPECT_GE(stopsWithinTheLimit, 100);
}

// On member lanes (ScanPlan::blocksPerScan): blocks from one member to one
// more than half the member lanes, probes too large for the probe block
// whole.
TEST_P(PathTest, BlocksOfSeveralTrialsScannedAtOnce) {
    const ScanTile tile = Tile();
    if (tile.memberLanes < 2 || kMemberLaneBlocksPerScan < 2) {
        GTEST_SKIP() << "no scans of several blocks on this path with this set";
    }
    std::mt19937_64 rng(20261226);
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::int64_t block = kProbeBlockDoubles;
    // Rows across a multiple of the lanes, and each side of the most rows
    // the probe block holds transposed on full lanes.
    const std::int32_t rowChoices[] = {3, 37, 8 * 37 + 3, static_cast<std::int32_t>(block / 8),
                                       static_cast<std::int32_t>(block / 8 + 1)};
    ExpectScansOfSeveralBlocks(Path(), kMemberLaneBlocksPerScan, rng, [&](int iteration) {
        const std::int32_t m = rowChoices[iteration < 40 ? 3 + iteration % 2 : uniform(0, 2)];
        const std::int32_t members = uniform(1, tile.memberLanes / 2 + 1);
        const double blockSize = uniform(0, 3) == 0 && members > 1 ? members - 0.5 : members;
        const auto wide = static_cast<std::int32_t>(block / m / 8 * 8 + 8);
        return SharedScanShape{m, blockSize, wide + uniform(0, 2 * tile.memberColumns)};
    });
}

// In the packed layout (ScanSettings::packedBlocksPerScan): probes packed
// whole, rows of one chunk up to a whole one, blocks from one member to one
// more than the widest tile and past a panel of members, probe columns from
// one to past the widest group and its narrower kinds.
TEST_P(PathTest, PackedBlocksOfSeveralTrialsScannedAtOnce) {
    if (PackedBlocksOf(Build()) < 2) GTEST_SKIP() << "no packed scans of several blocks with this set";
    const int lanes = LanesOf(std::get<0>(GetParam()));
    std::mt19937_64 rng(20261227);
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto chunk = static_cast<std::int32_t>(kChunkRows);
    const std::int32_t rowChoices[] = {1, 3, 37, 64, chunk - 1, chunk};
    const auto panel = static_cast<std::int32_t>(kPanelMembers);
    const std::int32_t widest = kGroupVectors * lanes;
    ExpectScansOfSeveralBlocks(Path(), PackedBlocksOf(Build()), rng, [&](int iteration) {
        const std::int32_t m = rowChoices[uniform(0, 5)];
        const std::int32_t members =
            iteration % 10 == 9 ? panel + uniform(1, 3) : uniform(1, kTileMostMembers + 1);
        const double blockSize = uniform(0, 3) == 0 && members > 1 ? members - 0.5 : members;
        const std::int32_t n = uniform(1, 2 * widest + lanes + 1);
        EXPECT_LE(std::int64_t{m} * ((n + 7) / 8 * 8), kProbeBlockDoubles) << "a probe packed whole";
        return SharedScanShape{m, blockSize, n};
    });
}


// The plan of a call (PlanScan), for every path of this machine with every
// set, at the sizes where it changes course, each taken from the plan's own
// thresholds (tornquil/scan_plan.h): a plan may route a search to another
// path or another layout where the bits stay the same, so the route is
// checked here as such.
template <class Check>
void ForEveryPathAndSet(Check check) {
    for (const SimdPath path : kMachinePaths) {
        for (const WalkSet set : kWalkSets) {
            SCOPED_TRACE(testing::Message() << SimdPathName(path) << " " << WalkSetName(set));
            check(path, set);
        }
    }
}

// Probe columns that a probe of m rows needs so as not to fit the probe
// block whole, on any path.
std::int32_t ColumnsPastTheBlock(std::int64_t m) { return static_cast<std::int32_t>(kProbeBlockDoubles / m + 9); }

// The code that runs is the path chosen, the scalar lanes or the short-rows
// path, never wider than the path chosen, and the build of its own set.
TEST(ScanPlan, RunsNoPathWiderThanTheOneChosen) {
    ForEveryPathAndSet([](SimdPath path, WalkSet set) {
        for (std::int64_t m : {1, 2, 3, 8, 15, 16, 17, 31, 64, 128, 129, 1000}) {
            for (std::int32_t n : {1, 2, 3, 8, 9, 64, ColumnsPastTheBlock(m)}) {
                for (std::int64_t members : {1, 2, 3, 5, 8, 9, 40}) {
                    const ScanPlan plan = PlanScan(path, set, m, n, members);
                    SCOPED_TRACE(testing::Message() << "m " << m << " n " << n << " members " << members
                                                    << ": runs " << SimdPathName(plan.path));
                    EXPECT_LE(SimdPathRank(plan.path), SimdPathRank(path));
                    EXPECT_TRUE(plan.path == path || plan.path == SimdPath::Scalar || plan.path == kShortRowsPath);
                    EXPECT_EQ(plan.build, ScanBuildOf(plan.path, set));
                    if (HasFailure()) return;
                }
            }
        }
    });
}

// Up to ScalarColumnsOf(set) probe columns on the scalar lanes, one more on
// the path chosen.
TEST(ScanPlan, FewProbeColumnsRunOnTheScalarLanes) {
    ForEveryPathAndSet([](SimdPath path, WalkSet set) {
        const std::int32_t few = ScalarColumnsOf(set);
        for (std::int32_t n = 1; n <= few + 1; ++n) {
            const SimdPath expected = n <= few ? SimdPath::Scalar : path;
            EXPECT_EQ(PlanScan(path, set, 1000, n, 4).path, expected) << n << " probe columns";
        }
    });
}

// Up to ShortRowsOf(set) pool rows on kShortRowsPath where the path chosen
// is wider, one more row on the path chosen.
TEST(ScanPlan, FewPoolRowsRunOnTheShortRowsPath) {
    ForEveryPathAndSet([](SimdPath path, WalkSet set) {
        const std::int32_t n = ScalarColumnsOf(set) + 1;
        const std::int64_t few = ShortRowsOf(set);
        const bool narrower = SimdPathRank(kShortRowsPath) < SimdPathRank(path);
        for (std::int64_t m : {std::int64_t{1}, few / 2, few, few + 1, 2 * few + 1}) {
            if (m < 1) continue;
            const SimdPath expected = m <= few && narrower ? kShortRowsPath : path;
            EXPECT_EQ(PlanScan(path, set, m, n, 4).path, expected) << m << " pool rows";
        }
    });
}

// The probe is packed once per call exactly when it fits the probe block
// whole (columns of whole vectors of every path).
TEST(ScanPlan, ProbePackedWholeWhenItFitsTheBlock) {
    ForEveryPathAndSet([](SimdPath path, WalkSet set) {
        for (std::int32_t n : {8, 16, 64}) {
            for (std::int64_t m : Around(kProbeBlockDoubles / n)) {
                EXPECT_EQ(PlanScan(path, set, m, n, 4).probeWhole, m * n <= kProbeBlockDoubles)
                    << m << " x " << n;
            }
        }
    });
}

// Blocks of at most the tile's member lanes whose probe is not packed whole
// go on member lanes, where their rows fit the block transposed: on the
// lanes of half the width (HalfLanesOf) where they fit those, else on the
// path's own; blocks of more members, and every block of a probe packed
// whole, in packed tiles.
TEST(ScanPlan, FewMembersOfAProbeNotPackedWholeGoOnMemberLanes) {
    ForEveryPathAndSet([](SimdPath path, WalkSet set) {
        const std::int64_t m = 300;
        const std::int32_t n = ColumnsPastTheBlock(m);
        const SimdPath runs = PlanScan(path, set, m, n, 1).path;
        const ScanTile tile = BuildTileOf(runs, ScanBuildOf(runs, set));
        const std::int64_t half = HalfLanesOf(runs);
        for (std::int64_t members = 1; members <= tile.memberLanes + 1; ++members) {
            SCOPED_TRACE(testing::Message() << members << " members on " << SimdPathName(runs));
            const ScanPlan plan = PlanScan(path, set, m, n, members);
            EXPECT_FALSE(plan.probeWhole);
            EXPECT_EQ(plan.route, members <= tile.memberLanes ? ScanRoute::MemberLanes : ScanRoute::PackedTiles);
            EXPECT_EQ(PlanScan(path, set, m, 8, members).route, ScanRoute::PackedTiles) << "a probe packed whole";
            if (plan.route != ScanRoute::MemberLanes) continue;
            // The most rows whose transposed members fit the block; one
            // member goes on trial lanes, where the tile has them, from the
            // rows that no longer fit a full scan of member lanes.
            const std::int64_t lanes = half > 0 && members <= half ? half : ScanLanesOf(runs);
            const std::int64_t most = members == 1 && tile.trialLanes ? kProbeBlockDoubles / ScanLanesOf(runs)
                                                                      : kProbeBlockDoubles / lanes;
            EXPECT_EQ(PlanScan(path, set, most, ColumnsPastTheBlock(most), members).route, ScanRoute::MemberLanes);
            EXPECT_EQ(PlanScan(path, set, most + 1, ColumnsPastTheBlock(most + 1), members).route,
                      members != 1       ? ScanRoute::PackedTiles
                      : tile.trialLanes  ? ScanRoute::TrialLanes
                      : tile.columnLanes ? ScanRoute::ColumnLanes
                                         : ScanRoute::PackedTiles);
        }
    });
}

// Blocks of one member whose probe is neither packed whole nor fits the
// member lanes go on trial lanes where the tile has them, as many blocks a
// scan as the lanes hold (those of half the width for up to as many as
// they hold), one probe column too, on the path's own lanes rather than
// the scalar lanes of few columns; else on column lanes where the tile has
// them, from two probe columns on. Two members or a probe packed whole go
// on neither.
TEST(ScanPlan, OneMemberBeyondTheMemberLanesGoesOnTrialLanesOrColumnLanes) {
    ForEveryPathAndSet([](SimdPath path, WalkSet set) {
        const std::int64_t m = kProbeBlockDoubles / 2 + 3;
        for (const std::int32_t n : {1, 2, 3, 9, 64}) {
            const ScanPlan plan = PlanScan(path, set, m, n, 1);
            const ScanTile tile = BuildTileOf(plan.path, plan.build);
            SCOPED_TRACE(testing::Message() << n << " columns on " << SimdPathName(plan.path));
            // (One column on the scalar lanes fits the block whole.)
            if (plan.path != SimdPath::Scalar) {
                EXPECT_FALSE(plan.probeWhole);
            }
            if (tile.trialLanes) {
                const int lanes = ScanLanesOf(plan.path);
                EXPECT_EQ(plan.route, ScanRoute::TrialLanes);
                EXPECT_EQ(plan.blocksPerScan, lanes < kMemberLaneBlocksPerScan ? lanes : kMemberLaneBlocksPerScan);
                EXPECT_EQ(plan.halfLaneBlocks, HalfLanesOf(plan.path));
            } else {
                EXPECT_EQ(plan.route, tile.columnLanes && n >= 2 ? ScanRoute::ColumnLanes : ScanRoute::PackedTiles);
                EXPECT_EQ(plan.blocksPerScan, 1);
            }
            for (const ScanRoute route : {ScanRoute::ColumnLanes, ScanRoute::TrialLanes}) {
                EXPECT_NE(PlanScan(path, set, m, n, 2).route, route);
                EXPECT_NE(PlanScan(path, set, 300, 8, 1).route, route) << "a probe packed whole";
            }
        }
        // One column: the scalar lanes unless the path's tile has trial lanes.
        const ScanPlan wide = PlanScan(path, set, m, 2, 1);
        const bool trials = BuildTileOf(wide.path, wide.build).trialLanes;
        EXPECT_EQ(PlanScan(path, set, m, 1, 1).path, trials || ScalarColumnsOf(set) < 1 ? wide.path : SimdPath::Scalar);
    });
}

// On member lanes, as many blocks of successive trials as fill the lanes
// (at most kMemberLaneBlocksPerScan), the first ones that fit the lanes of
// half the width on those; in packed tiles, the build's packed blocks per
// scan where the probe is packed whole and the pool has at most a chunk of
// rows, one block otherwise.
TEST(ScanPlan, BlocksPerScanFillTheLanesOrShareAPackedScan) {
    ForEveryPathAndSet([](SimdPath path, WalkSet set) {
        const std::int64_t m = 300;
        const std::int32_t n = ColumnsPastTheBlock(m);
        for (std::int64_t members = 1; members <= 9; ++members) {
            const ScanPlan plan = PlanScan(path, set, m, n, members);
            SCOPED_TRACE(testing::Message() << members << " members on " << SimdPathName(plan.path));
            EXPECT_GE(plan.blocksPerScan, 1);
            if (plan.route != ScanRoute::MemberLanes) {
                EXPECT_EQ(plan.blocksPerScan, 1);
                EXPECT_EQ(plan.halfLaneBlocks, 0);
                continue;
            }
            const std::int64_t lanes = BuildTileOf(plan.path, plan.build).memberLanes;
            const std::int64_t blocks = plan.blocksPerScan;
            EXPECT_LE(blocks * members, lanes);
            EXPECT_LE(blocks, kMemberLaneBlocksPerScan);
            EXPECT_TRUE(blocks == kMemberLaneBlocksPerScan || (blocks + 1) * members > lanes) << blocks;
            const std::int64_t half = HalfLanesOf(plan.path);
            const std::int64_t onHalf = plan.halfLaneBlocks;
            EXPECT_LE(onHalf, blocks);
            EXPECT_LE(onHalf * members, half);
            EXPECT_TRUE(onHalf == blocks || (onHalf + 1) * members > half) << onHalf;
        }
        for (std::int64_t members : {1, 3, 9, 40}) {
            const std::int32_t columns = ScalarColumnsOf(set) + 8;
            for (std::int64_t rows : {kChunkRows, kChunkRows + 1}) {
                const ScanPlan plan = PlanScan(path, set, rows, columns, members);
                SCOPED_TRACE(testing::Message() << rows << " x " << columns << ", " << members << " members on "
                                                << SimdPathName(plan.path));
                ASSERT_TRUE(plan.probeWhole);
                EXPECT_EQ(plan.route, ScanRoute::PackedTiles);
                EXPECT_EQ(plan.blocksPerScan, rows <= kChunkRows ? PackedBlocksOf(plan.build) : 1);
            }
        }
    });
}

// A group packed for each scan goes kProbePanelRows rows at a time with no
// more members than a panel, else the most whole chunks of its rows that
// the block holds; rows that fit one panel, and a probe packed whole, in
// one.
TEST(ScanPlan, PanelsOfRowsOfAProbePackedForEachScan) {
    ForEveryPathAndSet([](SimdPath path, WalkSet set) {
        for (std::int64_t m : {kProbePanelRows, kProbePanelRows + 1, std::int64_t{1000}, std::int64_t{5000}}) {
            for (std::int64_t members : {kPanelMembers, kPanelMembers + 1}) {
                const std::int32_t n = ColumnsPastTheBlock(m);
                const ScanPlan plan = PlanScan(path, set, m, n, members);
                const std::int64_t lanes = ScanLanesOf(plan.path);
                ASSERT_EQ(plan.route, ScanRoute::PackedTiles);
                for (int kind = 0; kind < kGroupKinds; ++kind) {
                    const std::int64_t width = (kGroupVectors >> kind) * lanes;
                    SCOPED_TRACE(testing::Message() << "m " << m << ", " << members << " members, groups of "
                                                    << width << " on " << SimdPathName(plan.path));
                    const std::int64_t rows = plan.panelRows[kind];
                    if (members <= kPanelMembers) {
                        EXPECT_EQ(rows, m <= kProbePanelRows ? m : kProbePanelRows);
                    } else if (rows != m) {
                        EXPECT_EQ(rows % kChunkRows, 0);
                        EXPECT_LE(rows * width, kProbeBlockDoubles);
                        EXPECT_GT((rows + kChunkRows) * width, kProbeBlockDoubles);
                        EXPECT_LT(rows, m);
                    } else {
                        EXPECT_LE(m * width, kProbeBlockDoubles);
                    }
                    const ScanPlan whole = PlanScan(path, set, m, 8, members);
                    ASSERT_TRUE(whole.probeWhole);
                    EXPECT_EQ(whole.panelRows[kind], m);
                }
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Against unreadable pages: a masked or partial load past the block list,
// the pool or the probe, or a store past the scratch buffer, faults.

// The most multiply-adds of one block's scan among the boundary sizes
// (BoundaryCases) that the searches below take, each search scanning three
// blocks twice at each of 16 placements.
constexpr std::int64_t kGuardedScanWork = 20000;

// The boundary sizes of the scan (BoundaryCases) of at most kGuardedScanWork
// multiply-adds per block, and, one at a time around a small block: pools of
// 1 to 17 rows, blocks of 1 to one more than the member lanes and the widest
// tile's members (and one of a size that is not whole), probes of 1 to 17
// columns; and a probe just small enough for the probe block whole and one
// just too large, in blocks of one member, of half the member lanes (blocks
// of several trials share them) and of one more than the lanes, and in rows
// of a probe panel and one more.
std::vector<SharedScanShape> GuardedScanShapes(SimdPath path, WalkSet set) {
    const ScanTile tile = BuildTileOf(path, ScanBuildOf(path, set));
    std::vector<SharedScanShape> shapes;
    for (const BoundaryCase& c : BoundaryCases(path, set)) {
        if (std::int64_t{c.m} * c.g * c.n <= kGuardedScanWork) {
            shapes.push_back(SharedScanShape{c.m, static_cast<double>(c.g), c.n});
        }
    }
    for (std::int32_t m = 1; m <= 17; ++m) shapes.push_back(SharedScanShape{m, 3, 5});
    const std::int32_t most = (tile.memberLanes > kTileMostMembers ? tile.memberLanes : kTileMostMembers) + 1;
    for (std::int32_t g = 1; g <= most; ++g) shapes.push_back(SharedScanShape{5, static_cast<double>(g), 3});
    shapes.push_back(SharedScanShape{5, most - 1.5, 3});
    for (std::int32_t n = 1; n <= 17; ++n) shapes.push_back(SharedScanShape{5, 3, n});
    const std::int32_t rows = 37;
    const auto whole = static_cast<std::int32_t>(kProbeBlockDoubles / rows / 8 * 8);
    shapes.push_back(SharedScanShape{rows, 1, whole});
    for (const std::int32_t g : {1, tile.memberLanes / 2, tile.memberLanes + 1}) {
        if (g >= 1) shapes.push_back(SharedScanShape{rows, static_cast<double>(g), whole + 9});
    }
    const std::int32_t panel = kProbePanelRows + 1;
    shapes.push_back(SharedScanShape{panel, 1, static_cast<std::int32_t>(kProbeBlockDoubles / panel / 8 * 8 + 9)});
    return shapes;
}

// A search's arrays, each in a region of its own.
struct GuardedSearchArrays {
    GuardedDoubles blockNumbers;
    GuardedDoubles pool;
    GuardedDoubles probe;
    GuardedDoubles scratch;
};

// RunSearch on a path with the block list, the pool, the probe and the
// scratch buffer each `gap` doubles from an unreadable page at its `end`.
SearchResult GuardedSearch(Search search, const Problem& problem, Peek peek, GuardedEnd end, std::size_t gap,
                           GuardedSearchArrays& arrays, std::size_t* drawsTaken) {
    ScriptedDraws script{&problem.draws, 0, peek};
    const std::int64_t poolColumns = static_cast<std::int64_t>(problem.pool.size()) / problem.poolRows;
    const SearchInputs inputs{problem.trialLimit,
                              arrays.blockNumbers.Hold(problem.blockNumbers, end, gap),
                              arrays.pool.Hold(problem.pool, end, gap),
                              problem.poolRows,
                              arrays.probe.Hold(problem.probe, end, gap),
                              problem.probeColumns,
                              problem.targetLevel,
                              problem.blockSize,
                              DrawSource{&NextScripted, &script, peek == Peek::None ? nullptr : &PeekScripted},
                              poolColumns};
    const auto length =
        static_cast<std::size_t>(SearchScratchLength(problem.poolRows, problem.probeColumns, search.set));
    double* scratch = arrays.scratch.Fill(length, -7.5, end, gap);
    const SearchResult result = BlockMaxSearch(inputs, search.path, search.set, scratch);
    *drawsTaken = script.calls;
    return result;
}

// Searches of three trials over a pool of three blocks, the last block's
// last member the pool's last column, that draw the last block, the first
// and the middle one, with a true look ahead (blocks of several trials
// scanned at once where the set does) and with none, every array against an
// unreadable page at either end at every gap: the reference's result and
// draws, with no fault.
TEST_P(PathTest, ArraysAgainstUnreadablePages) {
    std::mt19937_64 rng(20261228);
    auto anyDouble = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    GuardedSearchArrays arrays;
    const std::string pair =
        std::string(SimdPathName(Path().path)) + ", " + WalkSetName(Path().set) + ", ";
    for (const SharedScanShape& shape : GuardedScanShapes(Path().path, Path().set)) {
        const auto members = static_cast<std::int32_t>(std::ceil(shape.blockSize));
        const std::int32_t g = TruncateToInt32(shape.blockSize);
        Problem problem{3, {3.25, 1.5, 2}, {}, shape.m, {}, shape.n, kInf, shape.blockSize, {0, 4, 8}};
        const std::int64_t columns = 2 * g + members;
        for (std::int64_t i = 0; i < columns * shape.m; ++i) problem.pool.push_back(anyDouble(-1.0, 1.0));
        for (std::int64_t i = 0; i < std::int64_t{shape.n} * shape.m; ++i) {
            problem.probe.push_back(anyDouble(-1.0, 1.0));
        }
        std::size_t referenceDraws = 0;
        const SearchResult expected = RunSearch(kReference, problem, &referenceDraws);
        for (const Peek peek : {Peek::True, Peek::None}) {
            for (const GuardedEnd end : {GuardedEnd::Last, GuardedEnd::First}) {
                for (std::size_t gap = 0; gap < kGuardGaps; ++gap) {
                    const std::string what = "m " + std::to_string(shape.m) + " G " +
                                             testing::PrintToString(shape.blockSize) + " n " + std::to_string(shape.n) +
                                             (peek == Peek::None ? ", no look ahead" : ", looking ahead") +
                                             ", every array " + GuardedPlacement(end, gap);
                    GuardedCase(pair + what);
                    SCOPED_TRACE(what);
                    std::size_t drawsTaken = 0;
                    ExpectSameResult(GuardedSearch(Path(), problem, peek, end, gap, arrays, &drawsTaken), expected);
                    EXPECT_EQ(drawsTaken, referenceDraws);
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// The probe at the end of a block of its own that starts `lead` doubles
// before it, so that its last value is the block's last (under
// AddressSanitizer a read past the probe shows).
SearchResult RunWithProbeAtTheEnd(Search search, const Problem& problem, std::size_t lead) {
    std::vector<double> placed(lead + problem.probe.size(), -7.5);
    std::copy(problem.probe.begin(), problem.probe.end(), placed.begin() + static_cast<std::ptrdiff_t>(lead));
    return RunWithProbe(search, problem, placed.data() + lead);
}

// A probe too large for the probe block whose last group of columns is
// padded (1 to lanes - 1 real columns, alone or after a group of the widest
// kind), packed for each scan: the packing reads each real column of the
// padded group and zeros for the rest, the rows kLanes at a time and the
// last rows (fewer than the lanes) one by one, a probe panel of rows at a
// time (members of one panel) or the rows the block holds (more members);
// and with few members on member lanes, the members' transposition with
// its empty lanes zeros. The column that sums to 1 only in row order is
// planted across the last rows: in the probe's last column where the probe
// is packed, in the block's last member on member lanes; the probe at the
// end of its memory, starting where the allocator put that or one double
// past it.
TEST_P(PathTest, PaddedGroupOfAProbePackedForEachScanAtTheEndOfItsMemory) {
    if (LanesOf(std::get<0>(GetParam())) == 1) GTEST_SKIP() << "no padded group on one lane";
    // Rows past what member lanes take on any path, not a whole number of
    // lanes, across probe panels; rows that member lanes take on the full
    // lanes of any path.
    const auto packedRows = static_cast<std::int32_t>(kProbeBlockDoubles / 4 + kProbePanelRows + 3);
    const auto laneRows = static_cast<std::int32_t>(kProbeBlockDoubles / 8 - 5);
    const struct {
        std::int32_t m;
        std::int32_t g;
        bool packed;
    } shapes[] = {{packedRows, 1, true},
                  {packedRows, 2, true},
                  {packedRows, static_cast<std::int32_t>(kPanelMembers) + 1, true},
                  {laneRows, 3, false}};
    int searched = 0;
    for (const auto& shape : shapes) {
        for (std::int32_t n = 1; n < 64; ++n) {
            const ScanPlan plan = PlanScan(std::get<0>(GetParam()), std::get<1>(GetParam()), shape.m, n, shape.g);
            const std::int32_t lanes = ScanLanesOf(plan.path);
            // Only a padded group after no group or one of the widest kind.
            const std::int32_t count = n % lanes;
            if (count == 0 || n / lanes % kGroupVectors != 0 || n > kGroupVectors * lanes + lanes) continue;
            // A probe that fits the block whole (one column on two lanes)
            // is packed once per call, with no group padded per scan.
            if (plan.probeWhole) continue;
            const ScanTile tile = BuildTileOf(plan.path, plan.build);
            for (const std::size_t lead : {std::size_t{0}, std::size_t{1}}) {
                SCOPED_TRACE(testing::Message() << "m " << shape.m << " G " << shape.g << " n " << n << " on "
                                                << SimdPathName(plan.path) << ", the probe " << lead
                                                << " doubles into its memory");
                const bool onLanes = !shape.packed && shape.g <= tile.memberLanes;
                // One member goes on trial lanes or column lanes where the
                // tile has them (one trial: on column lanes), read at the end
                // of the probe's memory likewise.
                const bool onTrials = shape.g == 1 && tile.trialLanes;
                const bool onColumns = shape.g == 1 && tile.columnLanes && n >= 2;
                EXPECT_EQ(plan.route, onLanes     ? ScanRoute::MemberLanes
                                      : onTrials  ? ScanRoute::TrialLanes
                                      : onColumns ? ScanRoute::ColumnLanes
                                                  : ScanRoute::PackedTiles);
                const Problem problem =
                    OrderProblem(shape.m, shape.m - 4, shape.g, n, shape.g - 1, n - 1, shape.packed);
                ExpectSameResult(RunWithProbeAtTheEnd(Path(), problem, lead), {1, 1, shape.g, 1.0, n});
                ++searched;
                if (HasFailure()) return;
            }
        }
    }
    EXPECT_GT(searched, 0);
}

}  // namespace
