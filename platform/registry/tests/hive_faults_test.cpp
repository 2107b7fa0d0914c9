// Hive files under faults of the machine and of their folder: a power cut at every step of a write, fork()
// beside busy threads, a commit file removed, cut short or replaced, a hive cut to nothing, a folder made
// read-only.
#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <thread>

#include "RegistryTestSupport.h"
#include "registry/HiveTestHooks.h"

using namespace kesmo::registry::testing;
namespace fs = std::filesystem;

namespace {

std::optional<std::string> Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the disk holds after a power cut at one moment: the hive's files by name, and the identity the
// journal had then (the commit file names it by device and inode).
struct Image {
    std::map<std::string, std::string> files;
    dev_t journalDevice = 0;
    ino_t journalInode = 0;
};

// A file layer under the hives' that keeps what a power cut may leave at each step of a write (before each
// write, cut, sync and delete, and at the end): every file as it was at its last sync (the writes since are
// lost), or as it is (they reached the disk), and in both a file deleted without its folder being synced
// back in place. A new file is there once synced (SQLite's unix layer syncs a new journal's folder then).
// The commit file is taken as it is: each of its words that matters after a restart (the commit mark and
// the journal it names) is synced before the next call reaches the files. Set to fail one step, the layer
// returns an I/O error there instead.
struct PowerCuts {
    sqlite3_vfs* unix = nullptr;
    sqlite3_vfs vfs{};
    std::string folder;
    bool armed = false;
    int failAt = -1;
    int steps = 0;
    std::map<std::string, std::optional<std::string>> durable;  // by name; nothing: not on disk
    std::vector<Image> images;

    bool mine(const std::string& path, std::string& name) const {
        if (!armed || path.rfind(folder + "/machine.db", 0) != 0) return false;
        name = path.substr(folder.size() + 1);
        return true;
    }
    void arm(const std::string& dir, int fail) {
        folder = dir;
        failAt = fail;
        steps = 0;
        durable.clear();
        images.clear();
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("machine.db", 0) == 0)
                durable[entry.path().filename().string()] = Contents(entry.path().string());
        armed = true;
    }
    std::vector<Image> disarm() {
        cut();
        armed = false;
        return std::move(images);
    }
    void cut() {
        Image lost, kept;
        std::set<std::string> names;
        for (const auto& [name, bytes] : durable) names.insert(name);
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("machine.db", 0) == 0)
                names.insert(entry.path().filename().string());
        for (const auto& name : names) {
            const auto now = Contents(folder + "/" + name);
            if (name.ends_with("-commit")) {
                if (now) lost.files[name] = kept.files[name] = *now;
                continue;
            }
            const auto on = durable.find(name);
            const bool synced = on != durable.end() && on->second;
            if (synced) lost.files[name] = *on->second;
            if (now) {
                kept.files[name] = *now;
            } else if (synced) {
                kept.files[name] = *on->second;
            }
        }
        struct stat st {};
        if (stat((folder + "/machine.db-journal").c_str(), &st) == 0) {
            lost.journalDevice = kept.journalDevice = st.st_dev;
            lost.journalInode = kept.journalInode = st.st_ino;
        }
        images.push_back(std::move(lost));
        images.push_back(std::move(kept));
    }
    // A step of the write: true when it is the one to fail.
    bool step(const std::string& path) {
        std::string name;
        if (!mine(path, name)) return false;
        cut();
        return steps++ == failAt;
    }
    void synced(const std::string& path) {
        if (std::string name; mine(path, name)) durable[name] = Contents(path);
    }
    void removed(const std::string& path) {
        if (std::string name; mine(path, name)) durable[name] = std::nullopt;
    }
};

PowerCuts gCuts;

struct LayerFile {
    sqlite3_file base;
    sqlite3_file* real;
    std::string path;
};
constexpr size_t kRealAt = (sizeof(LayerFile) + 15) & ~size_t{15};

LayerFile* L(sqlite3_file* f) {
    return reinterpret_cast<LayerFile*>(f);
}
sqlite3_file* R(sqlite3_file* f) {
    return L(f)->real;
}

