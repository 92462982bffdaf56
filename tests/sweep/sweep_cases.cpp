#include "tests/sweep/sweep_cases.h"

#include <cmath>
#include <utility>

#include "tests/bits.h"

namespace sweep {
namespace {

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Values of both signs with exponents from 2^-30 to 2^30 and full mantissas.
double Ordinary(std::uint64_t h) {
    const std::uint64_t sign = (h >> 63) << 63;
    const std::uint64_t exponent = 1023 - 30 + (h >> 52) % 61;
    return FromBits(sign | (exponent << 52) | (h & 0xFFFFFFFFFFFFFull));
}

// Values whose squares overflow, underflow or are not finite, signed zeros
// and NaNs of several bit patterns, signalling ones among them.
constexpr std::uint64_t kSpecialBits[] = {
    0x0000000000000000ull,  // +0
    0x8000000000000000ull,  // -0
    0x7FF0000000000000ull,  // +Inf
    0xFFF0000000000000ull,  // -Inf
    0x7FF8000000000000ull,  // quiet NaN
    0xFFF8000000000000ull,  // quiet NaN, sign set
    0x7FF4000000000001ull,  // signalling NaN
    0x7FF80000DEADBEEFull,  // quiet NaN with a payload
    0x7FEFFFFFFFFFFFFFull,  // largest finite
    0x5FE0000000000000ull,  // 2^511: square 2^1022, sums overflow
    0x5FF0000000000000ull,  // 2^512: square overflows
    0x2000000000000000ull,  // 2^-511: square near the normal limit
    0x1FF0000000000000ull,  // 2^-512: square subnormal
    0x0010000000000000ull,  // smallest normal
    0x0000000000000001ull,  // smallest subnormal
    0x800FFFFFFFFFFFFFull,  // largest subnormal, negative
    0x3FF8000000000000ull,  // 1.5
    0xC004000000000000ull,  // -2.5
};

// `count` values for the case with this seed; with `specials`, about one in
// four is a special value.
std::vector<double> Values(std::size_t count, std::uint64_t seed, bool specials) {
    std::vector<double> values(count);
    constexpr std::size_t kSpecials = sizeof kSpecialBits / sizeof kSpecialBits[0];
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t h = Mix(seed * 0x100000001B3ull + i);
        const std::uint64_t pick = Mix(h);
        values[i] = specials && pick % 4 == 0 ? FromBits(kSpecialBits[(pick >> 8) % kSpecials]) : Ordinary(h);
    }
    return values;
}

// Small whole numbers from -3 to 3: many equal dot products.
std::vector<double> SmallWholeNumbers(std::size_t count, std::uint64_t seed) {
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = static_cast<double>(static_cast<int>(Mix(seed * 0x100000001B3ull + i) % 7) - 3);
    }
    return values;
}

std::size_t CountOf(const std::vector<std::int64_t>& extents) {
    std::size_t count = 1;
    for (std::int64_t extent : extents) count *= static_cast<std::size_t>(extent);
    return count;
}

std::string ShapeName(const std::vector<std::int64_t>& extents) {
    std::string name;
    for (std::int64_t extent : extents) name += (name.empty() ? "" : "x") + std::to_string(extent);
    return name;
}

Argument Scalar(double value) { return {{1, 1}, {value}}; }

struct VexlenShape {
    std::vector<std::int64_t> extents;
    int dim;  // 0: no Dim argument; -1: an empty Dim
};

void AddVexlen(std::vector<Case>& cases, const VexlenShape& shape, bool specials) {
    const std::uint64_t seed = cases.size() + 1;
    Case c{"vexlen_" + ShapeName(shape.extents), Function::Vexlen, 1, {}};
    c.name += shape.dim == 0 ? "" : shape.dim < 0 ? "_dim-empty" : "_dim" + std::to_string(shape.dim);
    if (specials) c.name += "_special";
    c.arguments.push_back({shape.extents, Values(CountOf(shape.extents), seed, specials)});
    if (shape.dim < 0) c.arguments.push_back({{0, 0}, {}});
    if (shape.dim > 0) c.arguments.push_back(Scalar(shape.dim));
    cases.push_back(std::move(c));
}

struct TornquilCall {
    const char* name;
    std::int64_t rows, poolColumns, probeColumns;
    double trialLimit;
    std::int64_t listLength;
    double targetLevel;
    double blockSize;
    bool wholeNumbers;
    bool specials;
    double seedFactor;
};

