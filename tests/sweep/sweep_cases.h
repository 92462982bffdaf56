// A fixed sweep of plug-in calls whose outputs every host must reproduce bit
// for bit: Vexlen on shapes that reach every norm kernel and the magnitude
// path, with and without special values, and Tornquil with a seed factor
// of 0. The inputs are built from integer arithmetic alone, so every
// platform builds the same bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

enum class Function : std::uint32_t { Vexlen = 0, Tornquil = 1 };

struct Argument {
    std::vector<std::int64_t> extents;
    std::vector<double> values;  // column-major, one per element
};

struct Case {
    std::string name;  // unique; letters, digits, '_' and '-' only
    Function function;
    int outputs;
    std::vector<Argument> arguments;
};

std::vector<Case> Cases();

// The sweep's own files, little-endian throughout.
//
// Inputs (for hosts that cannot build the cases themselves):
//   u32 case count, then per case: u32 name length, the name's bytes,
//   u32 function, u32 outputs, u32 argument count, then per argument:
//   u32 dimension count, u64 extents, u64 bits of each value.
// Outputs, one file "<name>.out" per case: per output, u64 dimension count,
//   u64 extents, u64 bits of each value. Vexlen's NaN outputs are written as
//   0x7FF8000000000000, as their bit patterns are left open.
constexpr std::uint64_t kCanonicalNaNBits = 0x7FF8000000000000ull;

}  // namespace sweep
