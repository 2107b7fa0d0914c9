// Shell open: the desktop's opener (xdg-open) started with an argument vector, never through a shell.
#include <shellapi.h>
#include <windows.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr intptr_t kSuccess = 42;
// How long the opener may take to say whether it found a handler; a slower one counts as started.
constexpr auto kOpenerWait = std::chrono::seconds(5);

HINSTANCE Result(intptr_t value) {
    return reinterpret_cast<HINSTANCE>(value);
}

const char* OpenerProgram() {
    const char* opener = std::getenv("KESMO_OPENER");
    return opener && *opener ? opener : "xdg-open";
}

// xdg-open's exit codes: 1 bad arguments or missing file, 2 file not found, 3 no tool, 4 action failed.
intptr_t ResultOfExit(int status) {
    if (!WIFEXITED(status)) return SE_ERR_NOASSOC;
    switch (WEXITSTATUS(status)) {
        case 0:
            return kSuccess;
        case 1:
        case 2:
            return SE_ERR_FNF;
        default:
            return SE_ERR_NOASSOC;
    }
}

// Waits up to kOpenerWait; an opener still running then is reaped by a thread of its own.
intptr_t AwaitOpener(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kOpenerWait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return ResultOfExit(status);
        // Someone else reaps children (SIGCHLD ignored): the opener did start.
        if (done < 0 && errno != EINTR) return kSuccess;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return kSuccess;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT) {
    if (lpOperation && *lpOperation && strcasecmp(lpOperation, "open") != 0) return Result(SE_ERR_NOASSOC);
    if (!lpFile || !*lpFile) return Result(SE_ERR_FNF);
    if (lpDirectory && *lpDirectory) {
        struct stat info {};
        if (stat(lpDirectory, &info) != 0 || !S_ISDIR(info.st_mode)) return Result(SE_ERR_PNF);
    }

    const std::string opener = OpenerProgram();
    // A name starting with "-" would read as one of the opener's options; "./" keeps it a file name.
    std::vector<std::string> words{opener,
                                   lpFile[0] == '-' ? std::string("./") + lpFile : std::string(lpFile)};
    // The parameters go as one argument, untouched; xdg-open itself takes only the file.
    if (lpParameters && *lpParameters) words.emplace_back(lpParameters);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (lpDirectory && *lpDirectory) posix_spawn_file_actions_addchdir_np(&actions, lpDirectory);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, opener.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Result(rc == ENOMEM ? SE_ERR_OOM : SE_ERR_NOASSOC);
    return Result(AwaitOpener(pid));
}
