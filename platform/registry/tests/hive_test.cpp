// Hive files under crashes, other users, many writers and full disks: real hives, real processes, a real
// small file system. Tests that switch user run as root and drop to user nobody in a child.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "RegistryTestSupport.h"
#include "registry/Hive.h"
#include "registry/HiveTestHooks.h"
#include "registry/RegFile.h"

using namespace kesmo::registry::testing;
namespace fs = std::filesystem;

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

uid_t OwnerOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_uid;
}

// Read system calls this process made so far (reads of the file itself, or of its change counter).
uint64_t ReadCalls() {
    std::ifstream io("/proc/self/io");
    std::string word;
    uint64_t count = 0;
    while (io >> word)
        if (word == "syscr:" && io >> count) break;
    return count;
}

class HiveFiles : public HiveFolder {
  protected:
    // Other users may reach the hives in the test's folder.
    void openFolder() { ASSERT_EQ(chmod(dir_.c_str(), 0755), 0); }
};

// A value stored again with the same type and data costs no commit (nothing in the file moves, no sync,
// no change of the key's last write time); any other type or data is written.
TEST_F(HiveFiles, StoringWhatAValueHoldsCommitsNothing) {
    const char* path = "SOFTWARE\\Kesmo Software\\Install Paths";
    const std::string folder("/opt/kesmo/marlop/\0", 19);
    SetString(HKEY_LOCAL_MACHINE, path, "Kesmo Marlop Wizard 1", "/opt/kesmo/marlop/");
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExA(k, "StartPage", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    auto written = [k] {
        FILETIME ft{};
        EXPECT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, &ft),
                  ERROR_SUCCESS);
        return uint64_t{ft.dwHighDateTime} << 32 | ft.dwLowDateTime;
    };
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
        bool same;
    };
    const std::vector<Case> cases = {
        {"Kesmo Marlop Wizard 1", REG_SZ, folder, true},
        {"KESMO MARLOP WIZARD 1", REG_SZ, folder, true},
        {"StartPage", REG_DWORD, std::string("\1\0\0\0", 4), true},
        {"StartPage", REG_BINARY, std::string("\1\0\0\0", 4), false},
        {"StartPage", REG_DWORD, std::string("\2\0\0\0", 4), false},
        {"Kesmo Marlop Wizard 1", REG_SZ, folder.substr(0, folder.size() - 1), false},
        {"New", REG_SZ, "", false},
        {"New", REG_SZ, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.same ? " (same)" : " (changed)"));
        const auto bytes = FileBytes(machineFile());
        const uint64_t sequence = CommitWord(machineFile(), 1);
        const uint64_t time = written();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(
            RegSetValueExA(k, c.name, 0, c.type, Bytes(c.data.c_str()), static_cast<DWORD>(c.data.size())),
            ERROR_SUCCESS);
        EXPECT_EQ(CommitWord(machineFile(), 1) == sequence, c.same);
        EXPECT_EQ(FileBytes(machineFile()) == bytes, c.same);
        EXPECT_EQ(written() == time, c.same);
        std::vector<BYTE> got(64);
        DWORD type = 0, size = static_cast<DWORD>(got.size());
        ASSERT_EQ(RegQueryValueExA(k, c.name, nullptr, &type, got.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(got.data()), size), c.data);
    }
    RegCloseKey(k);
    // A user who may not write the hive is refused, though the data would not change it.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the writer as user nobody";
    openFolder();
    ASSERT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "Top", 0, REG_SZ, Bytes("x"), 2), ERROR_SUCCESS);
    EXPECT_EQ(AsNobody([] { return RegSetValueExA(HKEY_LOCAL_MACHINE, "Top", 0, REG_SZ, Bytes("x"), 2); }),
              ERROR_ACCESS_DENIED);
}

// Reads right after writes, while the file's times have not settled, are answered from memory with no
// read of the file; a commit by another process is still read at the next call.
TEST_F(HiveFiles, ReadsAfterWritesAskTheFileNothingAndSeeTheNextCommit) {
    const char* path = "SOFTWARE\\Kesmo Software\\Products";
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("Product " + std::to_string(i));
        SetString(HKEY_LOCAL_MACHINE, path, names.back().c_str(), "/opt/kesmo/" + std::to_string(i));
    }
    for (const auto& name : names) ReadString(HKEY_LOCAL_MACHINE, path, name.c_str());
    const uint64_t before = ReadCalls();
    for (int round = 0; round < 25; ++round)
        for (size_t i = 0; i < names.size(); ++i)
            ASSERT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, names[i].c_str()),
                      "/opt/kesmo/" + std::to_string(i));
    EXPECT_LT(ReadCalls() - before, 10u) << "1,000 reads of an unchanged hive read the file";
    for (int round = 0; round < 5; ++round) {
        const std::string text = "moved " + std::to_string(round);
        ASSERT_EQ(InChild([&] {
                      SetString(HKEY_LOCAL_MACHINE, path, "Product 7", text);
                      return 0;
                  }),
                  0);
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, "Product 7"), text);
    }
}

