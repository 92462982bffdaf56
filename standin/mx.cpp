// The stand-in array library (`libmx`).
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "standin/standin.h"

// NewArray fills this in and keeps the parts in step: at least two extents, one extents32 entry
// for each extent, and count as their product. Empty data does not mean that count is 0, because
// an array above kMaxStored has a count but no storage.
struct mxArray_tag {
    standin::ClassKind kind;
    bool complex;
    bool sparse;
    std::vector<std::int64_t> extents;
    std::vector<int> extents32;  // as the 32-bit interface gives them
    std::size_t count;
    std::vector<unsigned char> data;  // count elements of the class's size, or none
    // Names the array in the call record: "input" from MakeArray, "new1", "new2" and so on from
    // Created, until SetLabel replaces it.
    std::string label;
};

namespace standin {
namespace {

struct Tracker {
    bool inCall = false;
    std::vector<HostCall> calls;
    std::map<void*, std::size_t> blocks;   // mxMalloc blocks of the current call
    std::set<const mxArray*> created;      // arrays created in the current call
    int createdCount = 0;
};

// One tracker serves the whole process, so calls cannot nest: an inner BeginCall would wipe the
// outer call's record and forget its blocks.
Tracker& State() {
    static Tracker tracker;
    return tracker;
}

// These widths must match the types that Store and Load use, since MakeArray puts element i at i
// times this size.
std::size_t ElementSize(ClassKind kind) {
    switch (kind) {
        case ClassKind::Double: case ClassKind::Int64: case ClassKind::UInt64: return 8;
        case ClassKind::Single: case ClassKind::Int32: case ClassKind::UInt32: return 4;
        case ClassKind::Int16: case ClassKind::UInt16: case ClassKind::Char: return 2;
        case ClassKind::Int8: case ClassKind::UInt8: case ClassKind::Logical: return 1;
        case ClassKind::Cell: case ClassKind::Struct: return sizeof(void*);
    }
    return 8;
}

// For an integer T the cast drops the fraction, so 2.7 is stored as 2. The value must fit T, as an
// out-of-range cast is undefined.
template <typename T>
void Put(unsigned char* where, double value) {
    const T converted = static_cast<T>(value);
    std::memcpy(where, &converted, sizeof converted);
}

// A 64-bit integer past 2^53 may be rounded: 2^53 + 1 reads back as 2^53.
template <typename T>
double Get(const unsigned char* where) {
    T value;
    std::memcpy(&value, where, sizeof value);
    return static_cast<double>(value);
}

void Store(ClassKind kind, unsigned char* where, double value) {
    switch (kind) {
        case ClassKind::Double: Put<double>(where, value); break;
        case ClassKind::Single: Put<float>(where, value); break;
        case ClassKind::Int8: Put<std::int8_t>(where, value); break;
        case ClassKind::UInt8: case ClassKind::Logical: Put<std::uint8_t>(where, value); break;
        case ClassKind::Int16: Put<std::int16_t>(where, value); break;
        case ClassKind::UInt16: case ClassKind::Char: Put<std::uint16_t>(where, value); break;
        case ClassKind::Int32: Put<std::int32_t>(where, value); break;
        case ClassKind::UInt32: Put<std::uint32_t>(where, value); break;
        case ClassKind::Int64: Put<std::int64_t>(where, value); break;
        case ClassKind::UInt64: Put<std::uint64_t>(where, value); break;
        // These elements keep the zero bytes that NewArray gave them.
        case ClassKind::Cell: case ClassKind::Struct: break;
    }
}

double Load(ClassKind kind, const unsigned char* where) {
    switch (kind) {
        case ClassKind::Double: return Get<double>(where);
        case ClassKind::Single: return Get<float>(where);
        case ClassKind::Int8: return Get<std::int8_t>(where);
        case ClassKind::UInt8: case ClassKind::Logical: return Get<std::uint8_t>(where);
        case ClassKind::Int16: return Get<std::int16_t>(where);
        case ClassKind::UInt16: case ClassKind::Char: return Get<std::uint16_t>(where);
        case ClassKind::Int32: return Get<std::int32_t>(where);
        case ClassKind::UInt32: return Get<std::uint32_t>(where);
        case ClassKind::Int64: return Get<std::int64_t>(where);
        case ClassKind::UInt64: return Get<std::uint64_t>(where);
        case ClassKind::Cell: case ClassKind::Struct: return 0.0;
    }
    return 0.0;
}

// Limits elements, not bytes: exactly 2^27 doubles still get their 1 GiB.
constexpr std::size_t kMaxStored = std::size_t{1} << 27;

// Returns a raw pointer that the caller must take over. An empty extent list becomes 0 by 1, {5}
// becomes 5 by 1, and {2, 3, 1, 1} becomes 2 by 3.
mxArray* NewArray(ClassKind kind, std::vector<std::int64_t> extents, bool complex, bool sparse) {
    while (extents.size() > 2 && extents.back() == 1) extents.pop_back();
    while (extents.size() < 2) extents.push_back(extents.empty() ? 0 : 1);
    auto* array = new mxArray_tag{kind, complex, sparse, extents, {}, 1, {}, {}};
    // An extent of 0 anywhere makes the array empty, whatever the others.
    bool overflow = false;
    bool empty = false;
    for (std::int64_t extent : extents) {
        if (extent < 0) {
            // Nothing owns the array yet, so it must be deleted by hand before the throw.
            delete array;
            throw std::logic_error("stand-in host: negative extent");
        }
        const auto e = static_cast<std::size_t>(extent);
        empty = empty || e == 0;
        // Dividing finds an overflow before the product wraps. With a 64-bit size_t and {2^40,
        // 2^40, 0}, the second step finds 2^40 above 2^24 - 1 and sets the flag, but the 0 clears
        // it after the loop: the array is just empty.
        if (e != 0 && array->count > std::numeric_limits<std::size_t>::max() / e) overflow = true;
        if (e != 0) array->count *= e;
        // An extent that an int cannot hold, such as 2^31, shows as -1 here, while extents keeps
        // the true value.
        array->extents32.push_back(extent > std::numeric_limits<int>::max() ? -1
                                                                            : static_cast<int>(extent));
    }
    if (empty) {
        array->count = 0;
        overflow = false;
    }
    if (overflow) {
        delete array;
        throw std::logic_error("stand-in host: element count overflows");
    }
    if (array->count <= kMaxStored) array->data.resize(array->count * ElementSize(kind));
    return array;
}

// Compares bits, since the sentinel is a NaN and does not equal itself as a double. Arrays of
// other classes, and those without data, count as untouched.
bool AllSentinel(const mxArray* array) {
    if (array->kind != ClassKind::Double) return true;
    for (std::size_t i = 0; i < array->data.size(); i += 8) {
        std::uint64_t bits;
        std::memcpy(&bits, array->data.data() + i, 8);
        if (bits != kSentinelBits) return false;
    }
    return true;
}

std::string Join(const int* values, int count) {
    std::ostringstream out;
    out << '[';
    for (int i = 0; i < count; ++i) out << (i ? "," : "") << values[i];
    out << ']';
    return out.str();
}

// Registers a fresh array with the current call, so that EndCall releases it unless it is kept.
// The fill replaces the zeros from NewArray.
mxArray* Created(mxArray* array) {
    const std::uint64_t sentinel = kSentinelBits;
    for (std::size_t i = 0; i + 8 <= array->data.size(); i += 8) {
        std::memcpy(array->data.data() + i, &sentinel, 8);
    }
    Tracker& state = State();
    array->label = "new" + std::to_string(++state.createdCount);
    state.created.insert(array);
    return array;
}

}  // namespace

void ArrayDeleter::operator()(mxArray* array) const {
    // An array freed during a call must leave the set, or EndCall would delete it again. Erasing
    // one that is not in the set does nothing.
    State().created.erase(array);
    delete array;
}

Array MakeArray(ClassKind kind, std::vector<std::int64_t> extents, const std::vector<double>& values,
                bool complex, bool sparse) {
    Array array(NewArray(kind, std::move(extents), complex, sparse));
    const std::size_t size = ElementSize(kind);
    // The second test catches values meant for an array above kMaxStored, whose count is large
    // enough but which has nowhere to put them.
    if (values.size() > array->count || (!values.empty() && array->data.empty())) {
        throw std::logic_error("stand-in host: more values than elements");
    }
    for (std::size_t i = 0; i < values.size(); ++i) Store(kind, array->data.data() + i * size, values[i]);
    array->label = "input";
    return array;
}

Array MakeDouble(std::vector<std::int64_t> extents, const std::vector<double>& values) {
    Array array = MakeArray(ClassKind::Double, std::move(extents), values);
    // MakeArray has already refused too many values, so this catches too few: {2, 3} needs six.
    if (values.size() != array->count) throw std::logic_error("stand-in host: value count mismatch");
    return array;
}

Array MakeScalar(double value) { return MakeDouble({1, 1}, {value}); }

void SetLabel(const mxArray* array, const std::string& label) {
    const_cast<mxArray*>(array)->label = label;
}

ClassKind ClassOf(const mxArray* array) { return array->kind; }
bool IsComplex(const mxArray* array) { return array->complex; }
std::vector<std::int64_t> ExtentsOf(const mxArray* array) { return array->extents; }

// Copies raw bytes, so the sentinel and NaN payloads survive. The class is not checked: four
// singles would come out as two unrelated doubles.
std::vector<double> ValuesOf(const mxArray* array) {
    std::vector<double> values(array->data.size() / 8);
    if (!values.empty()) std::memcpy(values.data(), array->data.data(), values.size() * 8);
    return values;
}

std::string LabelOf(const mxArray* array) { return array ? array->label : std::string("null"); }

// Forgets what the tracker held but frees nothing, so the previous call must have gone through
// EndCall. Resetting the counter makes labels start at new1 again.
void BeginCall() {
    Tracker& state = State();
    state.inCall = true;
    state.calls.clear();
    state.blocks.clear();
    state.created.clear();
    state.createdCount = 0;
}

// A kept array stays alive and is the caller's to free; nulls in kept match nothing. With new1 and
// new2 created and only new1 kept, leakedArrays is 1.
std::vector<HostCall> EndCall(std::size_t& leakedBlocks, const std::vector<const mxArray*>& kept,
                              std::size_t& leakedArrays) {
    Tracker& state = State();
    leakedBlocks = state.blocks.size();
    for (auto& block : state.blocks) std::free(block.first);
    state.blocks.clear();
    leakedArrays = 0;
    for (const mxArray* array : state.created) {
        bool stored = false;
        for (const mxArray* k : kept) stored = stored || k == array;
        if (!stored) {
            ++leakedArrays;
            // A plain delete, because ArrayDeleter would erase from the set this loop is walking.
            delete array;
        }
    }
    state.created.clear();
    state.inCall = false;
    return std::move(state.calls);
}

// Looks at the arrays as they are before the recorded call takes effect, so the creating functions
// record first and their new array is not part of the check. Each record rereads the data of the
// created arrays until one fails, so its cost grows with their size.
void Record(const std::string& text) {
    Tracker& state = State();
    bool untouched = true;
    for (const mxArray* array : state.created) untouched = untouched && AllSentinel(array);
    state.calls.push_back({text, untouched});
}

}  // namespace standin

