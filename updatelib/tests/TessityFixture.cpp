#include "TessityFixture.h"

#include "Recorder.h"

#include <VerFixture.h>
#include <version/VersionBlock.h>

#include <gtest/gtest.h>

#include <objbase.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tessityfixture {

Sandbox::Sandbox() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() / ("tessity-" + std::to_string(getpid()) + "-" +
                                                    (info ? std::string(info->name()) : std::string("run")));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    registry = (dir / "registry").string();
    setenv("KESMO_REGISTRY_DIR", registry.c_str(), 1);
}

Sandbox::~Sandbox() {
    std::error_code ignored;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ignored);
    std::filesystem::permissions(registry, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir, ignored);
}

std::string BinDir() {
    const char* bin = std::getenv("KESMO_BIN_DIR");
    return bin ? bin : ".";
}

void RegisterRecorder(const std::string& recordFile, const std::string& answers) {
    setenv("KESMO_ERROR_RECORD", recordFile.c_str(), 1);
    setenv("KESMO_ERROR_ANSWERS", answers.c_str(), 1);
    qlttest::RegisterRecorder();
}

std::vector<std::vector<std::string>> ReadRecord(const std::string& recordFile) {
    return qlttest::ReadRecord(recordFile);
}

void WriteVersionFile(const std::filesystem::path& path, const std::string& version) {
    std::vector<uint8_t> block;
    if (!version.empty()) {
        platform::version::VersionInfo info;
        if (!platform::version::ParseVersion(version, info.fileVersion))
            throw std::runtime_error("bad version");
        info.productVersion = info.fileVersion;
        block = platform::version::BuildBlock(info);
    }
    auto bytes = verfixture::MakeFile(verfixture::Format::Pe32, block);
    if (!verfixture::WriteFile(path.string(), bytes))
        throw std::runtime_error("cannot write " + path.string());
}

void SetMachineValue(const std::string& key, const std::string& name, DWORD type, const std::string& data) {
    HKEY opened = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create " + key);
    LONG rc = RegSetValueExA(opened, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size()));
    RegCloseKey(opened);
    if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot set " + name);
}

void SetPrimaryVersionFile(const std::string& product, const std::string& path) {
    SetMachineValue("SOFTWARE\\Kesmo Software\\Versions", product, REG_SZ, path + std::string(1, '\0'));
}

}  // namespace tessityfixture