// What this process writes is read back from memory, as the file holds it (a new process reads the same),
// and a commit by another process between two writes of this one is still seen.
TEST_F(HiveFiles, OwnWritesAreReadBackFromMemoryAsTheFileHoldsThem) {
    const std::string app = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\marlop";
    const std::string options = app + "\\Options";
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software", "Seed", "x");
    ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software", "Seed");
    const auto set = [](const std::string& key, const char* name, const std::string& text) {
        return [key, name, text] { SetString(HKEY_LOCAL_MACHINE, key.c_str(), name, text); };
    };
    struct Step {
        const char* what;
        std::function<void()> write;
        std::string key;
        const char* name;
        std::string text;  // empty: not found
        bool fromMemory;
    };
    const std::vector<Step> steps = {
        {"key made",
         [&] {
             HKEY k = nullptr;
             ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, app.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                       nullptr, &k, nullptr),
                       ERROR_SUCCESS);
             RegCloseKey(k);
         },
         app, "", "", true},
        {"value set", set(app, "", "/opt/marlop/marlop"), app, "", "/opt/marlop/marlop", true},
        {"second value set", set(app, "Path", "/opt/marlop/"), app, "Path", "/opt/marlop/", true},
        {"value set by another case", set(app, "PATH", "/opt/other/"), app, "Path", "/opt/other/", true},
        {"first value kept", [] {}, app, "", "/opt/marlop/marlop", true},
        {"key made below", set(options, "Mode", "1"), options, "Mode", "1", true},
        {"another process's commit between",
         [&] {
             ASSERT_EQ(InChild([&] {
                           SetString(HKEY_LOCAL_MACHINE, app.c_str(), "Path", "/elsewhere/");
                           return 0;
                       }),
                       0);
             SetString(HKEY_LOCAL_MACHINE, app.c_str(), "", "/opt/marlop/m2");
         },
         app, "Path", "/elsewhere/", false},
        {"value deleted",
         [&] {
             HKEY k = nullptr;
             ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, app.c_str(), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
             EXPECT_EQ(RegDeleteValueA(k, ""), ERROR_SUCCESS);
             RegCloseKey(k);
         },
         app, "", "", true},
        {"key deleted", [&] { EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, options.c_str()), ERROR_SUCCESS); },
         options, "Mode", "", false},
        {"key made again", set(options, "Mode", "2"), options, "Mode", "2", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.write();
        const uint64_t before = kesmo::registry::StatementsRun();
        LONG rc = ERROR_SUCCESS;
        const std::string text = ReadString(HKEY_LOCAL_MACHINE, step.key.c_str(), step.name, &rc);
        if (step.fromMemory) {
            EXPECT_EQ(kesmo::registry::StatementsRun(), before);
        }
        EXPECT_EQ(text, step.text);
        EXPECT_EQ(rc == ERROR_SUCCESS, !step.text.empty());
        // A new process reads the file itself.
        EXPECT_EQ(InChild([&] {
                      LONG childRc = ERROR_SUCCESS;
                      const std::string read =
                          ReadString(HKEY_LOCAL_MACHINE, step.key.c_str(), step.name, &childRc);
                      return read == step.text && (childRc == ERROR_SUCCESS) == !step.text.empty() ? 0 : 1;
                  }),
                  0);
    }
}

// A key opened by its path is read whole in the transaction that found it, so the query that follows runs
// no statement; a key with more values than are kept whole is still read value by value.
TEST_F(HiveFiles, KeyOpenedByItsPathIsQueriedWithoutAStatement) {
    struct Case {
        const char* key;
        int values;
        bool fromMemory;
    };
    const std::vector<Case> cases = {
        {"SOFTWARE\\Kesmo Software\\Small", 3, true},
        {"SOFTWARE\\Kesmo Software\\Big", 300, false},
    };
    const auto text = [](int i) { return "/opt/kesmo/P" + std::to_string(i) + ".exe"; };
    // Written by another process, so that nothing of them is in this one's memory.
    ASSERT_EQ(InChild([&] {
                  for (const auto& c : cases) {
                      kesmo::registry::HiveBatch batch({kesmo::registry::HiveId::Machine});
                      for (int i = 0; i < c.values; ++i)
                          SetString(HKEY_LOCAL_MACHINE, c.key, ("P" + std::to_string(i)).c_str(), text(i));
                      batch.commit();
                  }
                  return 0;
              }),
              0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.key, 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
        const uint64_t before = kesmo::registry::StatementsRun();
        for (int i : {c.values - 1, 0}) {
            char buf[256];
            DWORD size = sizeof buf, type = 0;
            ASSERT_EQ(RegQueryValueExA(k, ("P" + std::to_string(i)).c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(buf), &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(std::string(buf, size - 1), text(i));
        }
        EXPECT_EQ(kesmo::registry::StatementsRun() == before, c.fromMemory);
        RegCloseKey(k);
    }
}

// A key of thousands of values read one by one, as a list of products is: after the first few reads it is
// kept whole, so the rest run no statements and a name it lacks is known missing; a commit by another
// process is still read at the next call.
TEST_F(HiveFiles, KeyOfThousandsOfValuesReadOneByOneIsKeptWhole) {
    const char* path = "SOFTWARE\\Kesmo Software\\Versions";
    constexpr int kValues = 3000;
    const auto file = [](int i) { return "/opt/kesmo/P" + std::to_string(i) + ".exe"; };
    {
        kesmo::registry::HiveBatch batch({kesmo::registry::HiveId::Machine});
        for (int i = 0; i < kValues; ++i)
            SetString(HKEY_LOCAL_MACHINE, path, ("P" + std::to_string(i)).c_str(), file(i));
        batch.commit();
    }
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, ("P" + std::to_string(i)).c_str()), file(i));
    const uint64_t before = kesmo::registry::StatementsRun();
    for (int i = 0; i < kValues; ++i)
        ASSERT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, ("P" + std::to_string(i)).c_str()), file(i));
    LONG rc = ERROR_SUCCESS;
    ReadString(HKEY_LOCAL_MACHINE, path, "P3000", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    EXPECT_LT(kesmo::registry::StatementsRun() - before, 10u) << "reads of a key kept whole ran statements";
    ASSERT_EQ(InChild([&] {
                  SetString(HKEY_LOCAL_MACHINE, path, "P2999", "moved");
                  SetString(HKEY_LOCAL_MACHINE, path, "P3000", "added");
                  return 0;
              }),
              0);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, "P2999"), "moved");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, "P3000"), "added");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, "P17"), file(17));
}

