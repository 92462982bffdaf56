// Loading a plug-in module the way a host does: by file name, binding every
// import at load time, then looking up `mexFunction` by name.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "standin/standin.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

struct LoadedModule {
    void* handle = nullptr;
    standin::MexEntry entry = nullptr;
};

inline LoadedModule LoadModule(const std::string& path) {
    LoadedModule module;
#if defined(_WIN32)
    HMODULE handle = LoadLibraryA(path.c_str());
    if (handle == nullptr) throw std::runtime_error("cannot load " + path);
    module.handle = reinterpret_cast<void*>(handle);
    module.entry = reinterpret_cast<standin::MexEntry>(
        reinterpret_cast<void*>(GetProcAddress(handle, "mexFunction")));
#else
    module.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.handle == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
    module.entry = reinterpret_cast<standin::MexEntry>(dlsym(module.handle, "mexFunction"));
#endif
    if (module.entry == nullptr) throw std::runtime_error(path + " exports no mexFunction");
    return module;
}

// Gives up this program's hold on the module; true when the loader agreed.
inline bool UnloadModule(const LoadedModule& module) {
#if defined(_WIN32)
    return FreeLibrary(reinterpret_cast<HMODULE>(module.handle)) != 0;
#else
    return dlclose(module.handle) == 0;
#endif
}

// Whether any loaded module holds this code address.
inline bool IsAddressInLoadedModule(const void* address) {
#if defined(_WIN32)
    HMODULE handle = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCSTR>(address), &handle) != 0;
#else
    Dl_info info{};
    return dladdr(address, &info) != 0;
#endif
}

// The module a test runs: the one that the environment variable `variable`
// names, if set, else `fallback`. The suite runs some tests once more on the
// builds whose vector-unit path is pinned.
inline std::string ModulePath(const char* variable, const char* fallback) {
    const char* chosen = std::getenv(variable);
    return chosen != nullptr && *chosen != '\0' ? chosen : fallback;
}

// A module that stays loaded for the life of the test program.
inline standin::MexEntry LoadMexEntry(const std::string& path) { return LoadModule(path).entry; }
