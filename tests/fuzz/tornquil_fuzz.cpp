// Tornquil through the stand-in host. The fuzzer's bytes make a call that
// keeps the caller's guarantees (a pool, a probe with as many rows, a block
// list whose blocks lie within the pool, a trial limit that 32 bits hold),
// then break some of them: a wrong class, complex or sparse data, an empty
// scalar, made-up extents of 2^31 and more, a probe of other rows, short
// lists, blocks outside the pool, too few inputs or too many outputs. A call
// with a broken guarantee must be refused with the identifier of the first
// test it fails, with no output set; a call that keeps them must return
// what the plain one-pair-at-a-time search gives with the same draws, bit
// for bit. The seed factors used all seed 0 whatever the clock reads, so the
// draws are those of std::mt19937 seeded with 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "simd/settings.h"
#include "tornquil/scan_plan.h"
#include "standin/standin.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/module_loader.h"
#include "tests/search_reference.h"
#include "tornquil/seeding.h"

namespace {

using fuzz::Bytes;
using fuzz::Check;
using standin::ClassKind;

standin::MexEntry tornquil = nullptr;

constexpr std::int64_t kInt32Max = 2147483647;
// Above this many elements the stand-in host gives an array no storage.
constexpr std::int64_t kMaxStored = std::int64_t{1} << 27;

struct Argument {
    ClassKind kind = ClassKind::Double;
    bool complex = false;
    bool sparse = false;
    std::vector<std::int64_t> extents;
    std::vector<double> values;  // the data, when the array has storage

    std::int64_t Count() const {
        double product = 1.0;
        for (std::int64_t e : extents) product *= static_cast<double>(e);
        return product > 0x1p62 ? std::int64_t{1} << 62 : static_cast<std::int64_t>(product);
    }
    std::int64_t Rows() const { return extents[0]; }
    // The product of the extents past the first (2^62 for any larger one).
    std::int64_t Columns() const {
        double columns = 1.0;
        for (std::size_t i = 1; i < extents.size(); ++i) columns *= static_cast<double>(extents[i]);
        return columns > 0x1p62 ? std::int64_t{1} << 62 : static_cast<std::int64_t>(columns);
    }
};

Argument Full(std::vector<std::int64_t> extents, std::vector<double> values) {
    Argument argument;
    argument.extents = std::move(extents);
    argument.values = std::move(values);
    return argument;
}

std::vector<double> Values(Bytes& in, std::int64_t count) {
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& value : values) value = fuzz::Value(in);
    return values;
}

// 32-bit truncation toward zero; NaN and what 32 bits cannot hold give
// -2^31.
std::int64_t Truncate32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return -2147483648LL;
    return static_cast<std::int64_t>(value);
}

// Extents at and beyond the 32-bit limit, for rows or columns.
constexpr std::int64_t kMadeUpExtents[] = {
    std::int64_t{1} << 31, (std::int64_t{1} << 31) + 5, std::int64_t{1} << 32, (std::int64_t{1} << 32) + 3,
    2147483647,            std::int64_t{3} << 31,       0,                     1,
};

const ClassKind kOtherClasses[] = {
    ClassKind::Single,  ClassKind::Int8,  ClassKind::UInt8, ClassKind::Int32,
    ClassKind::UInt64,  ClassKind::Int64, ClassKind::Int16, ClassKind::UInt16,
    ClassKind::Logical, ClassKind::Char,  ClassKind::Cell,  ClassKind::Struct,
};

// Past the largest constants that shape the scan in any set of walk
// settings (row chunks and probe panels of 128 rows, member panels of 32,
// groups of up to 32 columns, member-lane tiles of 16 columns, a block of
// 65536 doubles): sizes drawn below these reach past one and two multiples
// of each, and a probe of bigProbeRows or more rows and more than
// block / rows columns does not fit the block whole.
struct WideSizes {
    std::size_t rows, members, columns;
    std::int64_t bigProbeRows, block;
};
WideSizes MakeWideSizes() {
    std::int64_t rows = std::max(kChunkRows, kProbePanelRows);
    const std::int64_t members = kPanelMembers;
    std::int64_t columns = 8 * kGroupVectors;
    const std::int64_t block = kProbeBlockDoubles;
    for (const WalkSet set : kWalkSets) {
        rows = std::max<std::int64_t>(rows, ShortRowsOf(set));
        for (const SimdPath path : kSimdPaths) {
            columns = std::max<std::int64_t>(columns, BuildTileOf(path, ScanBuildOf(path, set)).memberColumns);
        }
    }
    return WideSizes{static_cast<std::size_t>(2 * rows + 3), static_cast<std::size_t>(2 * members + 2),
                     static_cast<std::size_t>(2 * columns + 3), rows, block};
}
const WideSizes kWideSizes = MakeWideSizes();

