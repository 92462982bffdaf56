// Vexlen through the stand-in host, on argument lists made from the fuzzer's
// bytes: 0 to 3 inputs and 0 to 2 outputs; every class, complex and sparse;
// 0 to 5 dimensions with extents 0 to 9 and made-up extents up to 2^40;
// NaNs of both signs with payloads, zeros of both signs, infinities and
// subnormals. Each call must either raise the documented error for its
// first fault, with no output set and nothing allocated, or return the
// output that the plain reference walk gives, in its shape, bit for bit.
// Nothing may leak or be written past the output slots, and the x87
// precision control must read afterwards as it was set before.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/fpu_control.h"
#include "standin/standin.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/module_loader.h"
#include "tests/norm_reference.h"

namespace {

using fuzz::Bytes;
using fuzz::Check;
using standin::ClassKind;

standin::MexEntry entry = nullptr;

// Elements at most that an argument gets data for; a larger made-up shape
// keeps its extents but gets a leading extent of 0, as the stand-in host
// cannot hold arrays that the plug-in would walk.
constexpr std::uint64_t kElementBudget = std::uint64_t{1} << 17;
constexpr std::uint64_t kInt32Max = 2147483647u;

// Extents beyond what the fuzzer's small extents reach: at and around the
// 32-bit limit, the shapes that pick the strided kernels, one far beyond, and
// extents past the walks' largest constants (two multiples of 16 runs side
// by side, of 64-slot blocks, of 64 pairs in parts; slabs around 32768
// values).
constexpr std::int64_t kMadeUpExtents[] = {
    2147483647, std::int64_t{1} << 31, (std::int64_t{1} << 31) + 5, std::int64_t{1} << 32,
    (std::int64_t{1} << 32) + 1, std::int64_t{3} << 31, std::int64_t{1} << 40, 65536,
    32768, 10000, 9999, 75000, 13, 14, 100, 1,
    17, 33, 63, 64, 65, 127, 129, 257, 520, 1001, 32767, 32769, 16385, 4097, 31, 15,
};
constexpr std::uint8_t kFirstMadeUp = 256 - sizeof kMadeUpExtents / sizeof kMadeUpExtents[0];

const ClassKind kClasses[] = {
    ClassKind::Double,  ClassKind::Double, ClassKind::Double, ClassKind::Single,
    ClassKind::Int8,    ClassKind::UInt8,  ClassKind::Int16,  ClassKind::UInt16,
    ClassKind::Int32,   ClassKind::UInt32, ClassKind::Int64,  ClassKind::UInt64,
    ClassKind::Logical, ClassKind::Char,   ClassKind::Cell,   ClassKind::Struct,
};

bool IsNumeric(ClassKind kind) {
    return kind != ClassKind::Logical && kind != ClassKind::Char && kind != ClassKind::Cell &&
           kind != ClassKind::Struct;
}

bool IsUnsigned(ClassKind kind) {
    return kind == ClassKind::UInt8 || kind == ClassKind::UInt16 || kind == ClassKind::UInt32 ||
           kind == ClassKind::UInt64 || kind == ClassKind::Logical || kind == ClassKind::Char;
}

struct Argument {
    ClassKind kind;
    bool complex;
    bool sparse;
    std::vector<double> values;  // as the host holds them, converted to double
    standin::Array array;
};

// The element count; 2^63 for any count at or beyond it.
std::uint64_t Product(const std::vector<std::int64_t>& extents) {
    constexpr std::uint64_t kHuge = std::uint64_t{1} << 63;
    for (std::int64_t extent : extents) {
        if (extent == 0) return 0;
    }
    std::uint64_t count = 1;
    for (std::int64_t extent : extents) {
        const auto e = static_cast<std::uint64_t>(extent);
        if (count > kHuge / e) return kHuge;
        count *= e;
    }
    return count < kHuge ? count : kHuge;
}

Argument DecodeArgument(Bytes& in) {
    const std::uint8_t classByte = in.Byte();
    Argument argument{kClasses[classByte & 15], false, false, {}, nullptr};
    const int flags = classByte >> 4;
    argument.complex = flags == 1 || flags == 3;
    argument.sparse = flags == 2 || flags == 3;

    std::vector<std::int64_t> extents(in.Pick(6));
    for (std::int64_t& extent : extents) {
        const std::uint8_t e = in.Byte();
        extent = e < kFirstMadeUp ? e % 10 : kMadeUpExtents[e - kFirstMadeUp];
    }
    fuzz::KeepCountWithinHost(extents);
    if (!extents.empty()) {
        const std::uint64_t count = Product(extents);
        if (count > kElementBudget && count <= kInt32Max) extents[0] = 0;
    }

    const std::uint64_t count = Product(extents);
    const bool holdsData = argument.kind != ClassKind::Cell && argument.kind != ClassKind::Struct;
    if (holdsData && count <= kElementBudget && !extents.empty()) {
        argument.values.resize(count);
        for (double& value : argument.values) {
            if (argument.kind == ClassKind::Double) {
                value = fuzz::Value(in);
            } else if (argument.kind == ClassKind::Single) {
                // Values that a float holds exactly, the special ones too.
                const double v = fuzz::Value(in);
                value = std::isnan(v) || std::isinf(v) || std::fabs(v) < 1e30
                            ? static_cast<double>(static_cast<float>(v))
                            : 0.0;
            } else {
                const double v = fuzz::SmallWhole(in);
                value = IsUnsigned(argument.kind) ? std::fabs(v) : v;
            }
        }
    }
    argument.array =
        standin::MakeArray(argument.kind, extents, argument.values, argument.complex, argument.sparse);
    return argument;
}

struct Expected {
    const char* identifier = nullptr;  // null: an output
    const char* message = nullptr;
    std::vector<std::int64_t> extents;
    std::vector<double> values;
    std::vector<bool> nanOpen;  // a NaN whose bits are left open (NaNs of several patterns)
};

Expected Refused(const char* identifier, const char* message) {
    Expected expected;
    expected.identifier = identifier;
    expected.message = message;
    return expected;
}

constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 51;

// What the call must do, from the arguments alone, in the documented order
// of the tests.
Expected Predict(int nlhs, const std::vector<Argument>& arguments) {
    const std::size_t nrhs = arguments.size();
    if (nrhs < 1 || nrhs > 2)
        return Refused("Arbusk:Vexlen:BadNInput", "*** Vexlen[mex]: 1 or 2 inputs required.");
    if (nlhs > 1) return Refused("Arbusk:Vexlen:BadNOutput", "*** Vexlen[mex]: 1 output allowed.");
    const Argument& x = arguments[0];
    if (x.kind != ClassKind::Double || x.complex) {
        return Refused("Arbusk:Vexlen:BadTypeInput1", "*** Vexlen[mex]: Input must be real double.");
    }
    if (x.sparse)
        return Refused("Arbusk:Vexlen:BadTypeInput1", "*** Vexlen[mex]: Input must be full, not sparse.");
    const std::vector<std::int64_t> extents = standin::ExtentsOf(x.array.get());
    bool tooLarge = Product(extents) > kInt32Max;
    for (std::int64_t extent : extents) tooLarge = tooLarge || extent > static_cast<std::int64_t>(kInt32Max);
    if (tooLarge) {
        return Refused("Arbusk:Vexlen:BadSizeInput1",
                       "*** Vexlen[mex]: Input must have fewer than 2^31 elements in all and fewer than "
                       "2^31 along each dimension.");
    }
    const std::size_t ndims = extents.size();
    const auto n = static_cast<std::int64_t>(Product(extents));

    std::int64_t dim = -1;  // 0-based; -1 for the default rule
    bool magnitudes = false;
    if (nrhs == 2) {
        const Argument& d = arguments[1];
        if (!IsNumeric(d.kind)) {
            return Refused("Arbusk:Vexlen:BadTypeInput2", "*** Vexlen[mex]: 2nd input must be scalar index.");
        }
        const std::uint64_t count = Product(standin::ExtentsOf(d.array.get()));
        if (count >= 2) {
            return Refused("Arbusk:Vexlen:BadSizeInput2", "*** Vexlen[mex]: 2nd input must be scalar index.");
        }
        if (count == 1) {
            const double v = d.values[0];
            if (!(v >= 1.0) || (std::isfinite(v) && v != std::floor(v))) {
                return Refused("Arbusk:Vexlen:BadValueInput2",
                               "*** Vexlen[mex]: Dimension must be a positive integer scalar.");
            }
            if (v > static_cast<double>(ndims)) {
                magnitudes = true;
            } else {
                dim = static_cast<std::int64_t>(v) - 1;
            }
        }
    }

    Expected expected;
    if (magnitudes) {
        expected.extents = extents;
        expected.values.resize(x.values.size());
        ReferenceMagnitudes(x.values.data(), static_cast<std::int32_t>(n), expected.values.data());
        expected.nanOpen.assign(x.values.size(), false);
        return expected;
    }
    if (n == 0) {
        expected.extents = {0, 0};
        return expected;
    }
    if (dim < 0) {
        dim = 0;
        while (dim < static_cast<std::int64_t>(ndims) && extents[static_cast<std::size_t>(dim)] == 1) ++dim;
        if (dim == static_cast<std::int64_t>(ndims)) dim = 0;
    }
    std::int64_t stride = 1;
    for (std::int64_t i = 0; i < dim; ++i) stride *= extents[static_cast<std::size_t>(i)];
    const std::int64_t len = extents[static_cast<std::size_t>(dim)];
    expected.extents = extents;
    expected.extents[static_cast<std::size_t>(dim)] = 1;
    while (expected.extents.size() > 2 && expected.extents.back() == 1) expected.extents.pop_back();
    if (len == 1) {
        expected.values.resize(x.values.size());
        ReferenceMagnitudes(x.values.data(), static_cast<std::int32_t>(n), expected.values.data());
        expected.nanOpen.assign(x.values.size(), false);
        return expected;
    }
    // One vector at a time; a NaN result's bits are fixed only when the
    // vector's NaNs are all of one pattern once quiet.
    for (std::int64_t start = 0; start < n; start += stride * len) {
        for (std::int64_t s = 0; s < stride; ++s) {
            const double* first = x.values.data() + start + s;
            expected.values.push_back(ReferenceNorm(first, stride, len));
            std::uint64_t pattern = 0;
            bool several = false;
            for (std::int64_t k = 0; k < len; ++k) {
                const double v = first[k * stride];
                if (!std::isnan(v)) continue;
                const std::uint64_t quiet = BitsOf(v) | kQuietBit;
                several = several || (pattern != 0 && pattern != quiet);
                pattern = quiet;
            }
            expected.nanOpen.push_back(several);
        }
    }
    return expected;
}

std::string Describe(int nlhs, const std::vector<Argument>& arguments) {
    std::string text = "nlhs " + std::to_string(nlhs) + ", inputs:";
    for (const Argument& a : arguments) {
        text += " [class " + std::to_string(static_cast<int>(a.kind)) + (a.complex ? " complex" : "") +
                (a.sparse ? " sparse" : "") + " extents";
        for (std::int64_t e : standin::ExtentsOf(a.array.get())) text += " " + std::to_string(e);
        text += "]";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    entry = LoadMexEntry(VEXLEN_MODULE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const std::uint8_t counts = in.Byte();
    const int nrhsChoices[] = {1, 2, 1, 2, 1, 2, 0, 3};
    const int nlhsChoices[] = {1, 0, 1, 1, 0, 1, 2, 1};
    const int nrhs = nrhsChoices[counts & 7];
    const int nlhs = nlhsChoices[(counts >> 3) & 7];
    const unsigned int precisions[] = {fpu::kPrecision64, fpu::kPrecision53, fpu::kPrecision24};
    const unsigned int precision = precisions[(counts >> 6) % 3];

    std::vector<Argument> arguments;
    std::vector<const mxArray*> inputs;
    for (int k = 0; k < nrhs; ++k) {
        arguments.push_back(DecodeArgument(in));
        inputs.push_back(arguments.back().array.get());
    }
    const Expected expected = Predict(nlhs, arguments);
    const auto what = [&] { return Describe(nlhs, arguments); };

    const unsigned int before = fpu::Control87(0, 0) & fpu::kPrecisionMask;
    const unsigned int set = fpu::Control87(precision, fpu::kPrecisionMask) & fpu::kPrecisionMask;
    const standin::Outcome outcome = standin::Invoke(entry, nlhs, inputs);
    const unsigned int after = fpu::Control87(0, 0) & fpu::kPrecisionMask;
    fpu::Control87(before, fpu::kPrecisionMask);

    Check(after == set, [&] { return std::string("precision control changed: " + what()); });
    Check(outcome.leakedBlocks == 0 && outcome.leakedArrays == 0,
          [&] { return std::string("host memory leaked: " + what()); });
    Check(outcome.slotGuardsIntact, [&] { return std::string("written past the output slots: " + what()); });
    if (expected.identifier != nullptr) {
        Check(outcome.raised, [&] {
            return std::string(std::string("no error, expected ") + expected.identifier + ": " + what());
        });
        Check(outcome.identifier == expected.identifier, [&] {
            return std::string("raised " + outcome.identifier + ", expected " + expected.identifier + ": " +
                               what());
        });
        Check(outcome.message == expected.message,
              [&] { return std::string("message \"" + outcome.message + "\": " + what()); });
        Check(outcome.slotsSet == 0, [&] { return std::string("an output set on an error: " + what()); });
        for (const standin::HostCall& call : outcome.calls) {
            Check(call.text.rfind("mxMalloc", 0) != 0 && call.text.rfind("mxCreate", 0) != 0,
                  [&] { return std::string("allocated before raising: " + what()); });
        }
        return 0;
    }
    Check(!outcome.raised, [&] {
        return std::string("raised " + outcome.identifier + " (" + outcome.message + "): " + what());
    });
    Check(outcome.slotsSet == 1 && outcome.outputs.size() == 1 && outcome.outputs[0] != nullptr,
          [&] { return std::string("not exactly one output: " + what()); });
    const mxArray* y = outcome.outputs[0].get();
    Check(standin::ClassOf(y) == ClassKind::Double && !standin::IsComplex(y),
          [&] { return std::string("output not real double: " + what()); });
    Check(standin::ExtentsOf(y) == expected.extents, [&] { return std::string("output shape: " + what()); });
    const std::vector<double> values = standin::ValuesOf(y);
    Check(values.size() == expected.values.size(), [&] { return std::string("output count: " + what()); });
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool same = BitsOf(values[i]) == BitsOf(expected.values[i]) ||
                          (expected.nanOpen[i] && std::isnan(values[i]) && std::isnan(expected.values[i]));
        Check(same, [&] {
            return std::string("output " + std::to_string(i) + " is " + fuzz::Hex(values[i]) + ", expected " +
                               fuzz::Hex(expected.values[i]) + ": " + what());
        });
    }
    return 0;
}
