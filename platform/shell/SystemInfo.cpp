// System information: the library folder, the kernel's version, the user's account name.
#include <windows.h>
#include <winnetwk.h>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies `text` with its NUL when it fits; returns whether it did.
bool CopyOut(const std::string& text, char* buffer, size_t size) {
    if (!buffer || text.size() + 1 > size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
    static const std::string kSystemDirectory = "/usr/lib";
    if (!CopyOut(kSystemDirectory, lpBuffer, uSize)) return UINT(kSystemDirectory.size() + 1);
    return UINT(kSystemDirectory.size());
}

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (!lpVersionInformation || lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    utsname names{};
    unsigned major = 0, minor = 0, build = 0;
    // A release such as "6.1.0-18-amd64" gives 6, 1 and 0.
    if (uname(&names) == 0) std::sscanf(names.release, "%u.%u.%u", &major, &minor, &build);
    lpVersionInformation->dwMajorVersion = major;
    lpVersionInformation->dwMinorVersion = minor;
    lpVersionInformation->dwBuildNumber = build;
    lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
    return TRUE;
}

DWORD WNetGetUserA(LPCSTR lpName, LPSTR lpUserName, LPDWORD lpnLength) {
    if (!lpnLength) return ERROR_INVALID_PARAMETER;
    // Only the local user is known; there are no network connections with device names.
    if (lpName && *lpName) return ERROR_NOT_CONNECTED;

    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> scratch(bufferSize > 0 ? size_t(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int rc;
    while ((rc = getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found)) == ERANGE)
        scratch.resize(scratch.size() * 2);
    if (rc != 0 || !found || !found->pw_name) return ERROR_NOT_CONNECTED;

    const std::string name = found->pw_name;
    if (!CopyOut(name, lpUserName, *lpnLength)) {
        *lpnLength = DWORD(name.size() + 1);
        return ERROR_MORE_DATA;
    }
    return NO_ERROR;
}