const double kBlockSizes[] = {1, 2, 3, 4, 2.5, 1.9999, 0.5, 0, -1, NAN, INFINITY, 1.5, 5, 2147483648.0, 0.999, 6};
const double kTrialLimits[] = {1, 2, 3, 4, 5, 8, 13, 0, -3.7, 0.5, 2.9, 1.5, 6, 7,
                               NAN, INFINITY, -INFINITY, 3e9, -3e9, 2147483648.0, -2147483648.5,
                               -2147483649.0, 2147483647.5, -0.0};
// Each seeds 0 with any present-day clock: the product is NaN, zero, below
// 1 in magnitude or beyond 2^63.
const double kSeedFactors[] = {0, -0.0, NAN, INFINITY, -INFINITY, 1e300, -1e300, 1e-12, 1e-300, 0};

struct Call {
    int nlhs = 5;
    std::vector<Argument> arguments;  // as many as the call passes
};

Call Decode(Bytes& in) {
    Call call;
    const std::uint8_t counts = in.Byte();
    const int nrhsChoices[] = {7, 7, 7, 7, 7, 7, 8, 6, 0, 1, 7, 7, 9, 7, 7, 5};
    const int nlhsChoices[] = {5, 5, 1, 0, 2, 3, 4, 6, 5, 5, 5, 5, 5, 4, 5, 7};
    const int nrhs = nrhsChoices[counts & 15];
    call.nlhs = nlhsChoices[counts >> 4];

    // Mostly small sizes; else past twice the scan's largest chunk of rows
    // (and probe panel), panel of members or group of probe columns, or a
    // probe larger than the search's block (see kWideSizes): the mode is the
    // row byte's higher bits, so a row byte below 8 keeps the small sizes.
    const std::uint8_t rowsByte = in.Byte();
    const int sizeMode = rowsByte / 8 % 8;
    std::int64_t m = rowsByte % 8;
    std::int64_t columns = static_cast<std::int64_t>(in.Pick(16));
    std::int64_t probeColumns = static_cast<std::int64_t>(in.Pick(5));
    double blockSize = kBlockSizes[in.Pick(16)];
    // A count below `limit`, from two bytes when one cannot reach it.
    const auto below = [&in](std::size_t limit) {
        const std::size_t bytes = limit > 256 ? in.Byte() | std::size_t{in.Byte()} << 8 : in.Byte();
        return static_cast<std::int64_t>(bytes % limit);
    };
    switch (sizeMode) {
        case 1: m = below(kWideSizes.rows); break;
        case 2:
            blockSize = 1 + static_cast<double>(below(kWideSizes.members));
            columns = 2 * static_cast<std::int64_t>(blockSize) + below(3);
            break;
        case 3: probeColumns = below(kWideSizes.columns); break;
        case 4:
            m = kWideSizes.bigProbeRows + below(kWideSizes.rows);
            probeColumns = kWideSizes.block / m + 1 + below(kWideSizes.columns);
            break;
        default: break;
    }
    const std::uint8_t limitByte = in.Byte();
    const double trialLimit = limitByte < 240
                                  ? kTrialLimits[limitByte % (sizeof kTrialLimits / sizeof kTrialLimits[0])]
                                  : fuzz::Value(in);

    // A list of blocks that lie within the pool, mostly: a few entries may
    // be anything, and the list may be a little short or long.
    const std::int64_t n = Truncate32(trialLimit);
    const std::int64_t wanted = n >= 1 && n <= 64 ? n : static_cast<std::int64_t>(in.Pick(4));
    const std::uint8_t lengthByte = in.Byte();
    const std::int64_t length = lengthByte % 8 == 0 && wanted > 0 ? wanted - 1 : wanted + lengthByte % 3;
    const auto g = static_cast<std::int64_t>(blockSize >= 1 && blockSize < 128 ? blockSize : 0);
    const auto members =
        static_cast<std::int64_t>(blockSize > 0 && blockSize < 128 ? std::ceil(blockSize) : 0);
    const std::int64_t blocks = g >= 1 ? (columns >= members ? (columns - members) / g + 1 : 0) : 9;
    std::vector<double> list(static_cast<std::size_t>(length));
    for (double& entry : list) {
        const std::uint8_t selector = in.Byte();
        if (selector < 224 && blocks > 0) {
            entry = static_cast<double>(1 + selector % blocks) + (selector % 5 == 0 ? 0.9 : 0.0);
        } else {
            entry = fuzz::Value(in);
        }
    }

    call.arguments.push_back(Full({1, 1}, {trialLimit}));
    call.arguments.push_back(Full({1, length}, list));
    call.arguments.push_back(Full({m, columns}, Values(in, m * columns)));
    call.arguments.push_back(Full({m, probeColumns}, Values(in, m * probeColumns)));
    call.arguments.push_back(Full({1, 1}, {fuzz::Value(in)}));
    call.arguments.push_back(Full({1, 1}, {blockSize}));
    call.arguments.push_back(Full({1, 1}, {kSeedFactors[in.Pick(10)]}));

    // Faults, and harmless changes.
    const std::size_t changes = in.Pick(4);
    for (std::size_t c = 0; c < changes; ++c) {
        const std::size_t what = in.Pick(10);
        Argument& a = call.arguments[in.Pick(7)];
        switch (what) {
            case 0:
                a.kind = kOtherClasses[in.Pick(12)];
                break;
            case 1:
                a.complex = true;
                break;
            case 2:
                a.sparse = true;
                break;
            case 3: {
                const std::size_t scalars[] = {0, 4, 5, 6};
                Argument& scalar = call.arguments[scalars[in.Pick(4)]];
                scalar.extents = {in.Pick(2) == 0 ? 0 : 1, 0};
                scalar.values.clear();
                break;
            }
            case 4:
            case 5: {
                Argument& matrix = call.arguments[what == 4 ? 2 : 3];
                matrix.extents = {kMadeUpExtents[in.Pick(8)], kMadeUpExtents[in.Pick(8)]};
                if (in.Pick(2) == 0) matrix.extents[in.Pick(2)] = 0;
                if (in.Pick(3) == 0) matrix.extents.push_back(kMadeUpExtents[in.Pick(8)]);
                fuzz::KeepCountWithinHost(matrix.extents);
                // A host counts columns in a machine word as well.
                if (matrix.extents.size() == 3 && matrix.Columns() >= std::int64_t{1} << 62)
                    matrix.extents.pop_back();
                matrix.values = matrix.Count() <= 4096 ? Values(in, matrix.Count()) : std::vector<double>{};
                break;
            }
            case 6: {
                Argument& probe = call.arguments[3];
                if (probe.Rows() > 64) break;
                const std::int64_t rows = probe.Rows() + 1 + static_cast<std::int64_t>(in.Pick(2));
                probe.extents = {rows, probeColumns};
                probe.values = Values(in, rows * probeColumns);
                break;
            }
            case 7: {
                // More elements in a scalar: only the first counts.
                Argument& scalar = call.arguments[in.Pick(2) == 0 ? 0 : 4 + in.Pick(3)];
                if (scalar.values.empty()) break;
                scalar.extents = {1, 3};
                scalar.values.push_back(fuzz::Value(in));
                scalar.values.push_back(fuzz::Value(in));
                break;
            }
            case 8: {
                // The pool as a 3-D array of the same columns.
                Argument& pool = call.arguments[2];
                if (pool.extents.size() == 2 && pool.extents[1] % 2 == 0) {
                    pool.extents = {pool.extents[0], 2, pool.extents[1] / 2};
                }
                break;
            }
            default: {
                // An entry of the list anywhere at all.
                Argument& blockList = call.arguments[1];
                if (!blockList.values.empty()) {
                    blockList.values[in.Pick(blockList.values.size())] = fuzz::Value(in);
                }
                break;
            }
        }
    }
    while (static_cast<int>(call.arguments.size()) > nrhs) call.arguments.pop_back();
    while (static_cast<int>(call.arguments.size()) < nrhs) {
        Argument extra;
        extra.kind = in.Pick(2) == 0 ? ClassKind::Char : ClassKind::Double;
        extra.extents = {1, 2};
        extra.values = {65, 66};
        call.arguments.push_back(extra);
    }
    return call;
}

