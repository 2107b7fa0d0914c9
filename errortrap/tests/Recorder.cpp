#include "Recorder.h"

#include <objbase.h>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qlttest {

void RegisterRecorder() {
    const char* bin = std::getenv("KESMO_BIN_DIR");
    std::string path = std::string(bin ? bin : ".") + "/libqltrecorder.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw std::runtime_error("cannot load " + path);
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    if (!reg || FAILED(reg())) throw std::runtime_error("cannot register " + path);
}

std::filesystem::path UseRecorder(const std::string& prefix) {
    namespace fs = std::filesystem;
    fs::path dir =
        fs::temp_directory_path() / (prefix + "-" + std::to_string(getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "registry");
    setenv("KESMO_ERROR_RECORD", (dir / "record").c_str(), 1);
    setenv("KESMO_ERROR_ANSWERS", "", 1);
    setenv("KESMO_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    RegisterRecorder();
    return dir;
}

std::vector<std::vector<std::string>> ReadRecord(const std::string& recordFile) {
    std::ifstream in(recordFile, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> calls;
    size_t pos = 0;
    while (pos < data.size()) {
        std::vector<std::string> fields;
        for (int i = 0; i < 8; ++i) {
            size_t colon = data.find(':', pos);
            if (colon == std::string::npos) return calls;
            size_t length = std::stoul(data.substr(pos, colon - pos));
            fields.push_back(data.substr(colon + 1, length));
            pos = colon + 1 + length;
        }
        ++pos;  // line end
        calls.push_back(std::move(fields));
    }
    return calls;
}

}  // namespace qlttest
