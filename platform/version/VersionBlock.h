// Building VS_VERSIONINFO blocks: shared by the build-time embedding and the fixture writer, so our
// binaries and the test files carry blocks made by the same code.
#pragma once
#include <winver.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::version {

struct VersionInfo {
    std::array<uint16_t, 4> fileVersion{};     // major, minor, build, revision
    std::array<uint16_t, 4> productVersion{};  // the same four numbers for the product
    DWORD fileFlags = 0;
    DWORD fileOS = VOS_NT_WINDOWS32;
    DWORD fileType = VFT_APP;
    DWORD fileSubtype = VFT2_UNKNOWN;
    WORD language = 0x0409;  // U.S. English
    WORD codePage = 1200;    // Unicode
    // StringFileInfo entries in order, UTF-8 name and value.
    std::vector<std::pair<std::string, std::string>> strings;
};

// The little-endian VS_VERSIONINFO block: fixed info, one string table, the translation.
std::vector<uint8_t> BuildBlock(const VersionInfo& info);

// Parses "1.2.3.4" (one to four numbers of 0..65535; missing ones are 0); false on bad text.
bool ParseVersion(const std::string& text, std::array<uint16_t, 4>& out);

// "1.2.3.4".
std::string FormatVersion(const std::array<uint16_t, 4>& v);

}  // namespace platform::version
