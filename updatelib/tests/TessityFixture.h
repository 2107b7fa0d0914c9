// Shared pieces of the library's tests: a private folder with its own registry, the recording
// orbalt.Error, version files and registry values.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessityfixture {

// A fresh folder under the temporary folder, named after the running test, removed by the destructor;
// KESMO_REGISTRY_DIR points into it.
class Sandbox {
  public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    std::filesystem::path dir;
    std::string registry;
};

// Registers the build's recording orbalt.Error (libqltrecorder.so) in the current registry folder and
// makes it record into `recordFile`, answering with `answers` ("Retry|Cancel", "" = always "Cancel").
void RegisterRecorder(const std::string& recordFile, const std::string& answers = "");
// The calls the recorder saw, eight fields each.
std::vector<std::vector<std::string>> ReadRecord(const std::string& recordFile);

// A PE32 file with the file version `version` ("1.0.0.10"); an empty version writes a PE file without
// a version resource.
void WriteVersionFile(const std::filesystem::path& path, const std::string& version);

// HKLM\SOFTWARE\Kesmo Software\Versions\<product> = path (REG_SZ with its terminator).
void SetPrimaryVersionFile(const std::string& product, const std::string& path);
// A value of any type and raw data under an HKLM key.
void SetMachineValue(const std::string& key, const std::string& name, DWORD type, const std::string& data);

// The build's bin/ folder.
std::string BinDir();

}  // namespace tessityfixture
