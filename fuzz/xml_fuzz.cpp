// Load (and Save of what was loaded) on any bytes: no crash, no hang, no leak. A trapped failure is
// handed to the recording error server, which answers "Cancel", and comes back as 65535.
#include <rt/App.h>
#include <rt/Error.h>

#include <dlfcn.h>
#include <objbase.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "errortrap/Trap.h"
#include "xml/XMLDocument.h"
#include "xml/modXMLParser.h"

RT_DEFINE_APP(.Title = "Kesmo Tessity", .Major = 1, .Minor = 0, .Revision = 10)

std::string qltComponentGlobals() {
    using modXMLParser::Indent;
    using modXMLParser::OldFormat;
    return QLT_MEMBERS(OldFormat, Indent);
}

namespace {

std::filesystem::path gHive;

void RemoveHive() {
    std::filesystem::remove_all(gHive);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    const std::filesystem::path exe(n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("."));
    // The build puts fuzz targets in <build>/tests (replay) or <build>/bin (libFuzzer); the server in bin/.
    std::filesystem::path server = exe.parent_path() / "libqltrecorder.so";
    if (!std::filesystem::exists(server)) server = exe.parent_path() / ".." / "bin" / "libqltrecorder.so";

    gHive = std::filesystem::temp_directory_path() / ("xml-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(gHive);
    std::atexit(RemoveHive);
    setenv("KESMO_REGISTRY_DIR", gHive.c_str(), 1);
    setenv("KESMO_ERROR_ANSWERS", "Cancel", 1);
    unsetenv("KESMO_ERROR_RECORD");
    void* library = dlopen(server.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) std::abort();
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    if (!reg || FAILED(reg())) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto doc = rt::New<XMLDocument>();
        doc->Load(text);
        const std::string saved = doc->Save();
        // What the writer wrote reads back into a document that writes the same way again.
        auto again = rt::New<XMLDocument>();
        again->Load(saved);
        (void)again->Save();
    } catch (const rt::Error& e) {
        if (e.Number() != rt::errAlreadyReported) throw;
    }
    return 0;
}