using standin::ClassKind;
using standin::LabelOf;
using standin::Record;

extern "C" {

bool mxIsDouble(const mxArray* array) {
    Record("mxIsDouble(" + LabelOf(array) + ")");
    return array->kind == ClassKind::Double;
}

bool mxIsComplex(const mxArray* array) {
    Record("mxIsComplex(" + LabelOf(array) + ")");
    return array->complex;
}

bool mxIsNumeric(const mxArray* array) {
    Record("mxIsNumeric(" + LabelOf(array) + ")");
    switch (array->kind) {
        case ClassKind::Logical: case ClassKind::Char: case ClassKind::Cell: case ClassKind::Struct:
            return false;
        default:
            return true;
    }
}

bool mxIsSparse(const mxArray* array) {
    Record("mxIsSparse(" + LabelOf(array) + ")");
    return array->sparse;
}

// Null covers both an empty array and one above kMaxStored. The class is not checked. The pointer
// stays valid while the array lives, because data is not resized after NewArray.
double* mxGetPr(const mxArray* array) {
    Record("mxGetPr(" + LabelOf(array) + ")");
    if (array->data.empty()) return nullptr;
    return reinterpret_cast<double*>(const_cast<unsigned char*>(array->data.data()));
}

double mxGetScalar(const mxArray* array) {
    Record("mxGetScalar(" + LabelOf(array) + ")");
    if (array->count == 0 || array->data.empty()) return 0.0;
    return standin::Load(array->kind, array->data.data());
}

// Holds without storage too: a 2^14 by 2^14 array reports 2^28 while mxGetPr returns null.
std::size_t mxGetNumberOfElements(const mxArray* array) {
    Record("mxGetNumberOfElements(" + LabelOf(array) + ")");
    return array->count;
}

std::size_t mxGetM(const mxArray* array) {
    Record("mxGetM(" + LabelOf(array) + ")");
    return static_cast<std::size_t>(array->extents[0]);
}

// Folds the later dimensions into columns, so 2 by 3 by 4 gives 12 and mxGetM times mxGetN matches
// the element count.
std::size_t mxGetN(const mxArray* array) {
    Record("mxGetN(" + LabelOf(array) + ")");
    std::size_t columns = 1;
    for (std::size_t i = 1; i < array->extents.size(); ++i) {
        columns *= static_cast<std::size_t>(array->extents[i]);
    }
    return columns;
}

int mxGetNumberOfDimensions_700(const mxArray* array) {
    Record("mxGetNumberOfDimensions_700(" + LabelOf(array) + ")");
    return static_cast<int>(array->extents.size());
}

// The array owns this list, whose length mxGetNumberOfDimensions_700 gives: two entries for 2 by 3
// by 1.
const int* mxGetDimensions_700(const mxArray* array) {
    Record("mxGetDimensions_700(" + LabelOf(array) + ")");
    return array->extents32.data();
}

mxArray* mxCreateNumericArray_700(int ndims, const int* extents, mxClassID classId,
                                  mxComplexity complexity) {
    Record("mxCreateNumericArray_700(" + std::to_string(ndims) + "," + standin::Join(extents, ndims) +
           "," + std::to_string(classId) + "," + std::to_string(complexity) + ")");
    if (classId != mxDOUBLE_CLASS || complexity != mxREAL) {
        // Not the HostError that Invoke turns into an outcome, so this leaves Invoke as an
        // exception and cannot pass for an error the plug-in raised.
        throw std::logic_error("stand-in host: only real double arrays are created");
    }
    return standin::Created(standin::NewArray(ClassKind::Double,
                                              std::vector<std::int64_t>(extents, extents + ndims),
                                              false, false));
}

mxArray* mxCreateDoubleMatrix_700(int rows, int columns, mxComplexity complexity) {
    Record("mxCreateDoubleMatrix_700(" + std::to_string(rows) + "," + std::to_string(columns) + "," +
           std::to_string(complexity) + ")");
    if (complexity != mxREAL) throw std::logic_error("stand-in host: only real arrays are created");
    return standin::Created(standin::NewArray(ClassKind::Double, {rows, columns}, false, false));
}

void* mxMalloc(std::size_t bytes) {
    Record("mxMalloc(" + std::to_string(bytes) + ")");
    // malloc(0) may return null, which would look like a failure; asking for one byte gives a real
    // block to track.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    standin::State().blocks.emplace(block, bytes);
    return block;
}

void mxFree(void* block) {
    Record("mxFree");
    if (block == nullptr) return;
    auto& blocks = standin::State().blocks;
    auto found = blocks.find(block);
    // A second free of the same block also ends here, unless its address has been handed out
    // again, since the first removed the entry.
    if (found == blocks.end()) throw std::logic_error("stand-in host: mxFree of a block not from mxMalloc");
    // Without this, EndCall would count the block as leaked and free it again.
    blocks.erase(found);
    std::free(block);
}

}  // extern "C"