// The modes of new folders and hives do not depend on the umask: the user's hive is private, the
// machine's readable by all.
TEST_F(HiveFiles, ModesDoNotFollowTheUmask) {
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}, mode_t{0777}}) {
        const std::string folder = dir_ + "/umask" + std::to_string(mask) + "/registry";
        SCOPED_TRACE(folder);
        ASSERT_EQ(InChild([&] {
                      umask(mask);
                      setenv("KESMO_REGISTRY_DIR", folder.c_str(), 1);
                      SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "v", "machine");
                      SetString(HKEY_CURRENT_USER, "Software\\Kesmo", "v", "user");
                      return ::testing::Test::HasFailure() ? 1 : 0;
                  }),
                  0);
        EXPECT_EQ(ModeOf(folder), 0755u);
        EXPECT_EQ(ModeOf(folder + "/machine.db"), 0644u);
        EXPECT_EQ(ModeOf(folder + "/machine.db-commit"), 0644u);
        EXPECT_EQ(ModeOf(folder + "/user.db"), 0600u);
        EXPECT_EQ(ModeOf(folder + "/user.db-commit"), 0600u);
    }
}

// In its home, the user's hive and its folders are made by the home's owner only, private to them;
// root running with that user's HOME neither makes the hive nor writes it, and may read it.
TEST_F(HiveFiles, UserHiveIsMadeAndWrittenOnlyByTheOwnerOfTheHome) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the test's home as user nobody";
    openFolder();
    const std::string home = dir_ + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
    const std::string registry = home + "/.local/share/kesmo/registry";
    const auto inHome = [&](auto body) {
        return [&, body] {
            unsetenv("KESMO_REGISTRY_DIR");
            unsetenv("XDG_DATA_HOME");
            setenv("HOME", home.c_str(), 1);
            return body();
        };
    };
    const auto write = [] {
        HKEY k = nullptr;
        LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kesmo Software\\Marlop Wizard\\Version 1", 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
        if (rc == ERROR_SUCCESS) rc = RegSetValueExA(k, "StartPage", 0, REG_SZ, Bytes("2"), 2);
        RegCloseKey(k);
        return static_cast<int>(rc);
    };
    EXPECT_EQ(InChild(inHome(write)), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_empty(home)) << "root made files in the user's home";

    EXPECT_EQ(AsNobody(inHome([&] {
                  umask(0);
                  return write();
              })),
              0);
    for (const std::string& folder :
         {home + "/.local", home + "/.local/share", home + "/.local/share/kesmo", registry}) {
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;
        EXPECT_EQ(OwnerOf(folder), kNobody) << folder;
    }
    for (const std::string& file : {registry + "/user.db", registry + "/user.db-commit"}) {
        EXPECT_EQ(ModeOf(file), 0600u) << file;
        EXPECT_EQ(OwnerOf(file), kNobody) << file;
    }

    const auto bytes = FileBytes(registry + "/user.db");
    EXPECT_EQ(InChild(inHome(write)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(InChild(inHome([] {
                  return ReadString(HKEY_CURRENT_USER, "Software\\Kesmo Software\\Marlop Wizard\\Version 1",
                                    "StartPage") == "2"
                             ? 0
                             : 1;
              })),
              0);
    EXPECT_EQ(FileBytes(registry + "/user.db"), bytes);
    for (const auto& entry : fs::recursive_directory_iterator(home))
        EXPECT_EQ(OwnerOf(entry.path().string()), kNobody) << entry.path();
}

// A hive folder on a file system that keeps it in memory, so that thousands of commits take seconds.
class MemoryHiveFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string()) + "/kesmo-reg-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        setenv("KESMO_REGISTRY_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KESMO_REGISTRY_DIR");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
};

// Waits shortened for one test, set back after it.
class ShortWaits {
  public:
    explicit ShortWaits(kesmo::registry::WaitBounds bounds) { kesmo::registry::SetWaitBounds(bounds); }
    ~ShortWaits() { kesmo::registry::SetWaitBounds({}); }
    ShortWaits(const ShortWaits&) = delete;
    ShortWaits& operator=(const ShortWaits&) = delete;
};

using namespace std::chrono_literals;

// A child in a write of the machine hive: it holds the hive's turn and SQLite's write lock in an open batch
// that stores "Holder" in HKLM\SOFTWARE\Shared, and then either stops itself (SIGSTOP) or goes on after
// `hold` and commits. The constructor returns once the child holds the hive (and, when stopping, is
// stopped).
class Holder {
  public:
    Holder(bool stop, std::chrono::milliseconds hold = 0ms) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            try {
                kesmo::registry::HiveBatch batch({kesmo::registry::HiveId::Machine});
                HKEY k = nullptr;
                if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, nullptr, 0, KEY_WRITE, nullptr,
                                    &k, nullptr) != ERROR_SUCCESS ||
                    RegSetValueExA(k, "Holder", 0, REG_SZ, Bytes("first"), 6) != ERROR_SUCCESS)
                    _exit(2);
                RegCloseKey(k);
                if (write(ready[1], "h", 1) != 1) _exit(3);
                if (stop) raise(SIGSTOP);
                std::this_thread::sleep_for(hold);
                batch.commit();
            } catch (const kesmo::registry::RegError& e) {
                _exit(4);
            }
            _exit(0);
        }
        close(ready[1]);
        char h = 0;
        held_ = read(ready[0], &h, 1) == 1;
        close(ready[0]);
        int status = 0;
        if (stop) held_ = held_ && waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    ~Holder() {
        if (pid_ > 0) end(SIGKILL);
    }
    bool held() const { return held_; }
    // Sends the signal (SIGCONT lets a stopped holder commit) and waits for the child's end: its exit code.
    int end(int signal) {
        if (pid_ <= 0) return -1;
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// 32 processes writing one key at once, while a writer that came first holds the hive for far longer than
// SQLite's busy wait: every call succeeds, none before the first writer's commit, and every value is
// there afterwards. Writers that polled for SQLite's lock instead of queueing would give up.
TEST_F(MemoryHiveFolder, ThirtyTwoWritersAtOnceAllSucceed) {
    constexpr int kProcesses = 32, kEach = 200;
    // SQLite's wait has to outlast a reader's shared lock on a busy machine (a reader descheduled while it
    // holds it), and still run out well before the first writer lets go.
    ShortWaits waits({.turn = 120s, .busy = 4000ms});
    Holder first(false, 10000ms);
    ASSERT_TRUE(first.held());
    EXPECT_EQ(WriteAtOnce(kProcesses, kEach, "Holder"), 0) << "writers with a failed call";
    EXPECT_EQ(first.end(0), 0);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, DWORD(kProcesses * kEach + 1));
    RegCloseKey(k);
}

