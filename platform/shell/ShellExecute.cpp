// Shell open: the desktop's opener (xdg-open) started with an argument vector, never through a shell, and
// never waited for: a window that opens a page must not freeze while a browser starts.
#include <shellapi.h>
#include <windows.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/NoCase.h"

extern char** environ;

namespace {

constexpr intptr_t kSuccess = 42;

HINSTANCE Result(intptr_t value) {
    return reinterpret_cast<HINSTANCE>(value);
}

const char* OpenerProgram() {
    const char* opener = std::getenv("KESMO_OPENER");
    return opener && *opener ? opener : "xdg-open";
}

// Where the opener may be: its own path when it names a folder, else each folder of PATH in turn. Worked
// out before the fork, since the child may only make async-signal-safe calls.
std::vector<std::string> Candidates(const std::string& opener) {
    if (opener.find('/') != std::string::npos) return {opener};
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/bin:/usr/bin";
    std::vector<std::string> found;
    for (size_t start = 0;;) {
        const size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
        found.push_back((folder.empty() ? std::string(".") : folder) + "/" + opener);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return found;
}

// What a child that could not go on tells the caller through the pipe.
struct StartFailure {
    enum Stage : int { Fork, Folder, Program } stage;
    int error;
};

[[noreturn]] void Fail(int pipe, StartFailure::Stage stage, int error) {
    const StartFailure failure{stage, error};
    [[maybe_unused]] const ssize_t written = write(pipe, &failure, sizeof failure);
    _exit(127);
}

// In the forked child: starts the opener as a child of its own and ends at once, so the opener is
// adopted by the system and is never ours to reap. Only async-signal-safe calls from here on.
[[noreturn]] void StartOrphan(int pipe, const char* folder, const std::vector<const char*>& programs,
                              char* const* argv) {
    const pid_t opener = _Fork();
    if (opener < 0) Fail(pipe, StartFailure::Fork, errno);
    if (opener > 0) _exit(0);
    if (folder && chdir(folder) != 0) Fail(pipe, StartFailure::Folder, errno);
    // Like a PATH search: a program found but not runnable is the failure to tell, not the last miss.
    int error = ENOENT;
    for (const char* program : programs) {
        execve(program, argv, environ);
        if (errno != ENOENT && errno != ENOTDIR) error = errno;
    }
    Fail(pipe, StartFailure::Program, error);
}

intptr_t ResultOfFailure(const StartFailure& failure) {
    if (failure.error == ENOMEM || failure.error == EAGAIN) return SE_ERR_OOM;
    if (failure.stage == StartFailure::Folder) return SE_ERR_PNF;
    return SE_ERR_NOASSOC;
}

// Starts the opener and returns as soon as it runs or has failed to start. The pipe closes on the
// opener's exec (close-on-exec), or carries the reason it could not start.
intptr_t StartOpener(const std::string& opener, std::vector<std::string>& words, const char* folder) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::vector<std::string> candidates = Candidates(opener);
    std::vector<const char*> programs;
    for (const std::string& candidate : candidates) programs.push_back(candidate.c_str());

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return errno == ENOMEM ? SE_ERR_OOM : SE_ERR_NOASSOC;
    const pid_t child = _Fork();
    const int forkError = child < 0 ? errno : 0;
    if (child == 0) {
        close(ends[0]);
        StartOrphan(ends[1], folder, programs, argv.data());
    }
    close(ends[1]);
    StartFailure failure{StartFailure::Fork, forkError};
    if (child > 0) {
        // Only this child is waited for, and only until it has forked: nobody else's wait is touched.
        // With SIGCHLD ignored the system reaps it and waitpid says ECHILD.
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ssize_t got = 0;
        while ((got = read(ends[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
        }
        if (got != static_cast<ssize_t>(sizeof failure)) failure.error = 0;
    }
    close(ends[0]);
    return failure.error == 0 ? kSuccess : ResultOfFailure(failure);
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT) {
    if (lpOperation && *lpOperation && !platform::SameTextNoCase(lpOperation, "open"))
        return Result(SE_ERR_NOASSOC);
    if (!lpFile || !*lpFile) return Result(SE_ERR_FNF);
    const bool hasFolder = lpDirectory && *lpDirectory;
    if (hasFolder) {
        struct stat info {};
        if (stat(lpDirectory, &info) != 0 || !S_ISDIR(info.st_mode)) return Result(SE_ERR_PNF);
    }

    const std::string opener = OpenerProgram();
    // A name starting with "-" would read as one of the opener's options; "./" keeps it a file name.
    std::vector<std::string> words{opener,
                                   lpFile[0] == '-' ? std::string("./") + lpFile : std::string(lpFile)};
    // The parameters go as one argument, untouched; xdg-open itself takes only the file.
    if (lpParameters && *lpParameters) words.emplace_back(lpParameters);
    return Result(StartOpener(opener, words, hasFolder ? lpDirectory : nullptr));
}