void AddTornquil(std::vector<Case>& cases, const TornquilCall& call) {
    const std::uint64_t seed = cases.size() + 1;
    // Block numbers whose scans stay inside the pool: with g the truncated
    // block size and ceil(size) members, block D ends at column
    // (D-1)*g + ceil(size).
    const auto g = static_cast<std::int64_t>(call.blockSize);
    const auto members = static_cast<std::int64_t>(std::ceil(call.blockSize));
    const std::int64_t blocks = g > 0 ? (call.poolColumns - members) / g + 1 : 1;
    std::vector<double> list(static_cast<std::size_t>(call.listLength));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::uint64_t pick = Mix(seed * 31 + i) % static_cast<std::uint64_t>(blocks);
        list[i] = static_cast<double>(1 + static_cast<std::int64_t>(pick));
    }
    const auto poolCount = static_cast<std::size_t>(call.rows * call.poolColumns);
    const auto probeCount = static_cast<std::size_t>(call.rows * call.probeColumns);
    Case c{std::string("tornquil_") + call.name, Function::Tornquil, 5, {}};
    c.arguments.push_back(Scalar(call.trialLimit));
    c.arguments.push_back({{1, call.listLength}, list});
    c.arguments.push_back({{call.rows, call.poolColumns},
                           call.wholeNumbers ? SmallWholeNumbers(poolCount, seed * 2)
                                             : Values(poolCount, seed * 2, call.specials)});
    c.arguments.push_back({{call.rows, call.probeColumns},
                           call.wholeNumbers ? SmallWholeNumbers(probeCount, seed * 2 + 1)
                                             : Values(probeCount, seed * 2 + 1, false)});
    c.arguments.push_back(Scalar(call.targetLevel));
    c.arguments.push_back(Scalar(call.blockSize));
    c.arguments.push_back(Scalar(call.seedFactor));
    cases.push_back(std::move(c));
}

}  // namespace

std::vector<Case> Cases() {
    const VexlenShape shapes[] = {
        // Stride 1: runs of every remainder mod 4, triples, a row vector.
        {{1, 1}, 0}, {{2, 1}, 0}, {{5, 1}, 0}, {{17, 1}, 0}, {{1000, 1}, 0}, {{1, 7}, 0},
        {{4, 6}, 1}, {{7, 5, 3}, 0}, {{3, 1}, 0}, {{3, 40}, 0}, {{3, 5, 2}, 1},
        // rows x 3 along the second dimension.
        {{1, 3}, 2}, {{2, 3}, 2}, {{4, 3}, 2}, {{5, 3}, 2}, {{7, 3}, 2}, {{33, 3}, 2},
        // Strided: short runs, and 3-D arrays whose runs are 3 long.
        {{5, 4}, 2}, {{2, 6}, 2}, {{8, 7}, 2}, {{9, 2}, 2}, {{17, 5}, 2}, {{4, 5, 6}, 3},
        {{4, 5, 6}, 2}, {{3, 3, 3}, 3}, {{6, 3, 2}, 2},
        // Runs of 8 to 13: few outputs (slice sweep), many (strided).
        {{5, 8}, 2}, {{2, 13}, 2}, {{9, 10}, 2}, {{3, 4, 11}, 3}, {{10000, 8}, 2}, {{100, 100, 9}, 3},
        // Runs of 14 or more: fewer than 75000 outputs, then 75000.
        {{2, 14}, 2}, {{8, 20}, 2}, {{9, 30}, 2}, {{100, 50}, 2}, {{1000, 16}, 2},
        {{3, 5, 40}, 3}, {{4, 3, 20, 2}, 3}, {{75000, 14}, 2},
        // The magnitude path, empty arrays and an empty Dim.
        {{3, 4}, 3}, {{2, 1, 3}, 2}, {{5, 6}, 7}, {{0, 3}, 0}, {{3, 0}, 1}, {{0, 0}, 0},
        {{4, 5}, -1},
    };
    std::vector<Case> cases;
    for (const VexlenShape& shape : shapes) AddVexlen(cases, shape, false);
    const VexlenShape specialShapes[] = {
        {{16, 8}, 1}, {{13, 1}, 0}, {{3, 20}, 1}, {{9, 3}, 2}, {{6, 5}, 2}, {{7, 12}, 2},
        {{5, 30}, 2}, {{10000, 9}, 2}, {{4, 4}, 3}, {{3, 3, 4}, 3},
    };
    for (const VexlenShape& shape : specialShapes) AddVexlen(cases, shape, true);

    const double inf = HUGE_VAL;
    const double nan = std::nan("");
    const TornquilCall calls[] = {
        {"unreachable", 8, 64, 4, 50, 60, inf, 4, false, false, 0},
        {"first_trial", 8, 64, 4, 50, 60, -inf, 4, false, false, 0},
        {"ties", 5, 40, 6, 30, 45, 8, 5, true, false, 0},
        {"ties_unreachable", 5, 40, 6, 30, 30, 1e9, 5, true, false, 0},
        {"fractional", 6, 30, 3, 7.9, 12, 1e300, 2.5, false, false, 0},
        {"limit_zero", 4, 8, 2, 0, 1, 0, 2, false, false, 0},
        {"limit_negative", 4, 8, 2, -2.5, 1, 0, 2, false, false, 0},
        {"limit_below_one", 4, 8, 2, 0.99, 1, 0, 2, false, false, 0},
        {"target_nan", 4, 16, 2, 12, 12, nan, 2, false, false, 0},
        {"block_zero", 4, 16, 2, 5, 5, inf, 0, false, false, 0},
        {"no_rows", 0, 12, 3, 9, 9, 0.5, 3, false, false, 0},
        {"no_probe_columns", 4, 12, 0, 9, 9, 0, 3, false, false, 0},
        {"special_pool", 6, 48, 3, 40, 40, inf, 6, false, true, 0},
        {"large", 64, 512, 8, 200, 250, inf, 16, false, false, 0},
        {"tiny_seed_factor", 8, 64, 4, 50, 60, inf, 4, false, false, 1e-12},
    };
    for (const TornquilCall& call : calls) AddTornquil(cases, call);
    return cases;
}

}  // namespace sweep
