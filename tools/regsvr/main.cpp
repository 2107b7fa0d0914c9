// regsvr [/u] [/s] LIBRARY.so: loads a component server and calls its DllRegisterServer (or, with /u,
// DllUnregisterServer), answering as the platform's tool does. Exit codes: 0 done, 1 bad arguments,
// 3 the library cannot be loaded, 4 no entry point, 5 the entry point failed.
#include <objbase.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool isSwitch(const char* arg, char letter) {
    return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 32) && arg[2] == '\0';
}

int usage() {
    std::fprintf(stderr, "Usage: regsvr [/u] [/s] LIBRARY.so\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false, silent = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (isSwitch(argv[i], 'u'))
            unregister = true;
        else if (isSwitch(argv[i], 's'))
            silent = true;
        else if ((argv[i][0] == '/' || argv[i][0] == '-') && std::strlen(argv[i]) == 2)
            return usage();  // an unknown switch; "/x.so" style paths are longer
        else if (!file)
            file = argv[i];
        else
            return usage();
    }
    if (!file) return usage();
    auto report = [&](const std::string& message, bool failure) {
        if (!silent) std::fprintf(failure ? stderr : stdout, "%s\n", message.c_str());
    };

    // A bare name means the file in the current folder, not a search of the library path.
    std::string path = std::strchr(file, '/') ? file : std::string("./") + file;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        struct stat info;
        std::string reason =
            stat(path.c_str(), &info) != 0 ? "The specified module could not be found." : dlerror();
        report("LoadLibrary(\"" + std::string(file) + "\") failed - " + reason, true);
        return 3;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto function = reinterpret_cast<HRESULT (*)()>(dlsym(library, entry));
    if (!function) {
        report(std::string(file) + " was loaded, but the " + entry + " entry point was not found.", true);
        return 4;
    }
    CoInitialize(nullptr);
    HRESULT hr = function();
    CoUninitialize();
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(hr));
        report(std::string(entry) + " in " + file + " failed. Return code was: " + code, true);
        return 5;
    }
    report(std::string(entry) + " in " + file + " succeeded.", false);
    return 0;
}
