// Shell open: the desktop's opener (xdg-open) started with an argument vector, never through a shell. Its end
// is awaited a few seconds, with the window events running meanwhile, so that a failure to open is told
// and a window that opens a page does not freeze.
#include <shellapi.h>
#include <windows.h>

#include "inet/FetchControl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/NoCase.h"

extern char** environ;

namespace {

constexpr intptr_t kSuccess = 42;
// How long the opener is waited for: long enough for xdg-open to find no browser or no file, short enough
// that a browser it stays with does not keep the caller.
constexpr int kOpenerWaitMs = 5000;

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

// What the starting children tell the caller through the pipe: a stage that failed with its errno, or
// the opener's end with its wait status.
struct Report {
    enum Kind : int { Fork, Folder, Program, Ended } kind;
    int value;
};

void Tell(int pipe, Report::Kind kind, int value) {
    const Report report{kind, value};
    [[maybe_unused]] const ssize_t written = write(pipe, &report, sizeof report);
}

[[noreturn]] void Fail(int pipe, Report::Kind kind, int error) {
    Tell(pipe, kind, error);
    _exit(127);
}

// In the forked child: forks a watcher and ends at once, so the watcher is adopted by the system and is
// never ours to reap. The watcher starts the opener as its own child, waits for it and tells how it ended
// (a caller that stopped listening makes that write fail, which harms nobody). Only async-signal-safe
// calls from here on.
[[noreturn]] void StartWatched(int pipe, const char* folder, const std::vector<const char*>& programs,
                               char* const* argv) {
    const pid_t watcher = _Fork();
    if (watcher < 0) Fail(pipe, Report::Fork, errno);
    if (watcher > 0) _exit(0);
    // The opener's end must reach the watcher's wait, whatever the caller does with its children's
    // signals; the opener starts with the default handling too.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &byDefault, nullptr);
    sigaction(SIGPIPE, &byDefault, nullptr);
    const pid_t opener = _Fork();
    if (opener < 0) Fail(pipe, Report::Fork, errno);
    if (opener == 0) {
        if (folder && chdir(folder) != 0) Fail(pipe, Report::Folder, errno);
        // Like a PATH search: a program found but not runnable is the failure to tell, not the last miss.
        int error = ENOENT;
        for (const char* program : programs) {
            execve(program, argv, environ);
            if (errno != ENOENT && errno != ENOTDIR) error = errno;
        }
        Fail(pipe, Report::Program, error);
    }
    // The watcher may outlive the caller's sockets and files: it keeps none of them but the pipe, so
    // that none stays open behind the caller's back while the opener runs.
    if (pipe > 0) close_range(0, static_cast<unsigned>(pipe) - 1, 0);
    close_range(static_cast<unsigned>(pipe) + 1, ~0U, 0);
    int status = 0;
    while (waitpid(opener, &status, 0) < 0)
        if (errno != EINTR) _exit(0);
    Tell(pipe, Report::Ended, status);
    _exit(0);
}

// xdg-open's exit codes: 0 done, 1 bad arguments, 2 no such file, 3 a tool it needs is missing, 4 the
// action failed (no browser configured, say). Any other end is taken as a failure to open.
intptr_t ResultOfReport(const Report& report) {
    if (report.kind != Report::Ended) {
        if (report.value == ENOMEM || report.value == EAGAIN) return SE_ERR_OOM;
        if (report.kind == Report::Folder) return SE_ERR_PNF;
        return SE_ERR_NOASSOC;
    }
    if (!WIFEXITED(report.value)) return SE_ERR_NOASSOC;
    switch (WEXITSTATUS(report.value)) {
        case 0:
            return kSuccess;
        case 1:
        case 2:
            return SE_ERR_FNF;
        default:
            return SE_ERR_NOASSOC;
    }
}

// Starts the opener and waits for it to end, at most kOpenerWaitMs, with the window events running as a
// fetch's wait lets them run. An opener still running then (a browser it stays with) has done its part.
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
        StartWatched(ends[1], folder, programs, argv.data());
    }
    close(ends[1]);
    Report report{Report::Fork, forkError};
    bool reported = child < 0;
    if (child > 0) {
        // Only this child is waited for, and only until it has forked: nobody else's wait is touched.
        // With SIGCHLD ignored the system reaps it and waitpid says ECHILD.
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (inet::WaitReadable(ends[0], kOpenerWaitMs)) {
            ssize_t got = 0;
            while ((got = read(ends[0], &report, sizeof report)) < 0 && errno == EINTR) {
            }
            reported = got == static_cast<ssize_t>(sizeof report);
        }
    }
    close(ends[0]);
    return reported ? ResultOfReport(report) : kSuccess;
}

// A document on this machine: a path, or a file: address on no host or "localhost" (its path
// percent-decoded, query and fragment left off). Nothing for an address of any other scheme.
std::optional<std::string> LocalDocument(const std::string& file) {
    size_t colon = 0;
    while (colon < file.size() && (std::isalnum(static_cast<unsigned char>(file[colon])) ||
                                   file[colon] == '+' || file[colon] == '-' || file[colon] == '.'))
        ++colon;
    const bool scheme = colon >= 2 && colon < file.size() && file[colon] == ':' &&
                        std::isalpha(static_cast<unsigned char>(file[0]));
    if (!scheme) return file;
    if (!platform::StartsWithNoCase(file, "file:") || colon != 4) return std::nullopt;
    std::string rest = file.substr(5);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.rfind("//", 0) == 0) {
        const size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? slash : slash - 2);
        if (!host.empty() && !platform::SameTextNoCase(host, "localhost")) return std::nullopt;
        rest = slash == std::string::npos ? std::string("/") : rest.substr(slash);
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

// Whether a local document is missing, looked for in `folder` when its path is relative.
bool MissingDocument(const std::string& file, const char* folder) {
    const std::optional<std::string> path = LocalDocument(file);
    if (!path) return false;
    const std::string where =
        folder && !path->empty() && (*path)[0] != '/' ? std::string(folder) + "/" + *path : *path;
    struct stat info {};
    return stat(where.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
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

    // A document that is not there is told before anything starts.
    if (MissingDocument(lpFile, hasFolder ? lpDirectory : nullptr)) return Result(SE_ERR_FNF);

    const std::string opener = OpenerProgram();
    // A name starting with "-" would read as one of the opener's options; "./" keeps it a file name.
    std::vector<std::string> words{opener,
                                   lpFile[0] == '-' ? std::string("./") + lpFile : std::string(lpFile)};
    // The parameters go as one argument, untouched; xdg-open itself takes only the file.
    if (lpParameters && *lpParameters) words.emplace_back(lpParameters);
    return Result(StartOpener(opener, words, hasFolder ? lpDirectory : nullptr));
}
