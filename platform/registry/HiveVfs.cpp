// SQLite's unix file layer with the hive's commit file added. The layer is made the process's default, so
// that every connection of this process that writes a hive, ours or not, keeps the commit file current.
//
// The commit file (4096 bytes, mapped by every process that opens the hive):
//   0  "KREGCMT1"
//   8  change sequence: odd from a commit's first page write until its locks are released
//   16 1 while a commit's pages are being written into the hive (cleared once they are synced)
//   24 size, 32 device and 40 inode of the journal that can undo those pages
//   48 turns taken: moved by every writer as it takes its turn, so a waiter sees the queue move
// A byte far past its end is the writers' queue: a blocking lock there lets writers in one at a time.
#include "registry/HiveVfs.h"
#include "core/MappingGuard.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace kesmo::registry {

namespace {

constexpr size_t kCommitSize = 4096;
constexpr char kCommitMagic[8] = {'K', 'R', 'E', 'G', 'C', 'M', 'T', '1'};
constexpr off_t kTurnByte = 8192;
enum Word { kSequence = 1, kDirty = 2, kJournalSize = 3, kJournalDevice = 4, kJournalInode = 5, kTurns = 6 };

sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gHiveVfs;
sqlite3_io_methods gMethods;

struct HiveFile {
    sqlite3_file base;
    sqlite3_file* real = nullptr;
    bool main = false;
    std::string path;
    int commitFd = -1;
    uint64_t* commit = nullptr;  // the mapped commit file
    bool commitWritable = false;
    int lock = SQLITE_LOCK_NONE;
    bool wrote = false;   // pages written under the current lock
    bool marked = false;  // this connection set the dirty word
    bool turn = false;
    int turnFd = -1;       // the descriptor whose lock is the turn: commitFd, or one a waiter opened for it
    bool moved = false;    // another commit file mapped since CommitSequenceWord last told
    uint64_t wholeIn = 0;  // the call in which the mapping was last found whole (0: none)
    bool namedIn = false;  // and also the folder's commit file by name, in that call
    dev_t dev = 0;         // the mapped file's
    ino_t ino = 0;
};

// The registry call under way on this thread (0: none, or a connection that is not the registry's). A
// mapping found whole is trusted for the rest of the call, until the call waits (a lock, the turn) and
// so gets a new number; a commit's own touches of the words ask again.
std::atomic<uint64_t> gCalls{0};
thread_local uint64_t tCall = 0;

void CallWaited() {
    if (tCall) tCall = gCalls.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::atomic_ref<uint64_t> At(HiveFile* f, Word w) {
    return std::atomic_ref<uint64_t>(f->commit[w]);
}

bool LockTurn(int fd, short type, int command) {
    struct flock turn {};
    turn.l_type = type;
    turn.l_whence = SEEK_SET;
    turn.l_start = kTurnByte;
    turn.l_len = 1;
    int rc;
    do rc = fcntl(fd, command, &turn);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Locks are let go explicitly, never by closing alone: a child forked meanwhile shares the descriptor's
// open file, and with it the lock.
void DropTurn(HiveFile* f) {
    if (f->turn) LockTurn(f->turnFd, F_UNLCK, F_OFD_SETLK);
    if (f->turnFd >= 0 && f->turnFd != f->commitFd) close(f->turnFd);
    f->turnFd = -1;
    f->turn = false;
}

void UnmapCommit(HiveFile* f) {
    DropTurn(f);
    f->wholeIn = 0;
    f->namedIn = false;
    if (f->commit) {
        platform::UnguardMapping(f->commit);
        munmap(f->commit, kCommitSize);
    }
    if (f->commitFd >= 0) close(f->commitFd);
    f->commit = nullptr;
    f->commitFd = -1;
}

void MapCommit(HiveFile* f) {
    const std::string file = CommitFileOf(f->path);
    bool writable = true;
    int fd = open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) return;
    struct stat st;
    void* map = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kCommitSize))
        map = mmap(nullptr, kCommitSize, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, fd, 0);
    // Another process may cut the file at any moment, also between a check that found it whole and the next
    // touch of its words: the touch then reads zeros instead of faulting, and the next check finds it cut.
    if (map != MAP_FAILED) platform::GuardMapping(map, kCommitSize);
    if (map == MAP_FAILED || std::memcmp(map, kCommitMagic, sizeof kCommitMagic) != 0) {
        if (map != MAP_FAILED) {
            platform::UnguardMapping(map);
            munmap(map, kCommitSize);
        }
        close(fd);
        return;
    }
    f->commitFd = fd;
    f->commit = static_cast<uint64_t*>(map);
    f->commitWritable = writable;
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    // Just opened by its name and found whole.
    f->wholeIn = tCall;
    f->namedIn = true;
}

