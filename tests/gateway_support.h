// For the gateway tests: loading a plug-in module the way a host does, and
// what every call through the stand-in host must leave behind.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "standin/standin.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// The module stays loaded for the life of the test program.
inline standin::MexEntry LoadMexEntry(const std::string& path) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) throw std::runtime_error("cannot load " + path);
    auto entry = reinterpret_cast<standin::MexEntry>(
        reinterpret_cast<void*>(GetProcAddress(module, "mexFunction")));
#else
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
    auto entry = reinterpret_cast<standin::MexEntry>(dlsym(module, "mexFunction"));
#endif
    if (entry == nullptr) throw std::runtime_error(path + " exports no mexFunction");
    return entry;
}

// Nothing leaked, nothing written past the output slots.
inline void ExpectClean(const standin::Outcome& outcome) {
    EXPECT_EQ(outcome.leakedBlocks, 0u);
    EXPECT_EQ(outcome.leakedArrays, 0u);
    EXPECT_TRUE(outcome.slotGuardsIntact);
}