// Writers that each keep the turn a little less than the bound, one after another: the last ones wait
// several bounds in the queue, yet none gives up, as the turn keeps passing on. Each writer's first call
// opens its connection to the hive in the queue too: SQLite's busy wait, shorter than a hold here, is
// never what they wait in.
TEST_F(MemoryHiveFolder, WritersQueuedLongerThanTheBoundWhileTheTurnPassesOnAllSucceed) {
    constexpr auto kBound = 1000ms, kHold = 600ms;
    constexpr int kWriters = 8;
    ShortWaits waits({.turn = kBound, .busy = 300ms});
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "Start", "1");
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int i = 0; i < kWriters; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                kesmo::registry::HiveBatch batch({kesmo::registry::HiveId::Machine});
                const std::string name = "w" + std::to_string(i);
                HKEY k = nullptr;
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, KEY_WRITE, &k) !=
                        ERROR_SUCCESS ||
                    RegSetValueExA(k, name.c_str(), 0, REG_SZ, Bytes(name.c_str()),
                                   static_cast<DWORD>(name.size() + 1)) != ERROR_SUCCESS)
                    _exit(2);
                RegCloseKey(k);
                std::this_thread::sleep_for(kHold);
                batch.commit();
            } catch (const kesmo::registry::RegError& e) {
                std::fprintf(stderr, "writer %d: error %d\n", i, static_cast<int>(e.code));
                _exit(4);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    EXPECT_EQ(FailedChildren(children), 0) << "writers that gave up while the turn was passing on";
    // The premise: the queue as a whole lasted several bounds.
    EXPECT_GT(std::chrono::steady_clock::now() - start, 3 * kBound);
    for (int i = 0; i < kWriters; ++i) {
        const std::string name = "w" + std::to_string(i);
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", name.c_str()), name);
    }
}

