// Load (and Save of what was loaded) on any bytes: no crash, no hang, no leak. A trapped failure is
// handed to the recording error server, which answers "Cancel", and comes back as 65535. A document nested
// deeper than kDeepest levels is loaded but not written: the writer indents every line by 4 blanks a level,
// so its text grows with the square of the depth (5,000 levels write 100 MB, 64 levels 16 KB), and one such
// input would cost as much as thousands of others; shallower trees cover the same writing code.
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
#include <string_view>
#include <utility>
#include <vector>

#include "errortrap/Trap.h"
#include "fuzz/DefaultFlag.h"
#include "xml/XMLDocument.h"
#include "xml/XMLElement.h"
#include "xml/XMLElements.h"
#include "xml/modXMLParser.h"

RT_DEFINE_APP(.Title = "Kesmo Tessity", .Major = 1, .Minor = 0, .Revision = 10)

std::string qltComponentGlobals() {
    using modXMLParser::Indent;
    using modXMLParser::OldFormat;
    return QLT_MEMBERS(OldFormat, Indent);
}

namespace {

std::filesystem::path gHive;

constexpr int kDeepest = 64;
constexpr size_t kLongest = 4096;

// Whether the tree below `root` is nested deeper than `limit` levels (it stops looking once it is).
bool DeeperThan(const rt::ObjPtr<XMLElement>& root, int limit) {
    std::vector<std::pair<rt::ObjPtr<XMLElement>, int>> open{{root, 1}};
    while (!open.empty()) {
        auto [element, depth] = std::move(open.back());
        open.pop_back();
        if (depth > limit) return true;
        auto children = element->Children();
        for (int32_t i = 1; i <= children->Count(); ++i)
            open.emplace_back(children->Item(rt::Variant(i)), depth + 1);
    }
    return false;
}

// Whether the text has more than `limit` tags that could open an element (a "<" not starting an end tag):
// a tree is never deeper than that, so most texts need no walk of their tree.
bool MayNestDeeperThan(std::string_view text, int limit) {
    int opening = 0;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
        if ((at + 1 == text.size() || text[at + 1] != '/') && ++opening > limit) return true;
    return false;
}

void RemoveHive() {
    std::filesystem::remove_all(gHive);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Inputs of at most kLongest bytes unless -max_len is given: a seed sets the length libFuzzer lets
    // inputs grow to, and a corpus of 15 KB documents costs each input many times a short one's.
    static std::string longest = "-max_len=" + std::to_string(kLongest);
    AddDefaultFlag(argc, argv, longest.data());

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
        if (doc->Root && MayNestDeeperThan(text, kDeepest) && DeeperThan(doc->Root, kDeepest)) return 0;
        const std::string saved = doc->Save();
        // What the writer wrote reads back.
        auto again = rt::New<XMLDocument>();
        again->Load(saved);
    } catch (const rt::Error& e) {
        if (e.Number() != rt::errAlreadyReported) throw;
    }
    return 0;
}