// Whether the mapped commit file is still whole and still in a folder: a file cut short under the mapping
// would fault at the next touch of a word past its end (SIGBUS), and words moved in a removed or replaced
// file reach no other process. Every call that touches the words asks first, once per registry call
// unless `fresh` (a commit's touches); with `byName`, the file must also be the one the hive's commit file
// name leads to now (one moved aside keeps its links).
bool Whole(HiveFile* f, bool byName = false, bool fresh = false) {
    if (!f->commit) return false;
    const bool checked = !fresh && tCall && f->wholeIn == tCall;
    if (checked && (!byName || f->namedIn)) return true;
    // Found whole in this call already: only the name is left to ask.
    struct stat st, named;
    const bool whole = (checked || (fstat(f->commitFd, &st) == 0 &&
                                    st.st_size >= static_cast<off_t>(kCommitSize) && st.st_nlink > 0)) &&
                       (!byName || (stat(CommitFileOf(f->path).c_str(), &named) == 0 &&
                                    named.st_dev == f->dev && named.st_ino == f->ino));
    if (!whole || f->wholeIn != tCall) f->namedIn = false;
    f->wholeIn = whole ? tCall : 0;
    f->namedIn = whole && (f->namedIn || byName);
    return whole;
}

// Maps the commit file in the folder now (if any) in place of the one mapped, letting go of a turn taken
// on that one.
void Follow(HiveFile* f) {
    UnmapCommit(f);
    MapCommit(f);
    f->moved = true;
}

// Drops a mapping that is no longer the hive's commit file, or no longer whole, and maps the one in the
// folder now (if any). Not while this connection holds a lock or the turn: a commit under way keeps its file.
bool Remap(HiveFile* f, bool byName) {
    if (!f->commit || f->lock != SQLITE_LOCK_NONE || f->turn || Whole(f, byName)) return false;
    Follow(f);
    return true;
}

std::string JournalOf(const HiveFile* f) {
    return f->path + "-journal";
}

// A dirty word left by a writer that died: the journal it wrote must still be there, whole, to undo it.
bool Verifiable(HiveFile* f) {
    if (At(f, kDirty).load(std::memory_order_acquire) == 0) return true;
    struct stat st;
    if (stat(JournalOf(f).c_str(), &st) != 0) return false;
    return static_cast<uint64_t>(st.st_dev) == At(f, kJournalDevice).load() &&
           static_cast<uint64_t>(st.st_ino) == At(f, kJournalInode).load() &&
           static_cast<uint64_t>(st.st_size) >= At(f, kJournalSize).load();
}

void Persist(HiveFile* f) {
    msync(f->commit, kCommitSize, MS_SYNC);
}

HiveFile* Of(sqlite3_file* file) {
    return reinterpret_cast<HiveFile*>(file);
}

int Close(sqlite3_file* file) {
    HiveFile* f = Of(file);
    int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    UnmapCommit(f);
    f->~HiveFile();
    return rc;
}

int Read(sqlite3_file* file, void* buf, int amount, sqlite3_int64 offset) {
    return Of(file)->real->pMethods->xRead(Of(file)->real, buf, amount, offset);
}

