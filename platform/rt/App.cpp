// App: the identity of the component that holds the anchor address.
#include "rt/App.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "shell/Module.h"

namespace rt {

namespace {

// The strings of a file's version block, in its first language; empty when it has none.
std::string VersionString(const std::vector<unsigned char>& block, const char* name) {
    if (block.empty()) return {};
    void* value = nullptr;
    UINT length = 0;
    // The Translation value holds pairs of language and code-page WORDs; fewer than 4 bytes means
    // there is no complete pair, and only the first pair is used.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) return {};
    const auto* translation = static_cast<const WORD*>(value);
    char path[64];
    // The query path names the string table by that pair, each part as four hex digits, followed
    // by the string's name.
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], name);
    if (!VerQueryValueA(block.data(), path, &value, &length) || length == 0) return {};
    // The value points into `block`, so it is copied into the returned string here.
    return static_cast<const char*>(value);
}

}  // namespace

Application::Application(const AppInfo& info, const void* anchor)
    : mInfo(info), mTitle(info.Title ? info.Title : "") {
    mInstance = reinterpret_cast<HINSTANCE>(platform::ModuleOfAddress(anchor));
    std::vector<char> buffer(4096);
    DWORD length = GetModuleFileNameA(reinterpret_cast<HMODULE>(mInstance), buffer.data(),
                                      static_cast<DWORD>(buffer.size()));
    // A failed call returns 0 and leaves `file` empty, so the path, the name and the version texts
    // all come out empty unless they were given.
    std::string file(buffer.data(), length);
    // Only '/' separates folders: "/a/b/tool.exe" gives the path "/a/b" and the name "tool.exe";
    // with no slash the path is empty.
    size_t slash = file.rfind('/');
    mPath = slash == std::string::npos ? std::string() : file.substr(0, slash);
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A non-empty EXEName wins; otherwise "tool.exe" gives "tool", while a name whose only dot
    // leads, as in ".tool", is kept whole.
    mExeName = info.EXEName && *info.EXEName          ? std::string(info.EXEName)
               : dot == std::string::npos || dot == 0 ? name
                                                      : name.substr(0, dot);

    std::vector<unsigned char> block;
    DWORD handle = 0;
    if (const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle); size > 0) {
        block.resize(size);
        // A failed read empties the block, so each text below falls back to an empty string.
        if (!GetFileVersionInfoA(file.c_str(), 0, size, block.data())) block.clear();
    }
    auto text = [&](const char* given, const char* name) {
        return given && *given ? std::string(given) : VersionString(block, name);
    };
    mComments = text(info.Comments, "Comments");
    mLegalCopyright = text(info.LegalCopyright, "LegalCopyright");
    mCompanyName = text(info.CompanyName, "CompanyName");
    mFileDescription = text(info.FileDescription, "FileDescription");
    mProductName = text(info.ProductName, "ProductName");
}

}  // namespace rt
