// Registry values written as a maker's setup writes them, the report text the tests' usual error (91 in
// frmMarlop.CheckProducts, statement 365, of Marlop 1.0.15) gives, a file read whole, and a test's own
// folder.
#pragma once
#include "errorlib/modMain.h"

#include <rt/Convert.h>
#include <rt/DateTime.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline void SetValue(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), 0);
    RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
}

inline void SetMachine(const std::string& key, const std::string& name, const std::string& value) {
    SetValue(HKEY_LOCAL_MACHINE, key, name, value);
}

// The whole report of the usual error with number `number`, its three-line context and the clock's time.
inline std::string ExpectedReport(int32_t number) {
    OSVERSIONINFOA os{};
    os.dwOSVersionInfoSize = 148;
    GetVersionExA(&os);
    return "<ErrorDetail>\r\n"
           "  <DateTime>" +
           rt::CStr(rt::Variant::Date(rt::Now())) +
           "</DateTime>\r\n"
           "  <Component>\r\n"
           "    <ProjectName>Marlop</ProjectName>\r\n"
           "    <Version>1.0.15</Version>\r\n"
           "  </Component>\r\n"
           "  <Module>frmMarlop</Module>\r\n"
           "  <Routine>CheckProducts</Routine>\r\n"
           "  <LineNumber>365</LineNumber>\r\n"
           "  <Error>\r\n"
           "    <Number>" +
           std::to_string(number) +
           "</Number>\r\n"
           "    <Description>Object variable not set</Description>\r\n"
           "  </Error>\r\n"
           "  <Context>\r\n"
           "    <![CDATA[<Variables>\r\n"
           "        <a>1</a>\r\n"
           "    </Variables>]]>\r\n"
           "  </Context>\r\n"
           "  <Platform>\r\n"
           "    <Name>Windows NT</Name>\r\n"
           "    <Version>" +
           std::to_string(os.dwMajorVersion) + "." + std::to_string(os.dwMinorVersion) +
           "</Version>\r\n"
           "    <Build>" +
           std::to_string(os.dwBuildNumber) +
           "</Build>\r\n"
           "    <UserLoginName>" +
           modMain::GetWindowsUserName() +
           "</UserLoginName>\r\n"
           "  </Platform>\r\n"
           "</ErrorDetail>";
}

// A file's bytes, "" when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace drive {

// A fresh folder of the running test's own, holding its registry hives and its data home
// (KESMO_REGISTRY_DIR and XDG_DATA_HOME point there).
inline std::filesystem::path UseTestFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    fs::path dir =
        fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    ::setenv("KESMO_REGISTRY_DIR", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    return dir;
}

}  // namespace drive