// A writer stopped (not ended) while it holds its turn keeps the others waiting only for the bound: then
// their writes fail as busy and change nothing, while reads go on. Once it goes on, or is killed (its turn
// dies with it), writes succeed again, here and in processes that were already waiting.
TEST_F(MemoryHiveFolder, AStoppedWriterHoldsOthersUpOnlyForTheBound) {
    ShortWaits waits({.turn = 500ms, .busy = 30s});
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Keep", "kept");
    const std::string hive = dir_ + "/machine.db";
    struct Write {
        const char* name;
        std::function<LONG(const std::string&)> call;
    };
    const std::vector<Write> writes = {
        {"one value",
         [](const std::string& v) {
             return RegSetValueExA(HKEY_LOCAL_MACHINE, v.c_str(), 0, REG_SZ, Bytes(v.c_str()),
                                   static_cast<DWORD>(v.size() + 1));
         }},
        {"a new key",
         [](const std::string& v) {
             HKEY k = nullptr;
             const LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\" + v).c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &k, nullptr);
             RegCloseKey(k);
             return rc;
         }},
        {"an import",
         [](const std::string& v) {
             const kesmo::regfile::Document doc{
                 {{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo", false, {{v, false, REG_SZ, {'1', 0}}}}}};
             std::string error;
             return kesmo::regfile::Import(doc, error);
         }},
    };
    struct Way {
        const char* name;
        int signal;  // what ends the stop
        int holderExit;
    };
    for (const Way& way : {Way{"killed", SIGKILL, 128 + SIGKILL}, Way{"continued", SIGCONT, 0}}) {
        SCOPED_TRACE(way.name);
        Holder stopped(true);
        ASSERT_TRUE(stopped.held());
        const auto bytes = FileBytes(hive);
        for (const auto& w : writes) {
            SCOPED_TRACE(w.name);
            EXPECT_EQ(w.call(std::string("Busy ") + way.name), ERROR_REGISTRY_IO_FAILED);
            EXPECT_EQ(FileBytes(hive), bytes) << "a write that gave up changed the hive";
        }
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Keep"), "kept");
        // A writer waiting with a long bound when the stop ends.
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        const pid_t waiter = fork();
        if (waiter == 0) {
            kesmo::registry::SetWaitBounds({.turn = 20s, .busy = 30s});
            close(start[0]);
            (void)!write(start[1], "w", 1);
            _exit(writes[0].call(std::string("Waited ") + way.name) == ERROR_SUCCESS ? 0 : 1);
        }
        close(start[1]);
        char w = 0;
        (void)!read(start[0], &w, 1);
        close(start[0]);
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(stopped.end(way.signal), way.holderExit);
        int status = 0;
        waitpid(waiter, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the waiting writer failed";
        // This process gave up on three turns; none of them is left held.
        for (const auto& w : writes)
            EXPECT_EQ(w.call(std::string("After ") + way.name), ERROR_SUCCESS) << w.name;
        LONG rc = 0;
        ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "Holder", &rc);
        EXPECT_EQ(rc, way.signal == SIGKILL ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "", (std::string("Waited ") + way.name).c_str()),
                  std::string("Waited ") + way.name);
        EXPECT_EQ(
            ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", (std::string("Busy ") + way.name).c_str(), &rc),
            "");
        EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    }
}

// The commit file removed, or replaced by a copy renamed over it (as a process that finds it damaged
// replaces it), while one writer holds the hive's turn and another waits for it: neither commits through
// the file that left the folder, the one every process opens from now on. A replacement moves by both
// commits and queues the waiting writer, and this process, which read the values in between, reads both.
TEST_F(MemoryHiveFolder, WritersNeverCommitThroughACommitFileThatLeftTheFolder) {
    const std::string hive = dir_ + "/machine.db";
    const std::string commit = hive + "-commit";
    const std::vector<std::pair<const char*, std::function<bool()>>> damages = {
        {"replaced",
         [&] {
             return fs::copy_file(commit, commit + ".new") &&
                    rename((commit + ".new").c_str(), commit.c_str()) == 0;
         }},
        {"removed", [&] { return unlink(commit.c_str()) == 0; }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "Holder", "before");
        SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "Waited", "before");
        Holder stopped(true);
        ASSERT_TRUE(stopped.held());
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        const pid_t waiter = fork();
        if (waiter == 0) {
            close(start[0]);
            (void)!write(start[1], "w", 1);
            HKEY k = nullptr;
            _exit(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, KEY_WRITE, &k) == ERROR_SUCCESS &&
                          RegSetValueExA(k, "Waited", 0, REG_SZ, Bytes("after"), 6) == ERROR_SUCCESS
                      ? 0
                      : 1);
        }
        close(start[1]);
        char w = 0;
        (void)!read(start[0], &w, 1);
        close(start[0]);
        std::this_thread::sleep_for(200ms);  // the waiter waits for the turn

        const int old = open(commit.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(old, 0);
        ASSERT_TRUE(damage());
        const uint64_t sequence = CommitWord(hive, 1), turns = CommitWord(hive, 6);
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "Holder"), "before");
        uint64_t oldWords[7] = {};
        ASSERT_EQ(pread(old, oldWords, sizeof oldWords, 0), static_cast<ssize_t>(sizeof oldWords));

        EXPECT_EQ(stopped.end(SIGCONT), 0);
        int status = 0;
        waitpid(waiter, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the waiting writer failed";
        uint64_t oldWordsAfter[7] = {};
        ASSERT_EQ(pread(old, oldWordsAfter, sizeof oldWordsAfter, 0), static_cast<ssize_t>(sizeof oldWords));
        close(old);
        EXPECT_EQ(oldWordsAfter[1], oldWords[1]) << "a commit moved the sequence of the file that left";
        EXPECT_EQ(oldWordsAfter[2], 0u);
        if (fs::exists(commit)) {
            EXPECT_EQ(CommitWord(hive, 1), sequence + 4) << "not every commit moved the file in the folder";
            EXPECT_EQ(CommitWord(hive, 2), 0u);
            EXPECT_EQ(CommitWord(hive, 6), turns + 1) << "the waiter took its turn elsewhere";
        }
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "Holder"), "first");
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "Waited"), "after");
    }
}

// Imports naming the two hives in opposite orders, from two processes at once: each takes the hives in
// one order, so neither waits for the other for ever, and every import is written.
TEST_F(MemoryHiveFolder, BatchesNamingHivesInOppositeOrdersDoNotWaitForEachOther) {
    constexpr int kImports = 40;
    std::vector<pid_t> children;
    for (const char* first : {"HKEY_CURRENT_USER\\Software", "HKEY_LOCAL_MACHINE\\SOFTWARE"}) {
        const std::string second =
            first[5] == 'C' ? "HKEY_LOCAL_MACHINE\\SOFTWARE" : "HKEY_CURRENT_USER\\Software";
        pid_t pid = fork();
        if (pid == 0) {
            alarm(120);  // a deadlock ends the child, and fails the test
            for (int i = 0; i < kImports; ++i) {
                const std::string name = std::string(first).substr(5, 1) + std::to_string(i);
                kesmo::regfile::Document doc;
                std::string error;
                if (!kesmo::regfile::Parse("Windows Registry Editor Version 5.00\n\n[" + std::string(first) +
                                               "\\Both]\n\"" + name + "\"=\"1\"\n[" + second + "\\Both]\n\"" +
                                               name + "\"=\"2\"\n",
                                           doc, error) ||
                    kesmo::regfile::Import(doc, error) != ERROR_SUCCESS) {
                    std::fprintf(stderr, "import %s: %s\n", name.c_str(), error.c_str());
                    _exit(1);
                }
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExA(root, root == HKEY_CURRENT_USER ? "Software\\Both" : "SOFTWARE\\Both", 0,
                                KEY_READ, &k),
                  ERROR_SUCCESS);
        EXPECT_EQ(ValueNames(k).size(), size_t{2 * kImports});
        RegCloseKey(k);
    }
}

// Children that each run `write(index)` at the same moment (they wait on one pipe the parent closes); the
// result is the number of children whose call failed (the first failures are printed).
int AllAtOnce(int processes, const std::function<LONG(int)>& write) {
    int start[2];
    if (pipe(start) != 0) return processes;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            close(start[1]);
            char go;
            (void)!read(start[0], &go, 1);
            const LONG rc = write(p);
            if (rc != ERROR_SUCCESS)
                std::fprintf(stderr, "process %d: error %ld\n", p, static_cast<long>(rc));
            _exit(rc == ERROR_SUCCESS ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    return FailedChildren(children);
}

// Sixteen processes making the same new hives at once, each with one call: each hive is made whole before
// any writer uses it, so none is turned away busy and every value is there.
TEST_F(MemoryHiveFolder, ProcessesMakingTheSameNewHivesAtOnceAllSucceed) {
    constexpr int kProcesses = 16, kRounds = 8;
    const auto name = [](int p) { return "p" + std::to_string(p); };
    struct Way {
        const char* name;
        std::function<LONG(int)> write;
        std::vector<HKEY> roots;
    };
    const std::vector<Way> ways = {
        {"one value",
         [&](int p) {
             const std::string n = name(p);
             return RegSetValueExA(HKEY_LOCAL_MACHINE, n.c_str(), 0, REG_SZ, Bytes(n.c_str()),
                                   static_cast<DWORD>(n.size() + 1));
         },
         {HKEY_LOCAL_MACHINE}},
        {"import of both hives",
         [&](int p) {
             const std::string n = name(p);
             const std::vector<BYTE> data(n.c_str(), n.c_str() + n.size() + 1);
             const kesmo::regfile::Document doc{{
                 {"HKEY_LOCAL_MACHINE", false, {{n, false, REG_SZ, data}}},
                 {"HKEY_CURRENT_USER", false, {{n, false, REG_SZ, data}}},
             }};
             std::string error;
             const LONG rc = kesmo::regfile::Import(doc, error);
             if (rc != ERROR_SUCCESS) std::fprintf(stderr, "%s\n", error.c_str());
             return rc;
         },
         {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}},
    };
    for (const auto& way : ways) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round));
            const std::string folder =
                dir_ + "/" + std::to_string(&way - ways.data()) + "-" + std::to_string(round);
            setenv("KESMO_REGISTRY_DIR", folder.c_str(), 1);
            ASSERT_EQ(AllAtOnce(kProcesses, way.write), 0) << "processes with a failed call";
            for (HKEY root : way.roots) {
                std::vector<std::string> names;
                for (int p = 0; p < kProcesses; ++p) names.push_back(ReadString(root, "", name(p).c_str()));
                std::vector<std::string> expected;
                for (int p = 0; p < kProcesses; ++p) expected.push_back(name(p));
                EXPECT_EQ(names, expected);
            }
        }
    }
}