struct Expected {
    std::string identifier;  // empty: outputs
    std::string message;
    std::vector<double> values;
    bool unrunnable = false;  // a call this host cannot run
};

Expected Refused(const std::string& reason, int position, const std::string& text) {
    Expected expected;
    expected.identifier = "Arbusk:Tornquil:" + reason + std::to_string(position);
    expected.message = "*** Tornquil[mex]: " + text;
    return expected;
}

Expected Predict(const Call& call) {
    const std::vector<Argument>& a = call.arguments;
    if (a.size() < 7)
        return Expected{"Arbusk:Tornquil:BadNInput", "*** Tornquil[mex]: 7 inputs required.", {}, false};
    if (call.nlhs > 5) {
        return Expected{
            "Arbusk:Tornquil:BadNOutput", "*** Tornquil[mex]: At most 5 outputs allowed.", {}, false};
    }
    for (int k = 0; k < 7; ++k) {
        const Argument& x = a[static_cast<std::size_t>(k)];
        if (x.kind != ClassKind::Double || x.complex || x.sparse) {
            return Refused("BadTypeInput", k + 1,
                           "Input " + std::to_string(k + 1) + " must be a full real double array.");
        }
    }
    for (int k : {0, 4, 5, 6}) {
        if (a[static_cast<std::size_t>(k)].Count() == 0) {
            return Refused("BadSizeInput", k + 1, "Input " + std::to_string(k + 1) + " must not be empty.");
        }
    }
    const Argument& pool = a[2];
    const Argument& probe = a[3];
    if (pool.Rows() > kInt32Max || pool.Columns() > kInt32Max) {
        return Refused("BadSizeInput", 3,
                       "Input 3 (pool matrix) must have fewer than 2^31 rows and fewer than 2^31 columns.");
    }
    if (probe.Rows() > kInt32Max || probe.Columns() > kInt32Max) {
        return Refused("BadSizeInput", 4,
                       "Input 4 (probe matrix) must have fewer than 2^31 rows and fewer than 2^31 columns.");
    }
    const double trialLimit = a[0].values[0];
    if (std::isnan(trialLimit) || std::trunc(trialLimit) < -2147483648.0 ||
        std::trunc(trialLimit) > 2147483647.0) {
        return Refused(
            "BadValueInput", 1,
            "Input 1 (trial limit) must be a number whose truncation lies between -2^31 and 2^31-1.");
    }
    const auto n = static_cast<std::int64_t>(std::trunc(trialLimit));
    if (n >= 1 && a[1].Count() < n) {
        return Refused("BadSizeInput", 2,
                       "Input 2 (block list) must hold at least as many entries as the trial limit.");
    }
    if (probe.Rows() != pool.Rows()) {
        return Refused("BadSizeInput", 4,
                       "Input 4 (probe matrix) must have as many rows as input 3 (pool matrix).");
    }
    const double blockSize = a[5].values[0];
    if (n >= 1 && probe.Columns() >= 1 && blockSize > 0) {
        // The members of block D are the pool columns (D-1)*g + j for
        // j = 0, 1, ... while j < blockSize: ceil(blockSize) of them.
        const std::int64_t g = Truncate32(blockSize);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t first = (Truncate32(a[1].values[static_cast<std::size_t>(i)]) - 1) * g;
            const double last = static_cast<double>(first) + std::ceil(blockSize) - 1.0;
            if (first < 0 || !(last < static_cast<double>(pool.Columns()))) {
                return Refused("BadValueInput", 2,
                               "Entry " + std::to_string(i + 1) +
                                   " of input 2 (block list) names a block outside input 3 (pool matrix).");
            }
        }
    }

    // Calls that keep every guarantee but that this host cannot run: arrays
    // of up to 2^31 - 1 elements, which the stand-in host gives no storage,
    // and empty matrices of up to 2^31 - 1 columns, whose search is correct
    // but too long.
    const double work = static_cast<double>(n) * static_cast<double>(probe.Columns()) *
                        std::max(1.0, std::ceil(blockSize)) * std::max(1.0, static_cast<double>(pool.Rows()));
    bool storageless = false;
    for (const Argument& x : a) storageless = storageless || x.Count() > kMaxStored;
    if (storageless || (n >= 1 && work > 0x1p22)) return Expected{"", "", {}, true};

    std::mt19937 engine(0);
    SearchInputs inputs{};
    inputs.trialLimit = trialLimit;
    inputs.blockNumbers = a[1].values.data();
    inputs.pool = pool.values.data();
    inputs.poolRows = static_cast<std::int32_t>(pool.Rows());
    inputs.probe = probe.values.data();
    inputs.probeColumns = static_cast<std::int32_t>(probe.Columns());
    inputs.targetLevel = a[4].values[0];
    inputs.blockSize = blockSize;
    inputs.generator = DrawSource{DrawFromStandardEngine, &engine, nullptr};
    const SearchResult r = ReferenceBlockMaxSearch(inputs);
    const double all[] = {static_cast<double>(r.trials), static_cast<double>(r.blockNumber),
                          static_cast<double>(r.member), r.bestValue, static_cast<double>(r.probeColumn)};
    Expected expected;
    expected.values.assign(all, all + (call.nlhs < 1 ? 1 : call.nlhs));
    return expected;
}

