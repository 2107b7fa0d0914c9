// Module names, system version, user name, metrics and system colours.
#include <gtest/gtest.h>
#include <olectl.h>
#include <windows.h>
#include <winnetwk.h>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "shell/Module.h"

namespace {

// Resolves the running program's path through the /proc/self/exe link and canonicalises it, so
// symbolic links in the path cannot spoil the comparison with what GetModuleFileNameA reports.
std::string ProgramPath() {
    return std::filesystem::canonical("/proc/self/exe").string();
}

TEST(GetModuleFileNameTest, NullModuleAndAnAddressOfTheProgramNameTheProgram) {
    char buffer[MAX_PATH] = {};
    // The returned length counts the characters without the terminating NUL, so it must equal the
    // path's size.
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    EXPECT_EQ(std::string(buffer), ProgramPath());
    EXPECT_EQ(length, ProgramPath().size());

    // The address of a function in this program must map to the program's own module, whose name
    // then matches the null-module result.
    const HMODULE program = platform::ModuleOfAddress(reinterpret_cast<const void*>(&ProgramPath));
    ASSERT_NE(program, nullptr);
    ASSERT_GT(GetModuleFileNameA(program, buffer, MAX_PATH), 0u);
    EXPECT_EQ(std::string(buffer), ProgramPath());
}

TEST(GetModuleFileNameTest, AnAddressInASharedObjectNamesThatFile) {
    const HMODULE library = platform::ModuleOfAddress(reinterpret_cast<const void*>(&ShellExecuteA));
    ASSERT_NE(library, nullptr);
    EXPECT_LT(reinterpret_cast<uintptr_t>(library), 0x80000000u);
    // Two functions from the same shared object must give one and the same handle, and a function
    // of the program must give a different one.
    EXPECT_EQ(platform::ModuleOfAddress(reinterpret_cast<const void*>(&FindFirstFileA)), library);
    EXPECT_NE(platform::ModuleOfAddress(reinterpret_cast<const void*>(&ProgramPath)), library);

    char buffer[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(library, buffer, MAX_PATH), 0u);
    // The test needs KESMO_BIN_DIR to name the folder that holds libplatform.so, and it stops
    // rather than guessing when the variable is unset.
    const char* binaries = std::getenv("KESMO_BIN_DIR");
    ASSERT_NE(binaries, nullptr);
    EXPECT_EQ(std::string(buffer),
              std::filesystem::canonical(std::string(binaries) + "/libplatform.so").string());
}

TEST(GetModuleFileNameTest, AShortBufferGetsTheTerminatedStartAndTheSize) {
    const std::string full = ProgramPath();
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    SetLastError(0);
    // With room for 5, the call writes four characters and a NUL, returns the given size 5 rather
    // than the full length, and sets ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 5), 5u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(buffer), full.substr(0, 4));
    // buffer[5] keeps its 'x', which shows that nothing is written past the size passed in.
    EXPECT_EQ(buffer[5], 'x');

    // A handle that belongs to no loaded module gives 0 and ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(uintptr_t(0x7FFF0000)), buffer, 8), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(GetVersionExTest, KernelVersionAsTheNtPlatform) {
    OSVERSIONINFOA info{};
    // The field is filled with spaces first, so the later check proves the call writes an empty,
    // terminated string rather than leaving the field as it was.
    std::memset(info.szCSDVersion, ' ', sizeof info.szCSDVersion);
    // This is the full size of OSVERSIONINFOA: five DWORDs and 128 characters, 20 + 128 = 148
    // bytes.
    info.dwOSVersionInfoSize = 148;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    const std::string release = names.release;
    // The reported major.minor plus a dot must begin the kernel release. For example, version 6
    // and 8 gives "6.8.", which must sit at position 0 of a release such as "6.8.0-45".
    EXPECT_EQ(release.rfind(
                  std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + ".", 0),
              0u)
        << release;
    EXPECT_STREQ(info.szCSDVersion, "");

    OSVERSIONINFOA wrong{};
    // A size field smaller than the structure is refused with ERROR_INSUFFICIENT_BUFFER.
    wrong.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&wrong));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(GetSystemDirectoryTest, FolderOrTheSizeNeeded) {
    char buffer[1024];
    // The call returns the length 8 of "/usr/lib" without the NUL. Given only 8 bytes there is no
    // room for the NUL, so it returns 9, the size needed including it.
    EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 8u);
    EXPECT_STREQ(buffer, "/usr/lib");
    EXPECT_EQ(GetSystemDirectoryA(buffer, 8), 9u);
}