// A small file system of its own, filled up on demand.
class FullDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
        std::string pattern = (fs::temp_directory_path() / "kesmo-full-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=512k,mode=0755") != 0) {
            const int error = errno;
            rmdir(dir_.c_str());
            GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(error);
        }
        mounted_ = true;
        setenv("KESMO_REGISTRY_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KESMO_REGISTRY_DIR");
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
        if (!dir_.empty()) rmdir(dir_.c_str());
    }
    // Takes every free block.
    void fill() {
        const int fd = open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        close(fd);
    }
    void makeRoom() { unlink((dir_ + "/filler").c_str()); }
    std::vector<std::string> names() {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(dir_)) all.push_back(entry.path().filename());
        std::sort(all.begin(), all.end());
        return all;
    }
    std::string dir_;
    bool mounted_ = false;
};

// A hive that cannot be made on a full disk leaves nothing behind, so no later call finds an empty hive;
// once there is room it is made.
TEST_F(FullDisk, HiveThatCannotBeMadeLeavesNothing) {
    fill();
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, nullptr),
              ERROR_DISK_FULL);
    EXPECT_EQ(names(), std::vector<std::string>{"filler"});
    LONG rc = 0;
    ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "v", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    makeRoom();
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "v", "made");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "v"), "made");
}

// A write on a full disk reports it and leaves the hive as it was; with room again writes succeed.
TEST_F(FullDisk, WriteOnAFullDiskChangesNothing) {
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Keep", "kept");
    const std::string hive = dir_ + "/machine.db";
    fill();
    const auto bytes = FileBytes(hive);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    for (size_t size : {size_t{100}, size_t{64} << 10}) {
        std::vector<BYTE> data(size, 0x5A);
        EXPECT_EQ(RegSetValueExA(k, "Big", 0, REG_BINARY, data.data(), static_cast<DWORD>(size)),
                  ERROR_DISK_FULL)
            << size;
        EXPECT_EQ(FileBytes(hive), bytes);
        EXPECT_FALSE(fs::exists(hive + "-journal"));
        EXPECT_EQ(CommitWord(hive, 2), 0u);
    }
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Keep"), "kept");
    makeRoom();
    EXPECT_EQ(RegSetValueExA(k, "Big", 0, REG_BINARY, Bytes("ok"), 2), ERROR_SUCCESS);
    RegCloseKey(k);
}

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// What a read of the big value finds: "missing", "<size> x <byte>" when whole, "torn", or the error.
std::string Observe(HKEY root = HKEY_LOCAL_MACHINE, const char* key = "SOFTWARE\\Kesmo") {
    HKEY k = nullptr;
    LONG rc = RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &k);
    if (rc != ERROR_SUCCESS) return "error " + std::to_string(rc);
    DWORD size = 0;
    rc = RegQueryValueExA(k, "Big", nullptr, nullptr, nullptr, &size);
    std::vector<BYTE> data(size);
    if (rc == ERROR_SUCCESS) rc = RegQueryValueExA(k, "Big", nullptr, nullptr, data.data(), &size);
    const std::string keep = ReadString(k, "", "Keep");
    RegCloseKey(k);
    if (rc == ERROR_FILE_NOT_FOUND) return "missing";
    if (rc != ERROR_SUCCESS) return "error " + std::to_string(rc);
    if (keep != "kept") return "lost Keep";
    if (!std::all_of(data.begin(), data.end(), [&](BYTE b) { return b == data[0]; })) return "torn";
    return std::to_string(size) + " x " + std::to_string(data.empty() ? 0 : data[0]);
}