int Write(sqlite3_file* file, const void* buf, int amount, sqlite3_int64 offset) {
    HiveFile* f = Of(file);
    // The first page of a commit: this connection holds the hive's exclusive lock, so no other writer is
    // in a commit of it, and a commit file removed or replaced since it was mapped is left for the one in
    // the folder now, whose words the other processes read.
    if (f->main && f->commit && !f->wrote && !Whole(f, true, true)) Follow(f);
    if (f->main && f->commit && f->commitWritable && !f->wrote) {
        f->wrote = true;
        const uint64_t seq = At(f, kSequence).load();
        At(f, kSequence).store(seq + ((seq & 1) ? 2 : 1), std::memory_order_release);
        // The journal is synced before the first page is written; a reader that later finds this word
        // set knows the hive may hold a part of the commit and checks that this journal is still whole.
        struct stat st;
        if (stat(JournalOf(f).c_str(), &st) == 0 && st.st_size > 0) {
            At(f, kJournalSize).store(static_cast<uint64_t>(st.st_size));
            At(f, kJournalDevice).store(static_cast<uint64_t>(st.st_dev));
            At(f, kJournalInode).store(static_cast<uint64_t>(st.st_ino));
            At(f, kDirty).store(1, std::memory_order_release);
            Persist(f);
            f->marked = true;
        }
    }
    return f->real->pMethods->xWrite(f->real, buf, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    return Of(file)->real->pMethods->xTruncate(Of(file)->real, size);
}

int Sync(sqlite3_file* file, int flags) {
    HiveFile* f = Of(file);
    int rc = f->real->pMethods->xSync(f->real, flags);
    if (rc == SQLITE_OK && f->main && f->marked && Whole(f, false, true)) {
        // Every page of the commit is on disk: the hive no longer needs the journal to be whole.
        At(f, kDirty).store(0, std::memory_order_release);
        Persist(f);
        f->marked = false;
    }
    return rc;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    return Of(file)->real->pMethods->xFileSize(Of(file)->real, size);
}

int Lock(sqlite3_file* file, int level) {
    HiveFile* f = Of(file);
    int rc = f->real->pMethods->xLock(f->real, level);
    if (rc != SQLITE_OK || !f->main) return rc;
    if (f->lock == SQLITE_LOCK_NONE) {
        if (!f->commit) MapCommit(f);
        // A file cut short since it was mapped is mapped anew (or left alone, while this connection holds
        // its turn).
        bool whole = Whole(f);
        if (f->commit && !whole) whole = Remap(f, false) && f->commit;
        // Under the shared lock no writer is in its commit: a dirty word is a dead writer's.
        if (whole && !Verifiable(f)) {
            f->real->pMethods->xUnlock(f->real, SQLITE_LOCK_NONE);
            return SQLITE_CORRUPT;
        }
    }
    f->lock = level;
    return rc;
}

int Unlock(sqlite3_file* file, int level) {
    HiveFile* f = Of(file);
    int rc = f->real->pMethods->xUnlock(f->real, level);
    if (!f->main) return rc;
    if (level <= SQLITE_LOCK_SHARED && f->wrote) {
        f->wrote = false;
        if (!Whole(f, false, true)) {
            f->marked = false;
            f->lock = level;
            return rc;
        }
        if (f->marked) {
            // Without a sync (synchronous=OFF) the commit is over once its journal is gone.
            struct stat st;
            if (stat(JournalOf(f).c_str(), &st) != 0 || st.st_size == 0) {
                At(f, kDirty).store(0, std::memory_order_release);
                f->marked = false;
            }
        }
        At(f, kSequence).fetch_add(1, std::memory_order_acq_rel);
    }
    f->lock = level;
    return rc;
}

int CheckReservedLock(sqlite3_file* file, int* out) {
    return Of(file)->real->pMethods->xCheckReservedLock(Of(file)->real, out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
    return Of(file)->real->pMethods->xFileControl(Of(file)->real, op, arg);
}

int SectorSize(sqlite3_file* file) {
    return Of(file)->real->pMethods->xSectorSize(Of(file)->real);
}

int DeviceCharacteristics(sqlite3_file* file) {
    return Of(file)->real->pMethods->xDeviceCharacteristics(Of(file)->real);
}

int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
    return Of(file)->real->pMethods->xShmMap(Of(file)->real, page, size, extend, out);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Of(file)->real->pMethods->xShmLock(Of(file)->real, offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) {
    Of(file)->real->pMethods->xShmBarrier(Of(file)->real);
}

int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    return Of(file)->real->pMethods->xShmUnmap(Of(file)->real, deleteFlag);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return Of(file)->real->pMethods->xFetch(Of(file)->real, offset, amount, out);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return Of(file)->real->pMethods->xUnfetch(Of(file)->real, offset, page);
}

size_t RealOffset() {
    return (sizeof(HiveFile) + 15) & ~size_t{15};
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    HiveFile* f = new (file) HiveFile;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + RealOffset());
    f->real->pMethods = nullptr;
    int rc = gReal->xOpen(gReal, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods) f->real->pMethods->xClose(f->real);
        f->~HiveFile();
        file->pMethods = nullptr;
        return rc;
    }
    f->base.pMethods = &gMethods;
    if ((flags & SQLITE_OPEN_MAIN_DB) && name) {
        f->main = true;
        f->path = name;
        MapCommit(f);
    }
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    return gReal->xDelete(gReal, name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return gReal->xAccess(gReal, name, flags, out);
}

