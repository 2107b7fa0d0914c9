// The recording stand-in for orbalt.Error (errortrap/tests): registered in the test's own registry folder,
// it appends each hand-over to a file and answers "Cancel".
#pragma once
#include <dlfcn.h>
#include <objbase.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "HttpTestSupport.h"

namespace httptest {

// The eight values of one ErrorHandler call: number, project, module, routine, description, line,
// context, version.
using HandOver = std::vector<std::string>;

class Recorder {
  public:
    explicit Recorder(const std::filesystem::path& folder) : mFile(folder / "handovers") {
        setenv("KESMO_REGISTRY_DIR", (folder / "registry").c_str(), 1);
        setenv("KESMO_ERROR_RECORD", mFile.c_str(), 1);
        setenv("KESMO_ERROR_ANSWERS", "", 1);
        const char* bin = std::getenv("KESMO_BIN_DIR");
        const std::string library = std::string(bin ? bin : ".") + "/libqltrecorder.so";
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error("cannot load " + library);
        auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
        if (!registerServer || FAILED(registerServer()))
            throw std::runtime_error("cannot register " + library);
    }

    // Each record is a run of "<length>:<bytes>" fields, eight per call, ended by a newline.
    std::vector<HandOver> Calls() const {
        const std::string data = ReadFile(mFile);
        std::vector<HandOver> calls;
        size_t at = 0;
        while (at < data.size()) {
            HandOver call;
            for (int field = 0; field < 8; ++field) {
                const size_t colon = data.find(':', at);
                const size_t length = std::stoul(data.substr(at, colon - at));
                call.push_back(data.substr(colon + 1, length));
                at = colon + 1 + length;
            }
            ++at;
            calls.push_back(std::move(call));
        }
        return calls;
    }

  private:
    std::filesystem::path mFile;
};

}  // namespace httptest