// Observe() in a child (as user nobody when `nobody`), handed back through a pipe.
std::string ObserveIn(bool nobody, HKEY root = HKEY_LOCAL_MACHINE, const char* key = "SOFTWARE\\Kesmo") {
    int out[2];
    if (pipe(out) != 0) return "pipe";
    const auto body = [&] {
        close(out[0]);
        const std::string seen = Observe(root, key);
        return write(out[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size()) ? 0 : 1;
    };
    const int rc = nobody ? AsNobody(body) : InChild(body);
    close(out[1]);
    char buffer[128];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    close(out[0]);
    return rc == 0 && got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "child " + std::to_string(rc);
}

// User nobody in a child that has read the big value (its connection and memory filled) and reads it
// again when asked.
class OpenReader {
  public:
    OpenReader() {
        if (pipe(ask_) != 0 || pipe(tell_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ask_[1]);
            close(tell_[0]);
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
            char go = 0;
            for (int round = 0; round < 2; ++round) {
                const std::string seen = Observe();
                if (write(tell_[1], seen.data(), seen.size()) != static_cast<ssize_t>(seen.size())) _exit(1);
                if (round == 0 && read(ask_[0], &go, 1) != 1) _exit(1);
            }
            _exit(0);
        }
        close(ask_[0]);
        close(tell_[1]);
    }
    ~OpenReader() {
        if (pid_ <= 0) return;
        close(ask_[1]);
        close(tell_[0]);
        waitpid(pid_, nullptr, 0);
    }
    std::string first() { return heard(); }
    std::string again() {
        const char go = 1;
        return write(ask_[1], &go, 1) == 1 ? heard() : "ask";
    }

  private:
    std::string heard() {
        char buffer[128];
        const ssize_t got = read(tell_[0], buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "nothing";
    }
    int ask_[2] = {-1, -1}, tell_[2] = {-1, -1};
    pid_t pid_ = -1;
};

class CrashedWriter : public HiveFiles {};

// A journal that undoes a commit under way: SQLite writes its header's first bytes at the commit.
bool HotJournal(const std::string& journal) {
    const auto bytes = FileBytes(journal);
    return !bytes.empty() && bytes[0] != 0;
}

// A writer killed at random moments and in its commits: a user who may not write the hive reads the last
// committed value while root's journal stays, and root, rolling the journal back, reads the same value.
TEST_F(CrashedWriter, KilledAtRandomOtherUsersStillReadTheLastCommit) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the reader as user nobody";
    openFolder();
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Keep", "kept");
    std::mt19937 random(20261215);
    int hot = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t writer = StartBigWriter(size_t{1} << 20);
        // A journal beside the hive means a write transaction is under way.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(machineFile() + "-journal") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        // Every other round waits for a commit to be writing pages.
        if (round % 2) {
            while (CommitWord(machineFile(), 2) == 0 && std::chrono::steady_clock::now() < deadline) {
            }
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        }
        Kill(writer);
        const std::string journal = machineFile() + "-journal";
        hot += HotJournal(journal);
        const auto hive = FileBytes(machineFile());
        const auto undo = FileBytes(journal);
        const std::string user = ObserveIn(true);
        EXPECT_TRUE(user == "missing" || user.rfind("1048576 x ", 0) == 0) << user;
        EXPECT_EQ(FileBytes(machineFile()), hive) << "the reader changed root's hive";
        EXPECT_EQ(FileBytes(journal), undo) << "the reader changed root's journal";
        EXPECT_EQ(ObserveIn(false), user);
        EXPECT_FALSE(HotJournal(journal));
    }
    std::printf("%d of 12 writers died in their commit\n", hot);
}

// A writer killed while its commit writes pages into the hive: with its journal whole the hive reads as
// before the commit, for a user who may not roll it back too; with the journal deleted or cut the
// hive's state cannot be known, and every call reports it damaged without changing a byte.
TEST_F(CrashedWriter, KilledInItsCommitIsUndoneOrReportedDamaged) {
    const bool asRoot = geteuid() == 0;
    if (asRoot) openFolder();
    struct Variant {
        const char* name;
        std::function<void(const std::string&)> damage;
        bool damaged;
    };
    const std::vector<Variant> variants = {
        {"journal kept", [](const std::string&) {}, false},
        {"journal deleted", [](const std::string& j) { fs::remove(j); }, true},
        {"journal cut in half", [](const std::string& j) { fs::resize_file(j, fs::file_size(j) / 2); }, true},
        {"journal emptied", [](const std::string& j) { fs::resize_file(j, 0); }, true},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        // A kill may land just after the commit's pages were synced: then again, on a fresh hive.
        std::string hive, before, open;
        std::unique_ptr<OpenReader> reader;
        for (int attempt = 0; attempt < 5 && before.empty(); ++attempt) {
            const std::string folder =
                dir_ + "/" + std::to_string(&v - variants.data()) + "-" + std::to_string(attempt);
            setenv("KESMO_REGISTRY_DIR", folder.c_str(), 1);
            hive = folder + "/machine.db";
            SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Keep", "kept");
            const uint64_t start = CommitWord(hive, 1);
            const pid_t writer = StartBigWriter(size_t{8} << 20);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // The second commit, so that the first has made the big value and the file has its size.
            while (CommitWord(hive, 1) < start + 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            // A reader whose connection is open before the writer dies.
            if (asRoot && !v.damaged) {
                reader = std::make_unique<OpenReader>();
                open = reader->first();
            }
            while (CommitWord(hive, 2) == 0 && std::chrono::steady_clock::now() < deadline) {
            }
            Kill(writer);
            if (CommitWord(hive, 2) != 1 || !fs::exists(hive + "-journal")) continue;
            // The writer's n-th commit moved the sequence from start + 2(n-1) to the odd number after it.
            const uint64_t n = (CommitWord(hive, 1) - start + 1) / 2;
            before = "8388608 x " + std::to_string((n - 1) & 0xFF);
        }
        ASSERT_FALSE(before.empty()) << "the writer was never caught in its commit";
        v.damage(hive + "-journal");
        const auto bytes = FileBytes(hive);
        if (v.damaged) {
            for (bool nobody : {true, false}) {
                if (nobody && !asRoot) continue;
                EXPECT_EQ(ObserveIn(nobody), "error " + std::to_string(ERROR_BADDB))
                    << (nobody ? "nobody" : "root");
                EXPECT_EQ(InChild([] {
                              HKEY k = nullptr;
                              char name[8];
                              DWORD cch = sizeof name;
                              return RegSetValueExA(HKEY_LOCAL_MACHINE, "v", 0, REG_SZ, Bytes("x"), 2) ==
                                                 ERROR_BADDB &&
                                             RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &cch, nullptr,
                                                           nullptr, nullptr, nullptr) == ERROR_BADDB &&
                                             RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr,
                                                             0, KEY_ALL_ACCESS, nullptr, &k,
                                                             nullptr) == ERROR_BADDB
                                         ? 0
                                         : 1;
                          }),
                          0);
            }
            EXPECT_EQ(FileBytes(hive), bytes) << "the damaged hive was changed";
            continue;
        }
        if (asRoot) {
            EXPECT_EQ(open.rfind("8388608 x ", 0), 0u) << open;
            EXPECT_EQ(reader->again(), before) << "nobody, open before";
            EXPECT_EQ(ObserveIn(true), before) << "nobody";
            EXPECT_EQ(FileBytes(hive), bytes) << "nobody's read changed root's hive";
            EXPECT_TRUE(fs::exists(hive + "-journal"));
        }
        EXPECT_EQ(ObserveIn(false), before);
        EXPECT_FALSE(fs::exists(hive + "-journal"));
        EXPECT_EQ(CommitWord(hive, 2), 0u);
    }
}