int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return gReal->xFullPathname(gReal, name, n, out);
}

void* DlOpen(sqlite3_vfs*, const char* name) {
    return gReal->xDlOpen(gReal, name);
}

void DlError(sqlite3_vfs*, int n, char* out) {
    gReal->xDlError(gReal, n, out);
}

void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return gReal->xDlSym(gReal, handle, symbol);
}

void DlClose(sqlite3_vfs*, void* handle) {
    gReal->xDlClose(gReal, handle);
}

int Randomness(sqlite3_vfs*, int n, char* out) {
    return gReal->xRandomness(gReal, n, out);
}

// SQLite's busy wait: what was checked before it is asked again after.
int Sleep(sqlite3_vfs*, int us) {
    CallWaited();
    return gReal->xSleep(gReal, us);
}

int CurrentTime(sqlite3_vfs*, double* out) {
    return gReal->xCurrentTime(gReal, out);
}

int GetLastError(sqlite3_vfs*, int n, char* out) {
    return gReal->xGetLastError(gReal, n, out);
}

int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return gReal->xCurrentTimeInt64(gReal, out);
}

bool Register() {
    // A connection's page cache grows a page at a time as pages are read, rather than starting with a bulk
    // of 20 pages written through at once: a hive is a few pages, and each process opens two.
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    gReal = sqlite3_vfs_find("unix");
    if (!gReal) return false;
    gMethods = sqlite3_io_methods{3,
                                  Close,
                                  Read,
                                  Write,
                                  Truncate,
                                  Sync,
                                  FileSize,
                                  Lock,
                                  Unlock,
                                  CheckReservedLock,
                                  FileControl,
                                  SectorSize,
                                  DeviceCharacteristics,
                                  ShmMap,
                                  ShmLock,
                                  ShmBarrier,
                                  ShmUnmap,
                                  Fetch,
                                  Unfetch};
    gHiveVfs = *gReal;
    gHiveVfs.iVersion = 2;
    gHiveVfs.szOsFile = static_cast<int>(RealOffset()) + gReal->szOsFile;
    gHiveVfs.pNext = nullptr;
    gHiveVfs.zName = "kesmo-hive";
    gHiveVfs.pAppData = nullptr;
    gHiveVfs.xOpen = Open;
    gHiveVfs.xDelete = Delete;
    gHiveVfs.xAccess = Access;
    gHiveVfs.xFullPathname = FullPathname;
    gHiveVfs.xDlOpen = DlOpen;
    gHiveVfs.xDlError = DlError;
    gHiveVfs.xDlSym = DlSym;
    gHiveVfs.xDlClose = DlClose;
    gHiveVfs.xRandomness = Randomness;
    gHiveVfs.xSleep = Sleep;
    gHiveVfs.xCurrentTime = CurrentTime;
    gHiveVfs.xGetLastError = GetLastError;
    gHiveVfs.xCurrentTimeInt64 = CurrentTimeInt64;
    return sqlite3_vfs_register(&gHiveVfs, 1) == SQLITE_OK;
}

