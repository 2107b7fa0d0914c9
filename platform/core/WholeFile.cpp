#include "core/WholeFile.h"

#include "core/WriteAll.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

// The user's home: $HOME when it is an absolute path, else the password database's entry.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// A folder the user alone owns and writes: a real directory (not a link), owned by the user, not
// writable by group or others.
bool OwnFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

AppendResult AppendRecord(const std::string& path, std::initializer_list<std::string_view> pieces) {
    // Only a regular file takes records: a FIFO at the name would hold the open (and every report) for
    // ever, a device or a socket would take them somewhere else. What is there is looked at before it is
    // opened, and the open waits for nothing, so a FIFO swapped in between is refused as well.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return AppendResult::NotOpened;
    // A new log is the user's alone; a link at the name is not followed into a file of the user's own.
    int fd = ::open(path.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return AppendResult::NotOpened;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return AppendResult::NotOpened;
    }
    (void)::fcntl(fd, F_SETFL, O_APPEND);  // a file's writes wait as they always do
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A log that others could read keeps its records but becomes the user's alone, as a new one is. It
    // fails only for a file of another owner, which then takes the record as it stands.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) (void)::fchmod(fd, S_IRUSR | S_IWUSR);
    // Under the lock nobody else appends, so the size before the write is where this record begins: a
    // write that fails half way (a full device) is cut off again and the file stays as it was.
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    bool ok = sized;
    for (std::string_view piece : pieces) ok = ok && WriteAll(fd, piece);
    if (!ok && sized) (void)::ftruncate(fd, before.st_size);
    ::flock(fd, LOCK_UN);
    ok = ::close(fd) == 0 && ok;
    return ok ? AppendResult::Written : AppendResult::WriteFailed;
}

bool ReplaceFile(const std::string& path, const std::string& data) {
    if (path.empty()) return false;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path + ".new" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data);
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool FileModified(const std::string& path, std::time_t& when) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    when = info.st_mtime;
    return true;
}

std::string PrivateDataFolder(const std::vector<std::string>& parts) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        std::string home = HomeFolder();
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    // The folders made here are the user's alone; the ones above them are the user's business.
    std::string folder = base;
    for (const std::string& part : parts) {
        if (folder.size() > 1 && folder.back() != '/') folder += '/';
        folder += part;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT) {
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
            ::mkdir(folder.c_str(), 0700);
        }
    }
    return OwnFolder(folder) && OwnFolder(std::filesystem::path(folder).parent_path().string())
               ? folder
               : std::string();
}

}  // namespace platform