const sqlite3_io_methods gLayerMethods = {
    3,
    [](sqlite3_file* f) {
        const int rc = R(f)->pMethods->xClose(R(f));
        L(f)->~LayerFile();
        return rc;
    },
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return R(f)->pMethods->xRead(R(f), b, n, o); },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        return gCuts.step(L(f)->path) ? SQLITE_IOERR_WRITE : R(f)->pMethods->xWrite(R(f), b, n, o);
    },
    [](sqlite3_file* f, sqlite3_int64 size) {
        return gCuts.step(L(f)->path) ? SQLITE_IOERR_TRUNCATE : R(f)->pMethods->xTruncate(R(f), size);
    },
    [](sqlite3_file* f, int flags) {
        if (gCuts.step(L(f)->path)) return SQLITE_IOERR_FSYNC;
        const int rc = R(f)->pMethods->xSync(R(f), flags);
        if (rc == SQLITE_OK) gCuts.synced(L(f)->path);
        return rc;
    },
    [](sqlite3_file* f, sqlite3_int64* size) { return R(f)->pMethods->xFileSize(R(f), size); },
    [](sqlite3_file* f, int level) { return R(f)->pMethods->xLock(R(f), level); },
    [](sqlite3_file* f, int level) { return R(f)->pMethods->xUnlock(R(f), level); },
    [](sqlite3_file* f, int* out) { return R(f)->pMethods->xCheckReservedLock(R(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return R(f)->pMethods->xFileControl(R(f), op, arg); },
    [](sqlite3_file* f) { return R(f)->pMethods->xSectorSize(R(f)); },
    [](sqlite3_file* f) { return R(f)->pMethods->xDeviceCharacteristics(R(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return R(f)->pMethods->xShmMap(R(f), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
        return R(f)->pMethods->xShmLock(R(f), offset, n, flags);
    },
    [](sqlite3_file* f) { R(f)->pMethods->xShmBarrier(R(f)); },
    [](sqlite3_file* f, int del) { return R(f)->pMethods->xShmUnmap(R(f), del); },
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
        return R(f)->pMethods->xFetch(R(f), o, n, out);
    },
    [](sqlite3_file* f, sqlite3_int64 o, void* p) { return R(f)->pMethods->xUnfetch(R(f), o, p); },
};

sqlite3_vfs* PowerCutLayer() {
    if (gCuts.unix) return &gCuts.vfs;
    gCuts.unix = sqlite3_vfs_find("unix");
    gCuts.vfs = *gCuts.unix;
    gCuts.vfs.pNext = nullptr;
    gCuts.vfs.zName = "power-cuts";
    gCuts.vfs.szOsFile = static_cast<int>(kRealAt) + gCuts.unix->szOsFile;
    gCuts.vfs.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
        auto* f = new (file) LayerFile{{}, nullptr, name ? name : ""};
        f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealAt);
        f->real->pMethods = nullptr;
        const int rc = gCuts.unix->xOpen(gCuts.unix, name, f->real, flags, out);
        if (rc != SQLITE_OK) {
            if (f->real->pMethods) f->real->pMethods->xClose(f->real);
            f->~LayerFile();
            file->pMethods = nullptr;
            return rc;
        }
        file->pMethods = &gLayerMethods;
        return SQLITE_OK;
    };
    gCuts.vfs.xDelete = [](sqlite3_vfs*, const char* name, int syncFolder) {
        if (gCuts.step(name)) return SQLITE_IOERR_DELETE;
        const int rc = gCuts.unix->xDelete(gCuts.unix, name, syncFolder);
        if (rc == SQLITE_OK && syncFolder) gCuts.removed(name);
        return rc;
    };
    return &gCuts.vfs;
}

class PowerCut : public HiveFolder {
  protected:
    void SetUp() override {
        HiveFolder::SetUp();
        kesmo::registry::SetLowerFileLayer(PowerCutLayer());
    }
    void TearDown() override {
        kesmo::registry::SetLowerFileLayer(nullptr);
        HiveFolder::TearDown();
    }
    // The tree under `key` as the registry reads it from the files a power cut left, copied into a folder of
    // their own (after the restart each file is the one it was: the commit file's journal identity follows
    // the copy).
    std::string readAfterRestart(const Image& image, const std::string& key) {
        const std::string folder = dir_ + "/restart " + std::to_string(restarts_++);
        fs::create_directory(folder);
        for (const auto& [name, bytes] : image.files)
            std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
        struct stat journal {};
        auto commit = image.files.find("machine.db-commit");
        if (commit != image.files.end() && stat((folder + "/machine.db-journal").c_str(), &journal) == 0) {
            std::string words = commit->second;
            uint64_t device = 0, inode = 0;
            std::memcpy(&device, words.data() + 32, 8);
            std::memcpy(&inode, words.data() + 40, 8);
            if (device == image.journalDevice && inode == image.journalInode) {
                device = journal.st_dev;
                inode = journal.st_ino;
                std::memcpy(words.data() + 32, &device, 8);
                std::memcpy(words.data() + 40, &inode, 8);
                std::ofstream(folder + "/machine.db-commit", std::ios::binary) << words;
            }
        }
        setenv("KESMO_REGISTRY_DIR", folder.c_str(), 1);
        const std::string seen = dump(key);
        setenv("KESMO_REGISTRY_DIR", dir_.c_str(), 1);
        return seen;
    }
    int restarts_ = 0;
};

// A power cut at any step of a value set, a key delete and a key create, and the same writes failing at
// each step with an I/O error: after the restart, every call that returned success is there, every call
// that failed is not, and whatever the moment the tree is whole, before or after the call.
TEST_F(PowerCut, EveryWriteThatReturnedIsKeptAndNoneIsTorn) {
    load(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo\\Settings]\n\"Color\"=\"red\"\n\"Size\"=\"big\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo\\Doomed]\n\"Left\"=\"over\"\n");
    const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo";
    struct Write {
        const char* name;
        std::function<LONG()> run;
    };
    const std::vector<Write> writes = {
        {"value set",
         [] {
             HKEY k = nullptr;
             LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo\\Settings", 0, KEY_SET_VALUE, &k);
             if (rc != ERROR_SUCCESS) return rc;
             rc = RegSetValueExA(k, "Color", 0, REG_SZ, Bytes("blue"), 5);
             RegCloseKey(k);
             return rc;
         }},
        {"key deleted", [] { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo\\Doomed"); }},
        {"key created",
         [] {
             HKEY k = nullptr;
             const LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo\\Made", 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &k, nullptr);
             if (rc == ERROR_SUCCESS) RegCloseKey(k);
             return rc;
         }},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.name);
        const std::string before = dump(key);
        struct Run {
            std::vector<Image> images;
            LONG rc;
        };
        std::vector<Run> runs;
        // Failing at each step in turn, until one step past the last: that run succeeds.
        for (int failAt = 0;; ++failAt) {
            ASSERT_LT(failAt, 200);
            gCuts.arm(dir_, failAt);
            const LONG rc = write.run();
            const int steps = gCuts.steps;
            runs.push_back({gCuts.disarm(), rc});
            if (rc == ERROR_SUCCESS) {
                ASSERT_LE(steps, failAt) << "a step failed and the call succeeded";
                break;
            }
            ASSERT_EQ(dump(key), before) << "the call failed at step " << failAt << " with " << rc;
        }
        const std::string after = dump(key);
        ASSERT_NE(after, before);
        int wrong = 0;
        for (size_t r = 0; r < runs.size() && wrong < 3; ++r)
            for (size_t i = 0; i < runs[r].images.size() && wrong < 3; ++i) {
                const std::string seen = readAfterRestart(runs[r].images[i], key);
                const bool last = i + 2 >= runs[r].images.size();
                const bool succeeded = runs[r].rc == ERROR_SUCCESS;
                const bool right =
                    last ? seen == (succeeded ? after : before) : seen == before || seen == after;
                if (!right)
                    ADD_FAILURE() << ++wrong << ": run " << r << (succeeded ? " (succeeded)" : " (failed)")
                                  << ", cut "
                                  << (last ? "after the call returned" : "at step " + std::to_string(i / 2))
                                  << (i % 2 ? ", writes since the sync kept" : ", writes since the sync lost")
                                  << ", read:\n"
                                  << seen << "\nbefore:\n"
                                  << before << "\nafter:\n"
                                  << after;
            }
    }
}

class HiveFaults : public HiveFolder {};

// fork() while one thread reads and another writes, each inside a registry call most of the time: every
// child reads and writes at once (a child that hangs is ended by its alarm and counted as failed).
TEST_F(HiveFaults, ForkBesideBusyThreadsLeavesWorkingChildren) {
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Busy", "0");
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, writes{0};
    std::thread reader([&] {
        while (!stop) {
            HKEY k = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
                continue;
            char data[32];
            DWORD size = sizeof data;
            if (RegQueryValueExA(k, "Busy", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) ==
                ERROR_SUCCESS)
                ++reads;
            RegCloseKey(k);
        }
    });
    std::thread writer([&] {
        for (int n = 1; !stop; ++n) {
            const std::string text = std::to_string(n);
            HKEY k = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS)
                continue;
            if (RegSetValueExA(k, "Busy", 0, REG_SZ, Bytes(text.c_str()),
                               static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS)
                ++writes;
            RegCloseKey(k);
        }
    });
    std::vector<pid_t> children;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(20);
            const std::string name = "Child " + std::to_string(i);
            HKEY k = nullptr;
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &k, nullptr) != ERROR_SUCCESS ||
                RegSetValueExA(k, name.c_str(), 0, REG_SZ, Bytes(name.c_str()),
                               static_cast<DWORD>(name.size() + 1)) != ERROR_SUCCESS)
                _exit(1);
            RegCloseKey(k);
            LONG rc = ERROR_SUCCESS;
            if (ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", name.c_str(), &rc) != name) _exit(2);
            ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Busy", &rc);
            _exit(rc == ERROR_SUCCESS ? 0 : 3);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    const int failed = FailedChildren(children);
    stop = true;
    reader.join();
    writer.join();
    EXPECT_EQ(failed, 0) << "of 20 children";
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(writes.load(), 0);
    for (int i = 0; i < 20; ++i) {
        const std::string name = "Child " + std::to_string(i);
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", name.c_str()), name);
    }
}

