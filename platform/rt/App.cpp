// App: the identity of the component that holds the anchor address.
#include "rt/App.h"

#include <windows.h>

#include <vector>

#include "shell/Module.h"

namespace rt {

Application::Application(const AppInfo& info, const void* anchor)
    : mInfo(info), mTitle(info.Title ? info.Title : "") {
    mInstance = reinterpret_cast<HINSTANCE>(platform::ModuleOfAddress(anchor));
    std::vector<char> buffer(4096);
    DWORD length = GetModuleFileNameA(reinterpret_cast<HMODULE>(mInstance), buffer.data(),
                                      static_cast<DWORD>(buffer.size()));
    std::string file(buffer.data(), length);
    size_t slash = file.rfind('/');
    mPath = slash == std::string::npos ? std::string() : file.substr(0, slash);
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = name.rfind('.');
    mExeName = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace rt
