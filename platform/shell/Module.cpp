// Module handles and file names: a handle is a table number for the base of a loaded file.
#include "shell/Module.h"

#include <windows.h>

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct LoadedModule {
    const void* base;
    std::string path;
};

std::mutex gModulesMutex;
std::vector<LoadedModule> gModules;  // handle N is gModules[N - 1]

std::string ProgramPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

// The file's full path; the program's own entry in the loader's list has an empty name.
std::string PathOfLinkMap(const link_map* map) {
    if (!map || !map->l_name || !*map->l_name) return ProgramPath();
    char resolved[PATH_MAX];
    if (realpath(map->l_name, resolved)) return resolved;
    return map->l_name;
}

}  // namespace

namespace platform {

HMODULE ModuleOfAddress(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
        !info.dli_fbase)
        return nullptr;
    std::lock_guard lock(gModulesMutex);
    for (size_t i = 0; i < gModules.size(); ++i)
        if (gModules[i].base == info.dli_fbase) return reinterpret_cast<HMODULE>(i + 1);
    gModules.push_back({info.dli_fbase, PathOfLinkMap(map)});
    return reinterpret_cast<HMODULE>(gModules.size());
}

}  // namespace platform

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    if (!hModule) {
        path = ProgramPath();
    } else {
        // Handles are recognised by their low 32 bits.
        const size_t number = uint32_t(reinterpret_cast<uintptr_t>(hModule));
        std::lock_guard lock(gModulesMutex);
        if (number >= 1 && number <= gModules.size()) path = gModules[number - 1].path;
    }
    if (path.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (nSize == 0 || !lpFilename) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    return DWORD(path.size());
}
