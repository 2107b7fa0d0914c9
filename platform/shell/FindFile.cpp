// File search: the first match of a pattern, by name; the handle only has to be closed again.
#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace {

std::mutex gSearchesMutex;
std::set<uint32_t> gSearches;  // the open searches' numbers
uint32_t gLastSearch = 0;
// The entry of the search closed last, kept for the next: a program asking whether files exist, one
// search each, then allocates nothing for its handles.
std::set<uint32_t>::node_type gSpareSearch;

// * any run of characters, ? any one; letter case counts, as in the file system itself. "*.*" keeps its
// platform meaning of every name, with or without a dot.
bool Matches(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

// 100-nanosecond steps since 1601-01-01, the platform's file time.
FILETIME ToFileTime(int64_t seconds, uint32_t nanoseconds) {
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
    const uint64_t ticks = uint64_t(seconds + kSecondsFrom1601To1970) * 10000000u + nanoseconds / 100;
    return FILETIME{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
}

// Describes one entry; false when it vanished or its name does not fit the record.
bool Describe(const char* path, std::string_view name, WIN32_FIND_DATAA& data) {
    if (name.size() >= sizeof data.cFileName) return false;
    struct statx info {};
    // A dangling link is still an entry; describe the link itself then.
    if (statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 &&
        statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return false;
    data = WIN32_FIND_DATAA{};
    DWORD attributes = 0;
    if (S_ISDIR(info.stx_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(info.stx_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    if (name[0] == '.' && name != "." && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
    data.dwFileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    const statx_timestamp& created = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    data.ftCreationTime = ToFileTime(created.tv_sec, created.tv_nsec);
    data.ftLastAccessTime = ToFileTime(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
    data.ftLastWriteTime = ToFileTime(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    const uint64_t size = S_ISDIR(info.stx_mode) ? 0 : info.stx_size;
    data.nFileSizeHigh = DWORD(size >> 32);
    data.nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
    std::memcpy(data.cFileName, name.data(), name.size());
    data.cFileName[name.size()] = '\0';
    return true;
}

// The first match of `pattern` by name; the error code when there is none. A name without wildcards (a
// program asking whether one file exists) costs one status and no copy of its parts.
DWORD FirstMatch(const char* fileNameText, WIN32_FIND_DATAA& first) {
    const std::string_view fileName(fileNameText);
    const size_t slash = fileName.rfind('/');
    const std::string_view pattern = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (pattern.empty()) return ERROR_FILE_NOT_FOUND;
    auto folderOf = [&] {
        return slash == std::string::npos ? std::string()
                                          : std::string(fileName.substr(0, slash == 0 ? 1 : slash));
    };

    // One look at each character (find_first_of would search the set once per character).
    bool wild = false;
    for (const char c : pattern) wild = wild || c == '*' || c == '?';
    if (!wild) {
        if (Describe(fileNameText, pattern, first)) return ERROR_SUCCESS;
        // Only a miss asks which part is missing: a found file proves its folder.
        struct stat folderInfo {};
        const std::string folder = folderOf();
        if (!folder.empty() && (stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)))
            return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }

    const std::string folder = folderOf();
    // The pattern is the end of the name, so it ends where the name does.
    const char* const patternText = pattern.data();
    const std::string prefix =
        slash == std::string::npos ? std::string() : std::string(fileName.substr(0, slash + 1));
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
    bool found = false;
    WIN32_FIND_DATAA data;
    while (const dirent* entry = readdir(dir)) {
        if ((!found || std::strcmp(entry->d_name, first.cFileName) < 0) &&
            Matches(patternText, entry->d_name) &&
            Describe((prefix + entry->d_name).c_str(), entry->d_name, data)) {
            first = data;
            found = true;
        }
    }
    closedir(dir);
    return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

uint32_t SearchNumber(HANDLE handle) {
    return uint32_t(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (const DWORD error = FirstMatch(lpFileName, *lpFindFileData); error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard lock(gSearchesMutex);
    // Numbers stay within 1 .. 2^31-1 and skip those still open.
    do gLastSearch = gLastSearch >= 0x7FFFFFFFu ? 1 : gLastSearch + 1;
    while (gSearches.count(gLastSearch));
    if (gSpareSearch.empty()) {
        gSearches.insert(gLastSearch);
    } else {
        gSpareSearch.value() = gLastSearch;
        gSearches.insert(std::move(gSpareSearch));
    }
    return reinterpret_cast<HANDLE>(uintptr_t(gLastSearch));
}

BOOL FindClose(HANDLE hFindFile) {
    std::lock_guard lock(gSearchesMutex);
    auto closed = hFindFile == INVALID_HANDLE_VALUE ? std::set<uint32_t>::node_type()
                                                    : gSearches.extract(SearchNumber(hFindFile));
    if (closed.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    gSpareSearch = std::move(closed);
    return TRUE;
}