// Registered when the library loads, before any connection of the process is opened.
const bool gRegistered = Register();
sqlite3_vfs* gUnix = gReal;

HiveFile* MainFile(sqlite3* db, const char* schema) {
    sqlite3_file* file = nullptr;
    // No name stands for the main database: SQLite then finds it without comparing the names of all.
    if (schema && std::strcmp(schema, "main") == 0) schema = nullptr;
    if (!gRegistered || sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || file->pMethods != &gMethods)
        return nullptr;
    HiveFile* f = Of(file);
    return f->main ? f : nullptr;
}

}  // namespace

void UseLowerFileLayer(sqlite3_vfs* lower) {
    gReal = lower ? lower : gUnix;
    gHiveVfs.szOsFile = static_cast<int>(RealOffset()) + gReal->szOsFile;
}

RegistryCall::RegistryCall() : outer_(tCall) {
    if (!tCall) tCall = gCalls.fetch_add(1, std::memory_order_relaxed) + 1;
}

RegistryCall::~RegistryCall() {
    tCall = outer_;
}

std::string CommitFileOf(const std::string& hive) {
    return hive + "-commit";
}

namespace {
// A regular file of the commit file's size that begins with its mark.
bool WholeCommitFile(const std::string& file, const struct stat& st) {
    if (st.st_size != static_cast<off_t>(kCommitSize)) return false;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return true;  // not ours to judge
    char magic[sizeof kCommitMagic] = {};
    const bool marked = pread(fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
                        std::memcmp(magic, kCommitMagic, sizeof magic) == 0;
    close(fd);
    return marked;
}
}  // namespace

bool EnsureCommitFile(const std::string& hive, const struct stat& hiveStat) {
    const std::string file = CommitFileOf(hive);
    struct stat st;
    const bool present = lstat(file.c_str(), &st) == 0;
    if (present && (!S_ISREG(st.st_mode) || WholeCommitFile(file, st))) return true;
    // Made whole under a temporary name and linked into place: a writer that found it half-written would
    // not map it and would write without taking its turn. One cut short or damaged is replaced.
    const size_t slash = file.rfind('/');
    std::string temp =
        (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/.commit-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    const mode_t mode = hiveStat.st_mode & 0666;
    char page[kCommitSize] = {};
    std::memcpy(page, kCommitMagic, sizeof kCommitMagic);
    bool ok = fchmod(fd, mode) == 0 && write(fd, page, sizeof page) == static_cast<ssize_t>(sizeof page) &&
              fdatasync(fd) == 0;
    // Root writing another user's hive leaves the file theirs, as SQLite does with its journals.
    if (ok && geteuid() == 0 && (hiveStat.st_uid != 0 || hiveStat.st_gid != 0))
        ok = fchown(fd, hiveStat.st_uid, hiveStat.st_gid) == 0;
    // Another process may have made it meanwhile: theirs is kept.
    if (ok)
        ok = present ? rename(temp.c_str(), file.c_str()) == 0
                     : link(temp.c_str(), file.c_str()) == 0 || errno == EEXIST;
    const int saved = errno;
    close(fd);
    unlink(temp.c_str());
    errno = saved;
    return ok;
}

std::optional<uint64_t> CommitSequence(sqlite3* db, const char* schema) {
    HiveFile* f = MainFile(db, schema);
    if (!f || !Whole(f)) return std::nullopt;
    return At(f, kSequence).load(std::memory_order_acquire);
}

const uint64_t* CommitSequenceWord(sqlite3* db, bool& moved, CommitCheck check) {
    HiveFile* f = MainFile(db, "main");
    if (f) Remap(f, check == CommitCheck::Name);
    moved = f && std::exchange(f->moved, false);
    return f && f->commit ? &f->commit[kSequence] : nullptr;
}

uint64_t ReadSequence(const uint64_t* word) {
    // Only ever read through this pointer; the word is written through the writable mapping.
    return std::atomic_ref<uint64_t>(*const_cast<uint64_t*>(word)).load(std::memory_order_acquire);
}

namespace {

// A blocking wait for the turn, run by a thread of its own so that the writer can give up after its bound.
// It waits on a descriptor of its own; when the writer has given up by the time the lock comes, the lock
// is let go at once.
struct TurnWait {
    std::mutex m;
    std::condition_variable cv;
    bool done = false, got = false, abandoned = false;
};

void TookTurn(HiveFile* f, int fd) {
    f->turn = true;
    f->turnFd = fd;
    if (Whole(f)) At(f, kTurns).fetch_add(1, std::memory_order_acq_rel);
}

bool SameFile(int a, int b) {
    struct stat sa, sb;
    return a == b ||
           (fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino);
}

// Nothing when the commit file went from the folder while its turn was awaited.
std::optional<Turn> WaitForTurn(HiveFile* f, std::chrono::milliseconds bound) {
    if (LockTurn(f->commitFd, F_WRLCK, F_OFD_SETLK)) {
        TookTurn(f, f->commitFd);
        return Turn::Taken;
    }
    const int fd = open(CommitFileOf(f->path).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return Turn::Unused;
    auto wait = std::make_shared<TurnWait>();
    try {
        std::thread([wait, fd] {
            const bool got = LockTurn(fd, F_WRLCK, F_OFD_SETLKW);
            std::lock_guard lock(wait->m);
            if (wait->abandoned || !got) {
                if (got) LockTurn(fd, F_UNLCK, F_OFD_SETLK);
                close(fd);
                if (wait->abandoned) return;
            }
            wait->done = true;
            wait->got = got;
            wait->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        close(fd);
        return Turn::Unused;
    }
    // The bound is for one holder: while the turn passes from writer to writer, however many are ahead,
    // the wait goes on. The count is looked at a few times per bound, and a holder is timed from when its
    // turn was first seen, so none is given up on before it kept the turn the whole bound.
    using Clock = std::chrono::steady_clock;
    const auto step = std::max<Clock::duration>(bound / 4, std::chrono::milliseconds(1));
    uint64_t turns = At(f, kTurns).load(std::memory_order_acquire);
    auto holderSeen = Clock::now();
    std::unique_lock lock(wait->m);
    while (!wait->cv.wait_for(lock, step, [&] { return wait->done; })) {
        const auto now = Clock::now();
        if (!Whole(f, false, true)) {
            wait->abandoned = true;
            return std::nullopt;
        }
        if (const uint64_t seen = At(f, kTurns).load(std::memory_order_acquire); seen != turns) {
            turns = seen;
            holderSeen = now;
        } else if (now - holderSeen >= bound) {
            wait->abandoned = true;
            return Turn::Busy;
        }
    }
    if (!wait->got) return Turn::Unused;
    CallWaited();
    TookTurn(f, fd);
    return Turn::Taken;
}
}  // namespace

Turn AcquireWriteTurn(sqlite3* db, const char* schema, std::chrono::milliseconds bound) {
    HiveFile* f = MainFile(db, schema);
    if (f && f->turn) return Turn::Taken;
    // The turn is taken on the commit file the hive's name leads to: one removed or replaced meanwhile
    // queues nobody else. A file replaced while its turn was awaited is let go, and the new one awaited.
    for (int attempt = 0; f && attempt < 3; ++attempt) {
        if (!f->commit) MapCommit(f);
        Remap(f, true);
        if (!f->commit || !f->commitWritable) return Turn::Unused;
        const std::optional<Turn> turn = WaitForTurn(f, bound);
        if (turn && (*turn != Turn::Taken || (SameFile(f->turnFd, f->commitFd) && Whole(f, true))))
            return *turn;
        DropTurn(f);
    }
    return Turn::Unused;
}

void ReleaseWriteTurn(sqlite3* db, const char* schema) {
    if (HiveFile* f = MainFile(db, schema)) DropTurn(f);
}

}  // namespace kesmo::registry