// A child importing both hives in one transaction over and over until killed, the n-th import storing
// "Big" of `size` bytes, all n, in HKLM\SOFTWARE\Kesmo and HKCU\Software\Kesmo.
pid_t StartImporter(size_t size) {
    pid_t pid = fork();
    if (pid == 0) {
        for (int n = 1;; ++n) {
            const std::vector<BYTE> big(size, static_cast<BYTE>(n));
            const kesmo::regfile::Document doc{{
                {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo", false, {{"Big", false, REG_BINARY, big}}},
                {"HKEY_CURRENT_USER\\Software\\Kesmo", false, {{"Big", false, REG_BINARY, big}}},
            }};
            std::string error;
            if (kesmo::regfile::Import(doc, error) != ERROR_SUCCESS) _exit(1);
        }
    }
    return pid;
}

// An import of both hives killed in its commit, while either hive's pages are being written: the user's
// hive is attached to the machine's connection, and its commit file marks its part of the commit too.
// Whatever the moment, both hives read the same import whole (SQLite's super-journal decides for both),
// none is reported damaged, and a user who may not roll the machine's journal back reads what root reads.
TEST_F(CrashedWriter, ImportOfBothHivesKilledInItsCommitKeepsThemTogether) {
    const bool asRoot = geteuid() == 0;
    if (asRoot) openFolder();
    constexpr size_t kSize = size_t{2} << 20;
    int caught = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string folder = dir_ + "/" + std::to_string(round);
        setenv("KESMO_REGISTRY_DIR", folder.c_str(), 1);
        const std::string machine = folder + "/machine.db", user = folder + "/user.db";
        SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Keep", "kept");
        SetString(HKEY_CURRENT_USER, "Software\\Kesmo", "Keep", "kept");
        const uint64_t machineStart = CommitWord(machine, 1), userStart = CommitWord(user, 1);
        const pid_t importer = StartImporter(kSize);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Two imports seen in both commit files: the first made the values, so the next rewrites them.
        while ((CommitWord(machine, 1) < machineStart + 4 || CommitWord(user, 1) < userStart + 4) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        // Even rounds: in the user's pages, the machine's already synced; odd rounds: in the machine's.
        const std::string& marked = round % 2 ? machine : user;
        while (CommitWord(marked, 2) == 0 && std::chrono::steady_clock::now() < deadline) {
        }
        Kill(importer);
        ASSERT_GE(CommitWord(user, 1), userStart + 4) << "the attached hive's commit file saw no commit";
        caught += CommitWord(marked, 2) == 1;
        std::string nobody;
        if (asRoot) nobody = ObserveIn(true);  // first: root's read rolls the journal back
        const std::string machineSeen = ObserveIn(false);
        const std::string userSeen = ObserveIn(false, HKEY_CURRENT_USER, "Software\\Kesmo");
        EXPECT_EQ(machineSeen.rfind("2097152 x ", 0), 0u) << machineSeen;
        EXPECT_EQ(userSeen, machineSeen);
        if (asRoot) {
            EXPECT_EQ(nobody, machineSeen) << "nobody";
        }
        // Once each hive was read no journal is hot, the super-journal is gone and no commit stays marked.
        // (A journal whose commit never began stays, not hot, as SQLite leaves it.)
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find("-mj"), std::string::npos) << entry.path();
        EXPECT_FALSE(HotJournal(machine + "-journal"));
        EXPECT_FALSE(HotJournal(user + "-journal"));
        EXPECT_EQ(CommitWord(machine, 2), 0u);
        EXPECT_EQ(CommitWord(user, 2), 0u);
    }
    EXPECT_GT(caught, 0) << "no import was caught in its commit";
    std::printf("%d of 4 imports died in their commit\n", caught);
}

}  // namespace