std::string Describe(const Call& call) {
    std::string text = "nlhs " + std::to_string(call.nlhs) + ", inputs:";
    for (const Argument& a : call.arguments) {
        text += " [class " + std::to_string(static_cast<int>(a.kind)) + (a.complex ? " complex" : "") +
                (a.sparse ? " sparse" : "") + " extents";
        for (std::int64_t e : a.extents) text += " " + std::to_string(e);
        if (a.values.size() == 1) text += " value " + fuzz::Hex(a.values[0]);
        text += "]";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tornquil = LoadMexEntry(TORNQUIL_MODULE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const Call call = Decode(in);
    const Expected expected = Predict(call);

    // Only a call that gets as far as the search reads the pool and the
    // probe, the only arrays that may be too large for the stand-in host to
    // store: every refused call runs.
    if (expected.unrunnable) return 0;

    std::vector<standin::Array> owned;
    std::vector<const mxArray*> inputs;
    for (const Argument& a : call.arguments) {
        const bool stored =
            a.Count() <= kMaxStored && a.kind != ClassKind::Cell && a.kind != ClassKind::Struct;
        std::vector<double> values;
        if (stored) {
            values = a.values;
            values.resize(static_cast<std::size_t>(a.Count()));
            if (a.kind != ClassKind::Double) {
                // Other classes hold small whole numbers, which all of them can.
                for (double& v : values)
                    v = std::isfinite(v) ? std::fmod(std::fabs(std::trunc(v)), 100.0) : 1.0;
            }
        }
        owned.push_back(standin::MakeArray(a.kind, a.extents, values, a.complex, a.sparse));
        inputs.push_back(owned.back().get());
    }
    const auto what = [&] { return Describe(call); };
    const standin::Outcome outcome = standin::Invoke(tornquil, call.nlhs, inputs);

    Check(outcome.leakedBlocks == 0 && outcome.leakedArrays == 0,
          [&] { return std::string("host memory leaked: " + what()); });
    Check(outcome.slotGuardsIntact, [&] { return std::string("written past the output slots: " + what()); });
    if (!expected.identifier.empty()) {
        Check(outcome.raised,
              [&] { return std::string("no error, expected " + expected.identifier + ": " + what()); });
        Check(outcome.identifier == expected.identifier, [&] {
            return std::string("raised " + outcome.identifier + ", expected " + expected.identifier + ": " +
                               what());
        });
        Check(outcome.message == expected.message,
              [&] { return std::string("message \"" + outcome.message + "\": " + what()); });
        Check(outcome.slotsSet == 0, [&] { return std::string("an output set on an error: " + what()); });
        for (const standin::HostCall& host : outcome.calls) {
            Check(host.text.rfind("mxCreate", 0) != 0,
                  [&] { return std::string("created an output before raising: " + what()); });
        }
        return 0;
    }
    Check(!outcome.raised, [&] {
        return std::string("raised " + outcome.identifier + " (" + outcome.message + "): " + what());
    });
    Check(outcome.slotsSet == expected.values.size() && outcome.outputs.size() == expected.values.size(),
          [&] { return std::string("output count: " + what()); });
    for (std::size_t k = 0; k < expected.values.size(); ++k) {
        const mxArray* y = outcome.outputs[k].get();
        Check(y != nullptr && standin::ClassOf(y) == ClassKind::Double && !standin::IsComplex(y) &&
                  standin::ExtentsOf(y) == std::vector<std::int64_t>{1, 1},
              [&] {
                  return std::string("output " + std::to_string(k + 1) + " not a 1x1 real double: " + what());
              });
        const double value = standin::ValuesOf(y)[0];
        Check(BitsOf(value) == BitsOf(expected.values[k]), [&] {
            return std::string("output " + std::to_string(k + 1) + " is " + fuzz::Hex(value) + ", expected " +
                               fuzz::Hex(expected.values[k]) + ": " + what());
        });
    }
    return 0;
}