// Stores `text` as HKLM\\<key> "Value"; the call's result.
LONG Store(const char* key, const char* text) {
    HKEY k = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(k, "Value", 0, REG_SZ, Bytes(text), static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(k);
    return rc;
}

// The commit file removed, cut to nothing, cut to 100 bytes or replaced (by a copy renamed over it) while a
// process has it mapped and has read a key as missing: that process neither faults nor keeps its old answer,
// whether it writes next itself or another process does; and the hive ends with a whole commit file again.
TEST_F(HiveFaults, CommitFileRemovedCutOrReplacedIsNoticedAtTheNextCall) {
    struct Damage {
        const char* name;
        std::function<bool(const std::string&)> apply;
    };
    const std::vector<Damage> damages = {
        {"removed", [](const std::string& file) { return unlink(file.c_str()) == 0; }},
        {"cut to 0 bytes", [](const std::string& file) { return truncate(file.c_str(), 0) == 0; }},
        {"cut to 100 bytes", [](const std::string& file) { return truncate(file.c_str(), 100) == 0; }},
        {"replaced",
         [](const std::string& file) {
             return fs::copy_file(file, file + ".new") && rename((file + ".new").c_str(), file.c_str()) == 0;
         }},
    };
    int round = 0;
    for (const auto& damage : damages)
        for (const bool across : {false, true}) {
            SCOPED_TRACE(std::string(damage.name) +
                         (across ? ", another process writes" : ", this one writes"));
            const std::string folder = dir_ + "/" + std::to_string(round++);
            setenv("KESMO_REGISTRY_DIR", folder.c_str(), 1);
            const std::string commit = folder + "/machine.db-commit";
            // In a child: a fault ends it, not the test.
            const int rc = InChild([&] {
                if (Store("SOFTWARE\\Kesmo", "before") != ERROR_SUCCESS) return 1;
                LONG missing = ERROR_SUCCESS;
                ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo\\Made", "Value", &missing);
                if (missing != ERROR_FILE_NOT_FOUND) return 2;
                if (!damage.apply(commit)) return 3;
                if (ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Value") != "before") return 4;
                const int made = across                                                    ? InChild([] {
                    return Store("SOFTWARE\\Kesmo\\Made", "made") == ERROR_SUCCESS ? 0 : 1;
                })
                                 : Store("SOFTWARE\\Kesmo\\Made", "made") == ERROR_SUCCESS ? 0
                                                                                           : 1;
                if (made != 0) return 5;
                if (ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo\\Made", "Value") != "made") return 6;
                // And the next commit, by either, is seen by the other.
                if (InChild([] { return Store("SOFTWARE\\Kesmo", "after") == ERROR_SUCCESS ? 0 : 1; }) != 0)
                    return 7;
                if (ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Value") != "after") return 8;
                if (Store("SOFTWARE\\Kesmo\\Made", "again") != ERROR_SUCCESS) return 9;
                return InChild([] {
                           return ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo\\Made", "Value") == "again"
                                      ? 0
                                      : 1;
                       }) == 0
                           ? 0
                           : 10;
            });
            EXPECT_EQ(rc, 0) << "(200: the process died)";
            const auto bytes = FileBytes(commit);
            EXPECT_EQ(bytes.size(), 4096u);
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::min<size_t>(8, bytes.size())),
                      "KREGCMT1");
        }
}

// The commit file cut, cut to nothing or removed again and again while processes write and read: another
// process may do it between any check of the file and the next touch of its mapping, which must not fault.
// No process dies; a value a call stored is read back by that process at once; calls may fail meanwhile.
// Some writes come from new processes, whose first call maps the file.
TEST_F(HiveFaults, CommitFileCutOverAndOverWhileProcessesWriteKillsNone) {
    ASSERT_EQ(Store("SOFTWARE\\Kesmo", "start"), ERROR_SUCCESS);
    const std::string commit = machineFile() + "-commit";
    constexpr int kWriters = 4, kEach = 150;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string key = "SOFTWARE\\Kesmo\\W" + std::to_string(w);
            for (int i = 0; i < kEach; ++i) {
                const std::string text = std::to_string(i);
                const auto StoredAndRead = [&] {
                    return Store(key.c_str(), text.c_str()) != ERROR_SUCCESS ||
                           ReadString(HKEY_LOCAL_MACHINE, key.c_str(), "Value") == text;
                };
                if (i % 10 == 0) {
                    const int rc = InChild([&] { return StoredAndRead() ? 0 : 1; });
                    if (rc != 0) _exit(rc == 200 ? 3 : 2);
                } else if (!StoredAndRead()) {
                    _exit(1);
                }
            }
            _exit(0);
        }
        writers.push_back(pid);
    }
    std::atomic<bool> done{false};
    std::thread damage([&] {
        for (int i = 0; !done.load(); ++i) {
            if (i % 3 == 0)
                truncate(commit.c_str(), 0);
            else if (i % 3 == 1)
                truncate(commit.c_str(), 100);
            else
                unlink(commit.c_str());
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::map<int, int> ends;  // exit code (128 + signal for a death) to the writers that ended so
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        ++ends[WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)];
    }
    done = true;
    damage.join();
    EXPECT_EQ(ends, (std::map<int, int>{{0, kWriters}}))
        << "1: a stored value read back otherwise, 2: the same in a new process, 3 or 128+: a process died";
}

// A hive whose commit file went while no writer was in its commit reads as before in a new process, and
// its next writer makes a new one.
TEST_F(HiveFaults, HiveWithoutItsCommitFileReadsAndGetsANewOne) {
    ASSERT_EQ(Store("SOFTWARE\\Kesmo", "kept"), ERROR_SUCCESS);
    const std::string commit = machineFile() + "-commit";
    for (const off_t size : {off_t{-1}, off_t{0}, off_t{100}}) {
        SCOPED_TRACE(size);
        if (size < 0) {
            ASSERT_EQ(unlink(commit.c_str()), 0);
        } else {
            ASSERT_EQ(truncate(commit.c_str(), size), 0);
        }
        const std::string now = "kept " + std::to_string(size);
        EXPECT_EQ(
            InChild([] {
                return ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Value").starts_with("kept") ? 0 : 1;
            }),
            0);
        EXPECT_EQ(InChild([&] { return Store("SOFTWARE\\Kesmo", now.c_str()) == ERROR_SUCCESS ? 0 : 1; }), 0);
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Value"), now);
        EXPECT_EQ(FileBytes(commit).size(), 4096u);
        EXPECT_EQ(CommitWord(machineFile(), 2), 0u);
    }
}

// A read's answer, as "<code> <text>".
std::string Answer(const char* key, const char* name) {
    LONG rc = ERROR_SUCCESS;
    const std::string text = ReadString(HKEY_LOCAL_MACHINE, key, name, &rc);
    return std::to_string(rc) + " " + text;
}

// Answer() in a new process.
std::string AnswerElsewhere(const char* key, const char* name) {
    int out[2];
    if (pipe(out) != 0) return "pipe";
    const int rc = InChild([&] {
        close(out[0]);
        const std::string seen = Answer(key, name);
        return write(out[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size()) ? 0 : 1;
    });
    close(out[1]);
    char buffer[256];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    close(out[0]);
    return rc == 0 && got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "child " + std::to_string(rc);
}

// A hive cut to nothing under a running process: what that process reads from the file is what a new
// process reads (an empty hive) from its next call, and what it kept in memory from the next look at the
// file (within a second, as any write made without this layer); its next write sets the hive up afresh.
TEST_F(HiveFaults, HiveCutToNothingReadsAsInANewProcess) {
    ASSERT_EQ(Store("SOFTWARE\\Kesmo", "kept"), ERROR_SUCCESS);
    ASSERT_EQ(Answer("SOFTWARE\\Kesmo", "Value"), "0 kept");
    ASSERT_EQ(truncate(machineFile().c_str(), 0), 0);
    EXPECT_EQ(AnswerElsewhere("SOFTWARE\\Other", "Value"), "2 ");
    EXPECT_EQ(Answer("SOFTWARE\\Other", "Value"), AnswerElsewhere("SOFTWARE\\Other", "Value"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Answer("SOFTWARE\\Kesmo", "Value"), AnswerElsewhere("SOFTWARE\\Kesmo", "Value"));
    HKEY root = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &root), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeyNames(root).empty());
    RegCloseKey(root);
    EXPECT_EQ(Store("SOFTWARE\\Kesmo", "again"), ERROR_SUCCESS);
    EXPECT_EQ(AnswerElsewhere("SOFTWARE\\Kesmo", "Value"), "0 again");
}

// Sets or clears a folder's immutable flag (which root too must obey); false when the file system has none.
bool Immutable(const std::string& folder, bool on) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

// A folder made read-only under a process that has just written there: its next write is refused as
// ERROR_ACCESS_DENIED at once, as every write after, whether the folder's mode refuses it (user nobody's
// folder made 0555; root passes over modes) or its immutable flag does (root too).
TEST_F(HiveFaults, FolderMadeReadOnlyRefusesTheFirstWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the writer as user nobody and to set the flag";
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const auto refused = [](const std::string& folder, const std::function<bool()>& lock) {
        if (Store("SOFTWARE\\Kesmo", "first") != ERROR_SUCCESS) return 1;
        if (!lock()) return 2;
        for (int i = 0; i < 3; ++i) {
            const LONG write = Store("SOFTWARE\\Kesmo", ("next " + std::to_string(i)).c_str());
            if (write != ERROR_ACCESS_DENIED) return write == ERROR_CANTOPEN ? 11 : 10;
        }
        (void)folder;
        return Answer("SOFTWARE\\Kesmo", "Value") == "0 first" ? 0 : 3;
    };
    const std::string byMode = dir_ + "/nobody's";
    ASSERT_EQ(mkdir(byMode.c_str(), 0755), 0);
    ASSERT_EQ(chown(byMode.c_str(), kNobody, kNobody), 0);
    setenv("KESMO_REGISTRY_DIR", byMode.c_str(), 1);
    EXPECT_EQ(AsNobody([&] { return refused(byMode, [&] { return chmod(byMode.c_str(), 0555) == 0; }); }), 0)
        << "mode 0555 (10: another error, 11: ERROR_CANTOPEN)";
    chmod(byMode.c_str(), 0755);
    const std::string byFlag = dir_ + "/immutable";
    ASSERT_EQ(mkdir(byFlag.c_str(), 0755), 0);
    setenv("KESMO_REGISTRY_DIR", byFlag.c_str(), 1);
    if (!Immutable(byFlag, true) || !Immutable(byFlag, false)) GTEST_SKIP() << "no immutable flag here";
    EXPECT_EQ(InChild([&] { return refused(byFlag, [&] { return Immutable(byFlag, true); }); }), 0)
        << "immutable (10: another error, 11: ERROR_CANTOPEN)";
    Immutable(byFlag, false);
}

}  // namespace
