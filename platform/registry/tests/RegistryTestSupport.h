// Test fixtures for the registry: a fresh hive folder per test, named by KESMO_REGISTRY_DIR.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kesmo::registry::testing {

class HiveFolder : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string machineFile() const { return dir_ + "/machine.db"; }
    std::string userFile() const { return dir_ + "/user.db"; }

    // Loads .reg text (the header is added) through the importer.
    void load(const std::string& body);
    // Exports the key as .reg text.
    std::string dump(const std::string& key);

    std::string dir_;
};

// Creates a key (and its path), sets one value, closes it.
void SetString(HKEY root, const char* key, const char* name, const std::string& text);
std::string ReadString(HKEY root, const char* key, const char* name, LONG* rc = nullptr);
std::vector<std::string> ValueNames(HKEY key);
std::vector<std::string> SubKeyNames(HKEY key);
std::vector<unsigned char> FileBytes(const std::string& path);

// `processes` children each store `each` values of their own in HKLM\SOFTWARE\Shared at once; the result
// is the number of children that had a call fail (the first failures are printed). With `before`, each
// written value must find the value of that name there already (written by a writer that came first).
int WriteAtOnce(int processes, int each, const char* before = nullptr);

// Waits for the children: how many did not exit with 0.
int FailedChildren(const std::vector<pid_t>& children);

// A child that stores HKLM\SOFTWARE\Kesmo "Big" of `size` bytes over and over until killed, all bytes of
// its n-th write being n.
pid_t StartBigWriter(size_t size);

inline const BYTE* Bytes(const char* s) {
    return reinterpret_cast<const BYTE*>(s);
}

// Runs `body` in a child process; its result is the child's exit code (0 = every check passed).
template <class F>
int InChild(F body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

constexpr uid_t kNobody = 65534;

// Runs `body` as user nobody in a child process; its result is the child's exit code.
template <class F>
int AsNobody(F body) {
    return InChild([&] {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 100;
        return body();
    });
}

// One 8-byte word of the hive's commit file: 1 the change sequence, 2 the commit-under-way mark.
uint64_t CommitWord(const std::string& hive, int word);

}  // namespace kesmo::registry::testing