TEST(WNetGetUserTest, AccountNameOfThePasswordDatabase) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    const std::string expected = entry->pw_name;

    char buffer[256];
    DWORD length = sizeof buffer;
    ASSERT_EQ(WNetGetUserA(nullptr, buffer, &length), DWORD(NO_ERROR));
    EXPECT_EQ(std::string(buffer), expected);

    length = DWORD(expected.size());  // one short: no room for the NUL
    EXPECT_EQ(WNetGetUserA(nullptr, buffer, &length), DWORD(ERROR_MORE_DATA));
    // On ERROR_MORE_DATA the length is raised to the size needed, NUL included.
    EXPECT_EQ(length, expected.size() + 1);

    length = sizeof buffer;
    // A local name with no network connection behind it reports ERROR_NOT_CONNECTED.
    EXPECT_EQ(WNetGetUserA("Z:", buffer, &length), DWORD(ERROR_NOT_CONNECTED));
}

// A high byte of 0 passes the RGB value through. The high bit set picks a system colour by the
// index in the low bits, and indexes beyond the table are refused. A high byte of 2 yields the low
// three bytes, and other high bytes are refused.
TEST(SystemColorsTest, OleTranslateColorCases) {
    const struct {
        OLE_COLOR color;
        HRESULT result;
        COLORREF translated;
    } cases[] = {
        {0x00123456u, S_OK, 0x00123456u},
        {0x00FFFFFFu, S_OK, 0x00FFFFFFu},
        {0x80000000u | COLOR_BTNFACE, S_OK, 0xC0C0C0u},
        {0x80000000u | COLOR_WINDOW, S_OK, 0xFFFFFFu},
        {0x80000000u | COLOR_WINDOWTEXT, S_OK, 0x000000u},
        {0x80000000u | COLOR_HIGHLIGHT, S_OK, 0x800000u},
        {0x80000000u | COLOR_BTNSHADOW, S_OK, 0x808080u},
        {0x80000000u | COLOR_BTNHIGHLIGHT, S_OK, 0xFFFFFFu},
        {0x80000000u | COLOR_3DDKSHADOW, S_OK, 0x000000u},
        {0x80000000u | COLOR_3DLIGHT, S_OK, 0xC0C0C0u},
        {0x80000000u | COLOR_GRAYTEXT, S_OK, 0x808080u},
        {0x80000000u | COLOR_INFOBK, S_OK, 0xE1FFFFu},
        {0x80000000u | COLOR_MENUBAR, S_OK, 0xC0C0C0u},
        {0x80000000u | 31, E_INVALIDARG, 0xDEADu},
        {0x80000100u, E_INVALIDARG, 0xDEADu},
        {0xFFFFFFFFu, E_INVALIDARG, 0xDEADu},
        {0x01000003u, E_INVALIDARG, 0xDEADu},  // a palette index needs a palette
        {0x02102030u, S_OK, 0x00102030u},
        {0x05102030u, E_INVALIDARG, 0xDEADu},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.color);
        // The output is preset, so each failing case also proves that the call leaves it
        // untouched.
        COLORREF translated = 0xDEAD;
        EXPECT_EQ(OleTranslateColor(each.color, nullptr, &translated), each.result);
        EXPECT_EQ(translated, each.translated);
    }
    // Every index from 0 to COLOR_MENUBAR must resolve to a plain 24-bit colour with nothing in
    // the top byte.
    for (INT index = 0; index <= COLOR_MENUBAR; ++index) {
        COLORREF translated = 0;
        EXPECT_EQ(OleTranslateColor(0x80000000u | DWORD(index), nullptr, &translated), S_OK);
        EXPECT_LE(translated, 0xFFFFFFu) << index;
    }
}

TEST(DesktopWindowTest, IsAFixedWindowHandle) {
    EXPECT_NE(GetDesktopWindow(), nullptr);
    // The desktop handle must be the same on every call.
    EXPECT_EQ(GetDesktopWindow(), GetDesktopWindow());
}

}  // namespace
