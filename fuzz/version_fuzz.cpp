// Fuzzes the version-resource reader: the input is a file (PE, ELF or anything), read through the
// platform calls and queried for the fixed info, the translation and a string.
#include <sys/mman.h>
#include <unistd.h>
#include <winver.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One in-memory file for the whole run, reached by path like any other file.
int MemoryFile() {
    static int fd = memfd_create("version_fuzz", MFD_CLOEXEC);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = MemoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    DWORD handle = 0;
    DWORD need = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (need == 0) return 0;
    std::vector<uint8_t> buffer(need);
    if (!GetFileVersionInfoA(path.c_str(), handle, need, buffer.data())) return 0;

    void* value = nullptr;
    UINT len = 0;
    if (VerQueryValueA(buffer.data(), "\\", &value, &len)) {
        auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        if (len != sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE) __builtin_trap();
    }
    char subBlock[64] = "\\StringFileInfo\\040904B0\\CompanyName";
    if (VerQueryValueA(buffer.data(), "\\VarFileInfo\\Translation", &value, &len) && len >= 4) {
        auto* t = static_cast<const uint8_t*>(value);
        std::snprintf(subBlock, sizeof subBlock, "\\StringFileInfo\\%04X%04X\\CompanyName", t[0] | t[1] << 8,
                      t[2] | t[3] << 8);
    }
    if (VerQueryValueA(buffer.data(), subBlock, &value, &len)) {
        // The text must be NUL-terminated inside the buffer.
        auto* text = static_cast<const char*>(value);
        if (text < reinterpret_cast<const char*>(buffer.data()) ||
            text >= reinterpret_cast<const char*>(buffer.data() + buffer.size()))
            __builtin_trap();
        size_t room = reinterpret_cast<const char*>(buffer.data() + buffer.size()) - text;
        if (!std::memchr(text, 0, room)) __builtin_trap();
    }
    return 0;
}
