// Temporary folders and forked children for the shell tests.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// For functions that fault on purpose: the fault must reach the processor, not a sanitizer's check.
#define SHELLTEST_FAULTS __attribute__((noinline, no_sanitize("undefined")))

namespace shelltest {

// A fresh folder removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kesmo-shell-XXXXXX").string();
        pPath = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(pPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return pPath; }
    std::string operator/(const std::string& name) const { return pPath + "/" + name; }

    std::string Write(const std::string& name, const std::string& content, bool executable = false) const {
        const std::string path = *this / name;
        std::ofstream(path, std::ios::binary) << content;
        if (executable) std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

  private:
    std::string pPath;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ChildResult {
    int status = 0;      // as waitpid gives it
    std::string output;  // what the child wrote to the descriptor it was handed
};

// Runs `body` in a forked child that ends with _exit(0) when the body returns; the body writes its
// findings to the descriptor it gets. With `captureStderr` the child's standard error goes there too.
inline ChildResult RunInChild(const std::function<void(int fd)>& body, bool captureStderr = false) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, {}};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (captureStderr) dup2(fds[1], STDERR_FILENO);
        body(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(got));
    close(fds[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

inline void Say(int fd, const std::string& text) {
    if (write(fd, text.data(), text.size()) < 0) _exit(99);
}

}  // namespace shelltest
