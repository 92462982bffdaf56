// The 64-bit Windows plug-in and the runtime's `_control87`: the arithmetic
// runs in SSE2, which has no precision field, and the runtime ends the
// process on a mask that holds one (Wine's runtime quietly drops it, so only
// the masks themselves show the fault). The test points the loaded module's
// import of `_control87` at a stand-in that records every call.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/fpu_control.h"
#include "standin/standin.h"
#include "tests/bits.h"
#include "tests/gateway_support.h"

namespace {

using standin::Array;
using standin::MakeDouble;
using standin::MakeScalar;

struct Control87Call {
    unsigned int value;
    unsigned int mask;
};

using Control87Entry = unsigned int(__cdecl*)(unsigned int, unsigned int);
Control87Entry runtimeControl87 = nullptr;
std::vector<Control87Call> recordedCalls;

unsigned int __cdecl RecordingControl87(unsigned int value, unsigned int mask) {
    recordedCalls.push_back({value, mask});
    return runtimeControl87(value, mask);
}

// Points the module's by-name import of `name` from `dll` at `replacement`
// and returns the address the slot held; nullptr when there is no such import.
void* ReplaceImport(HMODULE module, const char* dll, const char* name, void* replacement) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        if (entry->OriginalFirstThunk == 0) return nullptr;  // no name table left to read
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

TEST(VexlenRuntimeCalls, NoPrecisionMaskReachesControl87) {
    const LoadedModule module = LoadModule(VEXLEN_MODULE);
    const auto handle = reinterpret_cast<HMODULE>(module.handle);
    runtimeControl87 = reinterpret_cast<Control87Entry>(
        ReplaceImport(handle, "msvcrt.dll", "_control87", reinterpret_cast<void*>(&RecordingControl87)));
    ASSERT_NE(runtimeControl87, nullptr) << "the plug-in imports no _control87 from msvcrt.dll by name";

    const Array row = MakeDouble({1, 2}, {3.0, 4.0});
    const Array matrix = MakeDouble({40, 30}, std::vector<double>(1200, 2.0));
    const Array empty = MakeDouble({0, 3}, {});
    const Array two = MakeScalar(2.0);
    const Array three = MakeScalar(3.0);
    struct Case {
        const char* what;
        std::vector<const mxArray*> inputs;
        bool sums;  // a summing kernel runs: the layer reads the control word
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"norm of a row", {row.get()}, true, {5.0}},
        {"norms along the rows", {matrix.get(), two.get()}, true, std::vector<double>(40, std::sqrt(120.0))},
        {"magnitudes beyond the dimensions", {row.get(), three.get()}, false, {3.0, 4.0}},
        {"empty input", {empty.get()}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recordedCalls.clear();
        const standin::Outcome outcome = standin::Invoke(module.entry, 1, c.inputs);
        ASSERT_FALSE(outcome.raised) << outcome.message;
        ExpectClean(outcome);
        ASSERT_EQ(outcome.outputs.size(), 1u);
        EXPECT_EQ(BitsOf(standin::ValuesOf(outcome.outputs[0].get())), BitsOf(c.expected));
        EXPECT_EQ(recordedCalls.empty(), !c.sums) << recordedCalls.size() << " calls of _control87";
        for (const Control87Call& call : recordedCalls) {
            EXPECT_EQ(call.mask & fpu::kPrecisionMask, 0u) << "_control87(" << call.value << ", " << call.mask << ")";
        }
    }

    ReplaceImport(handle, "msvcrt.dll", "_control87", reinterpret_cast<void*>(runtimeControl87));
    EXPECT_TRUE(UnloadModule(module));
}

}  // namespace
