// The stand-in host: our own array library (`libmx`) and services library
// (`libmex`) for running the plug-ins in tests, as a real host would.
//
// - Host arrays carry a class, the complex and sparse flags, N-D extents and
//   data. New arrays are filled with a sentinel pattern, so an element the
//   plug-in never writes shows.
// - Every host call is recorded, in order, as readable text.
// - Every `mxMalloc` block and every array is tracked; what a call leaves
//   behind is counted and then released, as a host does at the end of a call.
// - `mexErrMsgIdAndTxt` never returns: it unwinds to `Invoke` as an exception
//   of a type private to the stand-in, so destructors on the way run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/mex_api.h"

namespace standin {

enum class ClassKind {
    Double, Single, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64,
    Logical, Char, Cell, Struct
};

struct ArrayDeleter {
    void operator()(mxArray* array) const;
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// The bit pattern new arrays are filled with (a quiet NaN with a payload no
// arithmetic produces).
constexpr std::uint64_t kSentinelBits = 0x7FF8DEADBEEF0001ull;

// A new array. Trailing extents of 1 past the second are dropped and at
// least two extents are kept, as hosts do. `values` (converted to the
// class's element type) fill the data from the start; the rest is zero.
// An array of more than 2^27 elements gets no storage: its data pointer is
// null, for testing that such arrays are refused before they are read.
Array MakeArray(ClassKind kind, std::vector<std::int64_t> extents,
                const std::vector<double>& values = {}, bool complex = false,
                bool sparse = false);
// A full real double array holding `values` (their count must match).
Array MakeDouble(std::vector<std::int64_t> extents, const std::vector<double>& values);
Array MakeScalar(double value);

// The name under which the array appears in the call record.
void SetLabel(const mxArray* array, const std::string& label);

ClassKind ClassOf(const mxArray* array);
bool IsComplex(const mxArray* array);
std::vector<std::int64_t> ExtentsOf(const mxArray* array);
// The data of a double array, element by element.
std::vector<double> ValuesOf(const mxArray* array);

struct HostCall {
    std::string text;        // e.g. "mxGetPr(X)", "mxMalloc(8)"
    bool outputsUntouched;   // every array created so far still holds only the sentinel
};

using MexEntry = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

struct Outcome {
    bool raised = false;
    std::string identifier;
    std::string message;
    std::vector<Array> outputs;        // the output slots, max(nlhs, 1) of them
    std::vector<HostCall> calls;       // every host call of this call, in order
    std::size_t leakedBlocks = 0;      // mxMalloc blocks not returned
    std::size_t leakedArrays = 0;      // arrays created and not stored in a slot
    std::size_t slotsSet = 0;          // output slots that hold an array
    bool slotGuardsIntact = true;      // nothing written past the output slots
};

// Calls the entry point as a host does: with max(nlhs, 1) output slots,
// all null, and the inputs as given.
Outcome Invoke(MexEntry entry, int nlhs, const std::vector<const mxArray*>& inputs);

// Recording and tracking; used by `Invoke`.
void BeginCall();
std::vector<HostCall> EndCall(std::size_t& leakedBlocks,
                              const std::vector<const mxArray*>& kept,
                              std::size_t& leakedArrays);
void Record(const std::string& text);
std::string LabelOf(const mxArray* array);

}  // namespace standin
