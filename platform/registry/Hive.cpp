// Hive files: one SQLite database per hive, in rollback-journal mode so that a user who may only read the
// file can still read it; writers take the lock up front (BEGIN IMMEDIATE) and wait for each other.
#include "registry/Hive.h"
#include "registry/HiveTestHooks.h"

#include "core/FileStamp.h"
#include "core/NoCase.h"
#include "registry/HiveVfs.h"
#include "registry/ReadCache.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

namespace kesmo::registry {

namespace {

// Marks our hive files ("KREG"); a database without it is somebody else's and is left alone.
constexpr int kApplicationId = 0x4B524547;
constexpr int kSchemaVersion = 1;

WaitBounds& Bounds() {
    static WaitBounds bounds;
    return bounds;
}

constexpr const char* kSchema =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, written INTEGER NOT NULL DEFAULT 0, UNIQUE(parent, name));"
    "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, name));"
    "PRAGMA application_id=1263682887;"
    "PRAGMA user_version=1;";
static_assert(kApplicationId == 1263682887);

LONG FromSqlite(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
            return ERROR_BADDB;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_CANTOPEN:
            return ERROR_CANTOPEN;
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

// SQLite's own code of the last failure on this thread (a rollback after it would clear the
// connection's).
thread_local int tLastFailure = SQLITE_OK;

std::string Dir(const std::string& file);

bool Writable(const std::string& path) {
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Whether the folder of any file on the connection may not be written by this process.
bool FolderRefuses(sqlite3* db) {
    for (int i = 0; const char* schema = sqlite3_db_name(db, i); ++i) {
        const char* file = sqlite3_db_filename(db, schema);
        if (file && *file && !Writable(Dir(file)) && errno != ENOENT) return true;
    }
    return false;
}

// A failed write or sync on a full disk comes back as an I/O error; the cause is in the system's error.
[[noreturn]] void Fail(int rc, sqlite3* db = nullptr) {
    tLastFailure = rc;
    if ((rc & 0xff) == SQLITE_IOERR && db && sqlite3_system_errno(db) == ENOSPC) rc = SQLITE_FULL;
    // A journal the folder refuses: made read-only (or immutable) since this process last asked whether
    // it may write there.
    if ((rc & 0xff) == SQLITE_CANTOPEN && db && FolderRefuses(db)) throw RegError{ERROR_ACCESS_DENIED};
    throw RegError{FromSqlite(rc)};
}

void Check(int rc, sqlite3* db = nullptr) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(rc, db);
}

// Prepared statements kept per connection and reused: preparing costs far more than running these
// small queries. A statement still in use (the same text twice at once) gets a private one.
struct CachedStmt {
    sqlite3_stmt* stmt = nullptr;
    bool busy = false;
};
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using StmtCache = std::unordered_map<std::string, CachedStmt, TextHash, std::equal_to<>>;

// Moves with every commit of a write by this process and every connection closed, so a stamp taken before
// either never equals one taken after (a new connection may reuse an old one's address).
uint64_t& LocalEpoch() {
    static uint64_t epoch = 0;
    return epoch;
}

}  // namespace

// One SQLite connection and the statements prepared on it: closing it finalizes them first. A child after
// fork() abandons its parent's connections instead (see Connect).
class Connection {
  public:
    Connection() = default;
    ~Connection() { close(); }
    Connection(Connection&& other) noexcept
        : db_(std::exchange(other.db_, nullptr)), statements_(std::move(other.statements_)) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            close();
            db_ = std::exchange(other.db_, nullptr);
            statements_ = std::move(other.statements_);
        }
        return *this;
    }

    // Opens `file` in place of what this holds; SQLite's code. A failed open still holds a handle, closed
    // with this object.
    int open(const std::string& file, int flags, const char* vfs = nullptr) {
        close();
        return sqlite3_open_v2(file.c_str(), &db_, flags, vfs);
    }
    sqlite3* get() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }
    StmtCache& statements() { return statements_; }

    // A statement keeps the list of databases its connection had when it was compiled: a cached
    // BEGIN IMMEDIATE made before a hive was attached would leave that hive out of the write transaction.
    // Its first read then takes only a shared lock, and its first write an upgrade that SQLite refuses at
    // once, without its busy wait, while another process writes that hive. Attaching or detaching a
    // database therefore drops the connection's cached statements.
    void forgetStatements() {
        for (auto s = statements_.begin(); s != statements_.end();) {
            if (s->second.busy) {
                ++s;
                continue;
            }
            sqlite3_finalize(s->second.stmt);
            s = statements_.erase(s);
        }
    }
    void close() {
        if (!db_) return;
        ++LocalEpoch();
        for (auto& [sql, cached] : statements_) sqlite3_finalize(cached.stmt);
        statements_.clear();
        sqlite3_close_v2(std::exchange(db_, nullptr));
    }
    // A child after fork() leaves its parent's connection alone: neither its statements nor the handle
    // are its own to finalize or close.
    void abandon() {
        db_ = nullptr;
        statements_.clear();
    }

  private:
    sqlite3* db_ = nullptr;
    StmtCache statements_;
};

namespace {

// The statement for a hive attached to a batch's connection under `schema`: its tables, and a pragma,
// named with the schema ("SELECT id FROM keys" becomes "SELECT id FROM user.keys").
std::string InSchema(std::string_view sql, std::string_view schema) {
    const std::string qualifier = std::string(schema) + ".";
    if (sql.starts_with("PRAGMA ")) return "PRAGMA " + qualifier + std::string(sql.substr(7));
    auto wordChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    };
    std::string out;
    for (size_t i = 0; i < sql.size();) {
        const std::string_view word = sql.substr(i, 4);
        if ((word == "keys" || word == "vals") && (i == 0 || !wordChar(sql[i - 1])) &&
            (i + 4 == sql.size() || !wordChar(sql[i + 4]) || sql[i + 4] == '.')) {
            out += qualifier;
            out += word;
            i += 4;
        } else {
            out += sql[i++];
        }
    }
    return out;
}

std::atomic<uint64_t> gStatementsRun{0};

class Stmt {
  public:
    Stmt(Connection& db, const char* sql, const char* schema)
        : Stmt(db, schema ? InSchema(sql, schema).c_str() : sql) {}
    Stmt(Connection& db, const char* sql) : db_(db.get()) {
        StmtCache& statements = db.statements();
        auto it = statements.find(std::string_view(sql));
        if (it == statements.end()) it = statements.emplace(sql, CachedStmt{}).first;
        CachedStmt& cached = it->second;
        if (cached.stmt && !cached.busy) {
            s_ = cached.stmt;
            cached_ = &cached;
            cached.busy = true;
            return;
        }
        if (!cached.stmt) {
            Check(sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &cached.stmt, nullptr));
            s_ = cached.stmt;
            cached_ = &cached;
            cached.busy = true;
            return;
        }
        Check(sqlite3_prepare_v2(db.get(), sql, -1, &s_, nullptr));
    }
    ~Stmt() {
        if (!cached_) {
            sqlite3_finalize(s_);
            return;
        }
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        cached_->busy = false;
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, int64_t v) {
        Check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    Stmt& bind(int i, std::string_view v) {
        Check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bindBlob(int i, const BYTE* data, DWORD size) {
        // A zero-length blob, not NULL, for empty data.
        Check(sqlite3_bind_blob(s_, i, size ? data : reinterpret_cast<const BYTE*>(""),
                                static_cast<int>(size), SQLITE_TRANSIENT));
        return *this;
    }
    bool step() {
        gStatementsRun.fetch_add(1, std::memory_order_relaxed);
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(rc, db_);
    }
    int64_t integer(int col) { return sqlite3_column_int64(s_, col); }
    std::string text(int col) { return std::string(textView(col)); }
    std::string_view textView(int col) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s_, col)))
                 : std::string_view();
    }
    bool null(int col) { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
    size_t bytes(int col) { return static_cast<size_t>(sqlite3_column_bytes(s_, col)); }
    std::vector<BYTE> blob(int col) {
        auto p = static_cast<const BYTE*>(sqlite3_column_blob(s_, col));
        return p ? std::vector<BYTE>(p, p + sqlite3_column_bytes(s_, col)) : std::vector<BYTE>();
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
    CachedStmt* cached_ = nullptr;
};

void Exec(Connection& db, const char* sql) {
    Check(sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr), db.get());
}

// One statement of transaction control, through the statement cache.
void Run(Connection& db, const char* sql) {
    Stmt(db, sql).step();
}

void Rollback(Connection& db) {
    try {
        Run(db, "ROLLBACK");
    } catch (const RegError&) {
    }
}

int64_t PragmaInt(Connection& db, const char* sql, const char* schema = nullptr) {
    Stmt s(db, sql, schema);
    return s.step() ? s.integer(0) : 0;
}

uint64_t NowFileTime() {
    using namespace std::chrono;
    auto ticks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return static_cast<uint64_t>(ticks) + 116444736000000000ULL;
}

std::string Dir(const std::string& file) {
    auto slash = file.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

// Folders made with `mode` whatever the umask.
bool MakeDirs(const std::string& dir, mode_t mode) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (dir != "/" && dir != "." && !MakeDirs(Dir(dir), mode)) return false;
    if (mkdir(dir.c_str(), mode) != 0) return errno == EEXIST;
    return chmod(dir.c_str(), mode) == 0;
}

// SQLite's file change counter (header offset 24), which every commit in rollback-journal mode moves
// before its commit point. Read through SQLite's own handle: opening and closing another descriptor on
// the file would drop this process's locks on it. False for a file that keeps no counter (bytes 18 and 19
// are 2 in WAL mode, whose commits leave it alone) or whose header cannot be read.
bool ChangeCounter(sqlite3* db, uint32_t& counter) {
    sqlite3_file* file = nullptr;
    // No name: the main database, found without comparing names.
    if (sqlite3_file_control(db, nullptr, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return false;
    unsigned char header[10];
    if (file->pMethods->xRead(file, header, sizeof header, 18) != SQLITE_OK) return false;
    if (header[0] != 1 || header[1] != 1) return false;
    counter = static_cast<uint32_t>(header[6]) << 24 | static_cast<uint32_t>(header[7]) << 16 |
              static_cast<uint32_t>(header[8]) << 8 | header[9];
    return true;
}

// The file itself (stamp, change counter, a replaced file) is looked at by a read at most this often while
// the commit file's sequence says nothing changed; it catches programs that write the file without this
// layer.
constexpr int64_t kLookEveryMs = 1000;

int64_t CoarseMillis() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

struct Conn {
    Connection db;
    dev_t dev = 0;
    ino_t ino = 0;
    ReadCache reads;
    int64_t lookedAt = INT64_MIN;  // CoarseMillis() of the last look at the file
    // False while a journal this process cannot roll back kept the file from being checked.
    bool validated = false;
    // The last committed state read from a private copy (see Snapshot), with the stamps it was made at.
    Connection snapshot;
    platform::FileStamp snapshotHive, snapshotJournal;
    bool syncsFolder = false;  // synchronous=EXTRA set (see SyncFolderAtCommit)
};

namespace {

// Moves in the child at every fork(): asking for the process id at each call cost a system call.
std::atomic<uint64_t> gForks{0};

void CountFork() {
    gForks.fetch_add(1, std::memory_order_relaxed);
}

// Cached connections by file. A child after fork() must not use its parent's connections, so they are
// dropped (deliberately not closed) when a fork happened since they were made.
struct Cache {
    std::map<std::string, Conn> conns;
    uint64_t forks = UINT64_MAX;  // the fork count the connections belong to; none yet
    std::string dirSetting;
    // Each hive's file under dirSetting, once known; the user's file without the setting is not kept, as
    // it follows XDG_DATA_HOME and HOME.
    std::string files[2];
    // And its connection's entry, once found: entries stay in place until one is removed.
    std::optional<std::map<std::string, Conn>::iterator> entries[2];
    void forgetEntries() {
        for (auto& entry : entries) entry.reset();
    }
};

Cache& TheCache() {
    static Cache* cache = [] {
        pthread_atfork(nullptr, nullptr, CountFork);
        return new Cache;  // outlives static destruction: other statics may still close keys
    }();
    return *cache;
}

std::string DirSetting() {
    const char* d = std::getenv("KESMO_REGISTRY_DIR");
    return d ? d : "";
}

void DropSnapshot(Conn& conn) {
    conn.snapshot.close();
}

void CloseAll(Cache& cache) {
    for (auto& [path, c] : cache.conns) {
        DropSnapshot(c);
        c.db.close();
    }
    cache.conns.clear();
    cache.forgetEntries();
}

// A commit returns only once its journal's removal is on disk too (the folder is synced): a journal brought
// back by a power cut would undo a commit already reported done. Set on a connection when its file is
// checked, and before its first write (the pragma reads the schema, which a reader may not do past a journal
// it cannot roll back).
void SyncFolderAtCommit(Connection& db) {
    Exec(db, "PRAGMA synchronous=EXTRA");
}

// Checks that an open database is one of our hives and sound; `setUp` sets up a fresh file. One
// transaction, so a file another process is setting up is seen either empty or complete.
void CheckHive(Connection& db, bool setUp) {
    Run(db, setUp ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
        if (PragmaInt(db, "PRAGMA application_id") != kApplicationId) {
            if (PragmaInt(db, "SELECT count(*) FROM sqlite_master") != 0) throw RegError{ERROR_BADDB};
            // A file created but not yet set up reads as an empty hive.
            if (!setUp) throw RegError{ERROR_FILE_NOT_FOUND};
            Exec(db, kSchema);
        }
        if (PragmaInt(db, "PRAGMA user_version") > kSchemaVersion) throw RegError{ERROR_BADDB};
        Stmt check(db, "PRAGMA quick_check(1)");
        if (!check.step() || check.text(0) != "ok") throw RegError{ERROR_BADDB};
        Run(db, "COMMIT");
    } catch (...) {
        Rollback(db);
        throw;
    }
    // Here, with the schema just read, the setting costs no look at the file.
    SyncFolderAtCommit(db);
}

// As CheckHive, taking SQLite's write lock only for a file that is not set up yet: a writer's first
// connection then queues for its turn like every other write instead of polling for the lock here.
void Validate(Connection& db, bool write) {
    try {
        CheckHive(db, false);
    } catch (const RegError& e) {
        if (!write || e.code != ERROR_FILE_NOT_FOUND) throw;
        CheckHive(db, true);
    }
}

// Whether the last failure was a journal this process may not roll back: a writer with more rights than
// this process died in a commit.
bool CannotRollBack() {
    return tLastFailure == SQLITE_READONLY_ROLLBACK || (tLastFailure & 0xff) == SQLITE_CANTOPEN;
}

void OpenSetUp(Connection& db) {
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), static_cast<int>(Bounds().busy.count()));
    // Reads go through read(), never a mapping: the change counter is read without a lock, and a
    // mapping of a file cut short under it would fault.
    Exec(db, "PRAGMA mmap_size=0");
    // Pages reach the hive only at commit, after the journal that undoes them is on disk.
    Exec(db, "PRAGMA cache_spill=OFF");
}

LONG FromErrno(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        default:
            return ERROR_CANTOPEN;
    }
}

// A new hive is set up under a temporary name and linked into place whole, so a failure (a full disk)
// leaves no empty or half-made file that would later read as a fresh hive.
void CreateHive(const std::string& file, mode_t mode) {
    std::string temp = Dir(file) + "/.hive-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw RegError{FromErrno(errno)};
    const bool modeSet = fchmod(fd, mode) == 0;
    close(fd);
    const auto removeTemp = [&] {
        unlink(temp.c_str());
        unlink((temp + "-journal").c_str());
    };
    try {
        if (!modeSet) throw RegError{ERROR_CANTOPEN};
        {
            Connection db;
            Check(db.open(temp, SQLITE_OPEN_READWRITE), db.get());
            OpenSetUp(db);
            SyncFolderAtCommit(db);
            Validate(db, true);
        }
        // The commit file is in place before the hive, so every writer that finds the hive takes its turn.
        // Without it (a disk full right now) the hive still works; its next writer makes it.
        if (struct stat st; stat(temp.c_str(), &st) == 0) EnsureCommitFile(file, st);
        // Another process may have made the hive meanwhile: theirs is kept.
        if (link(temp.c_str(), file.c_str()) != 0 && errno != EEXIST) throw RegError{FromErrno(errno)};
    } catch (...) {
        removeTemp();
        throw;
    }
    removeTemp();
    if (int dir = open(Dir(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// What was kept by the sequence of a commit file that is no longer the hive's.
void ForgetCommitFile(Conn& c) {
    c.reads.clear();
    c.reads.rule = ReadCache::Rule::None;
}

// The connection to the hive's file, or nullptr for a read of a missing file. `reads` is set to the
// connection's read cache when that may answer (nothing committed since it was filled, as far as the
// rule in force can tell; HiveTxn::tagReads checks again under the lock before anything is kept).
Connection* Connect(HiveId hive, bool write, ReadCache** reads = nullptr, Conn** connOut = nullptr) {
    if (reads) *reads = nullptr;
    if (connOut) *connOut = nullptr;
    Cache& cache = TheCache();
    if (const uint64_t forks = gForks.load(std::memory_order_relaxed); cache.forks != forks) {
        for (auto& [path, c] : cache.conns) {
            c.snapshot.abandon();
            c.db.abandon();
        }
        cache.conns.clear();
        cache.forgetEntries();
        cache.forks = forks;
        ++LocalEpoch();
    }
    // Tests and the demo switch folders by changing the variable; connections to the old folder go.
    const char* dir = std::getenv("KESMO_REGISTRY_DIR");
    const char* const setting = dir ? dir : "";
    // One pass over the text, which is compared far more often than it changes (the kept one, taken from
    // such a text too, holds no NUL).
    if (std::strcmp(setting, cache.dirSetting.c_str()) != 0) {
        CloseAll(cache);
        cache.dirSetting = setting;
        for (std::string& known : cache.files) known.clear();
    }
    const size_t slot = hive == HiveId::Machine ? 0 : 1;
    std::string& known = cache.files[slot];
    std::string unkept;
    if (known.empty()) (!*setting && hive == HiveId::User ? unkept : known) = HiveFile(hive);
    const std::string& file = known.empty() ? unkept : known;
    auto it = !known.empty() && cache.entries[slot] ? *cache.entries[slot] : cache.conns.find(file);
    if (!known.empty() && it != cache.conns.end()) cache.entries[slot] = it;
    const int64_t now = CoarseMillis();
    // Every writer of the hive moves the commit file's sequence, which is read from memory: while it holds
    // still, a read asks the file system only whether that file is still the hive's and whole (one fstat:
    // removed, replaced or cut short, its mapping would never move again, or fault at the next read). This
    // process's own commit only empties the entries: it tells nothing new of the file itself.
    if (!write && it != cache.conns.end() && it->second.validated) {
        Conn& c = it->second;
        ReadCache& r = c.reads;
        if (r.rule == ReadCache::Rule::Sequence && now - c.lookedAt < kLookEveryMs) {
            bool moved = false;
            if (const uint64_t* word = CommitSequenceWord(c.db.get(), moved, CommitCheck::Mapping);
                word && !moved) {
                r.atEpoch(LocalEpoch());
                r.atSequence(ReadSequence(word));
                if (reads) *reads = &r;
                if (connOut) *connOut = &c;
                return &c.db;
            }
            if (moved) ForgetCommitFile(c);
        }
    }
    struct stat st;
    bool exists = stat(file.c_str(), &st) == 0;
    // A file replaced, removed or cut to nothing under us (a new process would find it empty), or opened
    // read-only before it became writable, is opened anew.
    if (it != cache.conns.end() &&
        (!exists || it->second.dev != st.st_dev || it->second.ino != st.st_ino || st.st_size == 0 ||
         (write && sqlite3_db_readonly(it->second.db.get(), "main") == 1))) {
        DropSnapshot(it->second);
        it->second.db.close();
        cache.conns.erase(it);
        cache.forgetEntries();
        it = cache.conns.end();
    }
    if (it != cache.conns.end()) {
        Conn& c = it->second;
        if (connOut) *connOut = &c;
        bool moved = false;
        // Read once, from the mapping just checked against the folder.
        const uint64_t* word = CommitSequenceWord(c.db.get(), moved, CommitCheck::Name);
        const std::optional<uint64_t> sequence = word ? std::optional(ReadSequence(word)) : std::nullopt;
        if (moved) ForgetCommitFile(c);
        if (write && !c.syncsFolder) {
            SyncFolderAtCommit(c.db);
            c.syncsFolder = true;
        }
        if (write && !sequence) EnsureCommitFile(file, st);
        ReadCache& r = c.reads;
        r.atEpoch(LocalEpoch());
        if (!reads) return &c.db;
        c.lookedAt = now;
        uint32_t counter = 0;
        const bool haveCounter = ChangeCounter(c.db.get(), counter);
        if (r.admit(st, haveCounter ? std::optional(counter) : std::nullopt, sequence)) *reads = &r;
        return &c.db;
    }
    if (!exists) {
        if (!write) return nullptr;
        if (!MakeDirs(Dir(file), hive == HiveId::User && !*setting ? 0700 : 0755))
            throw RegError{FromErrno(errno)};
        CreateHive(file, hive == HiveId::User ? 0600 : 0644);
        if (stat(file.c_str(), &st) != 0) throw RegError{ERROR_CANTOPEN};
    }
    Connection db;
    // Every use of the connection is under RegistryMutex: SQLite's own lock around each call (twice per
    // column read) would only repeat it.
    if (int rc = db.open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX); rc != SQLITE_OK) {
        db.close();
        Fail(rc);
    }
    bool validated = true;
    try {
        OpenSetUp(db);
        try {
            Validate(db, write);
        } catch (const RegError&) {
            // Checked once the journal is gone; until then reads come from a private copy.
            if (write || !CannotRollBack()) throw;
            validated = false;
        }
        if (stat(file.c_str(), &st) != 0) throw RegError{ERROR_CANTOPEN};
        if (write && !CommitSequence(db.get())) EnsureCommitFile(file, st);
    } catch (const RegError& e) {
        db.close();
        if (e.code == ERROR_FILE_NOT_FOUND) return nullptr;
        throw;
    }
    Conn& conn = cache.conns[file];
    conn.db = std::move(db);
    conn.dev = st.st_dev;
    conn.ino = st.st_ino;
    conn.validated = validated;
    conn.syncsFolder = validated;  // set by the check
    if (connOut) *connOut = &conn;
    // The file was just looked at: the first read keeps what it reads, as later ones do.
    if (reads && validated) {
        conn.lookedAt = now;
        conn.reads.atEpoch(LocalEpoch());
        uint32_t counter = 0;
        const bool haveCounter = ChangeCounter(conn.db.get(), counter);
        if (conn.reads.admit(st, haveCounter ? std::optional(counter) : std::nullopt,
                             CommitSequence(conn.db.get())))
            *reads = &conn.reads;
    }
    return &conn.db;
}

}  // namespace

namespace {
std::recursive_mutex* gRegistryMutex = nullptr;
void ForgetBatch();
}  // namespace

std::recursive_mutex& RegistryMutex() {
    static auto* m = [] {
        gRegistryMutex = new std::recursive_mutex;
        // fork() waits until no thread is inside a registry call (nor so inside SQLite), and the child gets
        // a fresh lock: the parent's is owned by a thread the child does not have.
        pthread_atfork([] { gRegistryMutex->lock(); }, [] { gRegistryMutex->unlock(); },
                       [] {
                           new (gRegistryMutex) std::recursive_mutex;
                           ForgetBatch();
                       });
        return gRegistryMutex;
    }();
    return *m;
}

namespace {
// Waits for the hive's write turn while it passes on; a writer that kept it longer than the bound (one
// stopped while writing) fails this write as SQLite's busy wait did, before anything was written.
bool TakeTurn(sqlite3* db, const char* schema) {
    const Turn turn = AcquireWriteTurn(db, schema, Bounds().turn);
    if (turn == Turn::Busy) throw RegError{ERROR_REGISTRY_IO_FAILED};
    return turn == Turn::Taken;
}

// The hives of the batch in progress. Every hive the batch may write is on one connection (the first one's
// file as its main database, the others attached to it), so that one COMMIT keeps all their changes or
// none: SQLite commits attached databases atomically through a super-journal. A hive only read keeps its
// own connection (nullptr: a missing file).
struct BatchState {
    bool active = false;
    struct Joined {
        Connection* db = nullptr;
        const char* schema = nullptr;  // set when attached to the writer's connection
    };
    std::map<HiveId, Joined> hives;
    Connection* writer = nullptr;
    std::vector<const char*> attached;
    // Inside a batch a hive changes only through it: the keys along the last path walked in each hive
    // stay where they were found until a key is deleted, so the next path, which in an import of nested
    // sections begins with the last one, is walked from where the two part instead of from the root.
    struct Trail {
        KeyPath names;
        std::vector<KeyId> ids;
    };
    std::map<HiveId, Trail> trails;
};

BatchState& Batch() {
    static auto* batch = new BatchState;
    return *batch;
}

// A child forked inside a batch leaves it: its connections are the parent's.
void ForgetBatch() {
    Batch() = BatchState{};
}

const char* SchemaOf(HiveId hive) {
    return hive == HiveId::Machine ? "machine" : "user";
}

void Attach(Connection& writer, HiveId hive, Connection& own) {
    const char* file = sqlite3_db_filename(own.get(), "main");
    if (!file) throw RegError{ERROR_CANTOPEN};
    if (sqlite3_db_filename(writer.get(), SchemaOf(hive)))  // left by a batch whose detach failed
        Exec(writer, (std::string("DETACH DATABASE ") + SchemaOf(hive)).c_str());
    Stmt(writer, (std::string("ATTACH DATABASE ?1 AS ") + SchemaOf(hive)).c_str()).bind(1, file).step();
    writer.forgetStatements();
    Batch().attached.push_back(SchemaOf(hive));
    PragmaInt(writer, "PRAGMA mmap_size=0", SchemaOf(hive));
    PragmaInt(writer, "PRAGMA synchronous=EXTRA", SchemaOf(hive));  // an attached file starts at FULL
}

// Ends every transaction of the batch: the hives only read first, so that a failure there still leaves
// the writes uncommitted.
void EndBatch(const char* how) {
    BatchState& batch = Batch();
    const bool commit = std::strcmp(how, "COMMIT") == 0;
    for (bool writer : {false, true})
        for (auto& [hive, joined] : batch.hives)
            if (joined.db && !joined.schema && (joined.db == batch.writer) == writer &&
                !sqlite3_get_autocommit(joined.db->get())) {
                if (commit) {
                    Run(*joined.db, how);
                } else {
                    Rollback(*joined.db);
                }
            }
    ++LocalEpoch();
}

void CloseBatch() {
    BatchState& batch = Batch();
    // Every hive written was queued for through the batch's connection; its turn ends with the batch.
    for (auto& [hive, joined] : batch.hives)
        if (joined.db && joined.db == batch.writer)
            ReleaseWriteTurn(joined.db->get(), joined.schema ? joined.schema : "main");
    for (const char* schema : batch.attached)
        sqlite3_exec(batch.writer->get(), (std::string("DETACH DATABASE ") + schema).c_str(), nullptr,
                     nullptr, nullptr);
    if (!batch.attached.empty()) batch.writer->forgetStatements();
    batch.attached.clear();
    batch.trails.clear();
    batch.hives.clear();
    batch.writer = nullptr;
    batch.active = false;
}
}  // namespace

HiveBatch::HiveBatch(const std::vector<HiveId>& hives) : lock_(RegistryMutex()) {
    BatchState& batch = Batch();
    if (batch.active) throw RegError{ERROR_INVALID_PARAMETER};
    // Always in one order, the machine's first: two batches taking the hives' write turns and locks in
    // opposite orders would each wait for the other.
    std::vector<HiveId> ordered = hives;
    std::sort(ordered.begin(), ordered.end());
    try {
        for (HiveId hive : ordered) {
            if (batch.hives.count(hive)) continue;
            const bool write = HiveWritable(hive);
            Connection* db = Connect(hive, write);  // makes and checks the file
            if (write && db && batch.writer) {
                Attach(*batch.writer, hive, *db);
                batch.hives[hive] = {batch.writer, SchemaOf(hive)};
                continue;
            }
            if (write && db) batch.writer = db;
            batch.hives[hive] = {db, nullptr};
        }
        // Each hive written is queued for, in the hives' order, through the file the batch's connection
        // commits it with: its commit file then marks that hive's part of the commit and moves its
        // change sequence, attached or not.
        for (auto& [hive, joined] : batch.hives)
            if (joined.db && joined.db == batch.writer)
                TakeTurn(joined.db->get(), joined.schema ? joined.schema : "main");
        // After attaching: BEGIN IMMEDIATE takes the write lock of every database on the connection.
        for (auto& [hive, joined] : batch.hives)
            if (joined.db && !joined.schema)
                Run(*joined.db, joined.db == batch.writer ? "BEGIN IMMEDIATE" : "BEGIN");
    } catch (...) {
        EndBatch("ROLLBACK");
        CloseBatch();
        throw;
    }
    batch.active = true;
}

HiveBatch::~HiveBatch() {
    BatchState& batch = Batch();
    if (!batch.active) return;
    EndBatch("ROLLBACK");
    CloseBatch();
}

void HiveBatch::commit() {
    // One COMMIT for every hive written: if it fails, SQLite has rolled them all back, and the destructor
    // ends the rest.
    EndBatch("COMMIT");
    CloseBatch();
}

void SetWaitBounds(const WaitBounds& bounds) {
    std::lock_guard lock(RegistryMutex());
    Bounds() = bounds;
    for (auto& [file, conn] : TheCache().conns)
        sqlite3_busy_timeout(conn.db.get(), static_cast<int>(bounds.busy.count()));
}

uint64_t StatementsRun() {
    return gStatementsRun.load(std::memory_order_relaxed);
}

void SetLowerFileLayer(sqlite3_vfs* lower) {
    std::lock_guard lock(RegistryMutex());
    CloseAll(TheCache());
    UseLowerFileLayer(lower);
}

std::string HiveFile(HiveId hive) {
    std::string dir = DirSetting();
    if (!dir.empty()) return dir + (hive == HiveId::Machine ? "/machine.db" : "/user.db");
    if (hive == HiveId::Machine) return "/var/lib/kesmo/registry/machine.db";
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/";
        }
        base = std::string(home) + "/.local/share";
    }
    return base + "/kesmo/registry/user.db";
}

namespace {
bool WritableNow(const std::string& file, HiveId hive) {
    struct stat st;
    // A user's hive in its home is written only by its owner: another user, root with this user's HOME
    // among them, neither makes nor writes it, so no file in the user's folder changes hands. (The folder
    // setting names a folder its users share.)
    const bool mine = hive == HiveId::Machine || !DirSetting().empty();
    if (stat(file.c_str(), &st) == 0) {
        if (!mine && st.st_uid != geteuid()) return false;
        return Writable(file) && Writable(Dir(file));  // the journal goes beside it
    }
    std::string dir = Dir(file);
    while (stat(dir.c_str(), &st) != 0 && dir != "/" && dir != ".") dir = Dir(dir);
    if (!mine && st.st_uid != geteuid()) return false;
    return Writable(dir);
}
}  // namespace

bool HiveWritable(HiveId hive) {
    // Every open that asks for a write right asks this (the wizard opens each value it reads with 0x3F):
    // the answer is kept for as long as a read trusts the commit file alone. A child after fork() asks
    // again, as it may have changed its user since.
    struct Known {
        std::string file;
        uint64_t forks = UINT64_MAX;
        int64_t at = 0;
        bool writable = false;
    };
    static Known known[2];
    std::lock_guard lock(RegistryMutex());
    std::string file = HiveFile(hive);
    Known& k = known[hive == HiveId::Machine ? 0 : 1];
    const int64_t now = CoarseMillis();
    const uint64_t forks = gForks.load(std::memory_order_relaxed);
    if (k.file != file || k.forks != forks || now - k.at >= kLookEveryMs || now < k.at)
        k = Known{file, forks, now, WritableNow(file, hive)};
    return k.writable;
}

bool SameName(std::string_view a, std::string_view b) {
    return platform::SameTextNoCase(a, b);
}

namespace {
// SQLite's lock bytes (its file format): a reader holds a read lock on the shared range, and a writer
// takes the pending byte before it waits for readers to leave.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

bool LockRange(int fd, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Takes SQLite's shared lock on the hive through a descriptor of our own (an open-file lock, so that
// closing it leaves this process's other locks alone): while it is held nobody commits or rolls back.
bool SharedLock(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + Bounds().busy;
    for (;;) {
        if (LockRange(fd, F_RDLCK, kPendingByte, 1)) {
            const bool shared = LockRange(fd, F_RDLCK, kSharedFirst, kSharedSize);
            LockRange(fd, F_UNLCK, kPendingByte, 1);
            if (shared) return true;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        usleep(1000);
    }
}

// Copies the whole of `from` (opened) into a new file `to`.
bool CopyFile(int from, const std::string& to) {
    struct stat st;
    if (fstat(from, &st) != 0) return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) return false;
    std::vector<char> buffer(1 << 16);
    off_t done = 0;
    bool ok = true;
    while (ok && done < st.st_size) {
        const ssize_t got = pread(from, buffer.data(), buffer.size(), done);
        ok = got > 0 && write(out, buffer.data(), static_cast<size_t>(got)) == got;
        done += got > 0 ? got : 0;
    }
    const int saved = errno;
    close(out);
    errno = saved;
    return ok;
}

std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kesmo-hive-XXXXXX";
}

// The last committed state of a hive whose writer died in a commit with more rights than this process
// has: the hive and its journal are copied (under the shared lock, so both belong together) into a
// private folder, where SQLite rolls the copy back; the copy is read while that journal stays.
Connection* Snapshot(Conn& conn) {
    const std::string file = sqlite3_db_filename(conn.db.get(), "main");
    const std::string journal = file + "-journal";
    struct stat hiveStat, journalStat;
    if (stat(file.c_str(), &hiveStat) != 0 || stat(journal.c_str(), &journalStat) != 0) return nullptr;
    if (conn.snapshot && conn.snapshotHive == platform::StampOf(hiveStat) &&
        conn.snapshotJournal == platform::StampOf(journalStat))
        return &conn.snapshot;
    DropSnapshot(conn);
    const int hiveFd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (hiveFd < 0) throw RegError{FromErrno(errno)};
    std::string folder = TempFolder();
    bool copied = false;
    int error = 0;
    if (!SharedLock(hiveFd)) {
        close(hiveFd);
        throw RegError{ERROR_REGISTRY_IO_FAILED};
    }
    // Taken under the lock: the stamps name what is copied.
    const int journalFd = open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (journalFd < 0) {
        close(hiveFd);
        if (errno == ENOENT) return nullptr;  // rolled back meanwhile: the hive itself reads again
        throw RegError{FromErrno(errno)};
    }
    fstat(hiveFd, &hiveStat);
    fstat(journalFd, &journalStat);
    if (mkdtemp(folder.data())) {
        copied = CopyFile(hiveFd, folder + "/hive.db") && CopyFile(journalFd, folder + "/hive.db-journal");
        error = errno;
    } else {
        error = errno;
        folder.clear();
    }
    close(journalFd);
    close(hiveFd);  // drops the shared lock
    const auto removeFolder = [&] {
        if (folder.empty()) return;
        unlink((folder + "/hive.db").c_str());
        unlink((folder + "/hive.db-journal").c_str());
        rmdir(folder.c_str());
    };
    Connection db;
    try {
        if (!copied) throw RegError{FromErrno(error)};
        Check(db.open(folder + "/hive.db", SQLITE_OPEN_READWRITE, "unix"), db.get());
        OpenSetUp(db);
        Validate(db, false);  // rolls the copy back first
    } catch (...) {
        db.close();
        removeFolder();
        throw;
    }
    // The connection keeps the rolled-back copy open; nothing of it stays in the folder.
    removeFolder();
    conn.snapshot = std::move(db);
    conn.snapshotHive = platform::StampOf(hiveStat);
    conn.snapshotJournal = platform::StampOf(journalStat);
    return &conn.snapshot;
}
}  // namespace

// What a write changed, kept until its commit (see HiveTxn::startThrough), with the change sequence and
// counter the read cache was tagged at when it began.
struct WriteThrough {
    uint64_t sequence = 0;
    uint32_t counter = 0;
    std::vector<std::pair<std::string, KeyId>> keys;  // the keys walked to or made, by path entry
    std::vector<KeyId> made;
    struct Value {
        KeyId key;
        std::string name;
        bool found;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<Value> values;
};

HiveTxn::HiveTxn(HiveId hive, bool write) : hive_(hive), write_(write) {
    if (write && !HiveWritable(hive)) throw RegError{ERROR_ACCESS_DENIED};
    BatchState& batch = Batch();
    if (batch.active) {
        if (auto it = batch.hives.find(hive); it != batch.hives.end()) {
            db_ = it->second.db;  // joins the batch's transaction
            schema_ = it->second.schema;
            joined_ = true;
            return;
        }
    }
    ReadCache* reads = nullptr;
    db_ = Connect(hive, write, write ? nullptr : &reads, &conn_);
    if (!db_) return;
    reads_ = reads;
    if (!reads_) begin();  // otherwise the first read that the cache cannot answer begins
}

bool HiveTxn::begin() {
    if (open_ || !db_ || joined_) return db_ != nullptr;
    if (write_) {
        // Writers queue for the hive instead of polling for SQLite's lock, so none waits without end.
        turn_ = TakeTurn(db_->get(), "main");
        Run(*db_, "BEGIN IMMEDIATE");
        open_ = true;
        startThrough();
        return true;
    }
    if (conn_ && !conn_->validated) {
        try {
            Validate(*db_, false);
            conn_->validated = true;
        } catch (const RegError&) {
            if (!CannotRollBack()) throw;
            beginOnCopy();
            return true;
        }
    }
    Run(*db_, "BEGIN");
    open_ = true;
    if (!conn_) return true;
    int64_t schema = 0;
    try {
        schema = PragmaInt(*db_, "PRAGMA schema_version",
                           schema_);  // takes the shared lock: a hot journal shows here
    } catch (const RegError&) {
        if (!CannotRollBack()) throw;
        Rollback(*db_);
        open_ = false;
        beginOnCopy();
        return true;
    }
    DropSnapshot(*conn_);
    if (schema != 0) return true;
    // A hive cut to nothing under this connection reads as a new process reads it: an empty hive. The next
    // call looks at the file and opens it anew.
    Rollback(*db_);
    open_ = false;
    conn_->reads.clear();
    conn_->lookedAt = INT64_MIN;
    reads_ = nullptr;
    conn_ = nullptr;
    db_ = nullptr;
    return false;
}

void HiveTxn::beginOnCopy() {
    Connection* copy = Snapshot(*conn_);
    if (!copy) {
        // The journal went meanwhile: the hive reads as it is.
        if (!conn_->validated) {
            Validate(*db_, false);
            conn_->validated = true;
        }
        Run(*db_, "BEGIN");
        open_ = true;
        return;
    }
    db_ = copy;
    if (reads_) reads_->clear();
    reads_ = nullptr;
    conn_ = nullptr;
    Run(*db_, "BEGIN");
    open_ = true;
}

HiveTxn::~HiveTxn() {
    if (open_) Rollback(*db_);
    if (turn_) ReleaseWriteTurn(db_->get());
}

void HiveTxn::commit() {
    if (write_) ++LocalEpoch();
    if (!open_) return;
    Run(*db_, "COMMIT");
    open_ = false;
    finishThrough();
    if (turn_) ReleaseWriteTurn(db_->get());
    turn_ = false;
}

// Under the write lock: the entries hold the file's state when the sequence and counter are still those
// they were tagged at (no commit since, of this process or another).
void HiveTxn::startThrough() {
    if (!conn_ || !turn_) return;
    const ReadCache& r = conn_->reads;
    if (r.rule != ReadCache::Rule::Sequence || !r.tagged || r.epoch != LocalEpoch()) return;
    const std::optional<uint64_t> sequence = CommitSequence(db_->get());
    uint32_t counter = 0;
    if (!sequence || *sequence != r.sequence || !ChangeCounter(db_->get(), counter) || counter != r.counter)
        return;
    through_ = std::make_unique<WriteThrough>();
    through_->sequence = *sequence;
    through_->counter = counter;
}

// Still holding the turn, so no writer through this layer has begun a commit since: a sequence moved by
// exactly this commit (odd at its first page, even again at its unlock) means no other commit came
// between, and the entries with this commit's changes hold the file's state. SQLite's commit moved the
// change counter by one. Otherwise the entries go, as after any commit of this process.
void HiveTxn::finishThrough() {
    std::unique_ptr<WriteThrough> through = std::move(through_);
    if (!through || !conn_) return;
    ReadCache& r = conn_->reads;
    const std::optional<uint64_t> sequence = CommitSequence(db_->get());
    if (!sequence || *sequence != through->sequence + 2 || !r.tagged || r.sequence != through->sequence ||
        r.counter != through->counter || r.epoch + 1 != LocalEpoch())
        return;
    r.madeKeys(through->made);
    for (auto& [entry, id] : through->keys) r.keepKey(std::move(entry), id);
    for (const auto& v : through->values) r.wroteValue(v.key, v.name, v.found, v.type, v.data);
    r.sequence = *sequence;
    r.counter = through->counter + 1;
    r.epoch = LocalEpoch();
}

HiveStamp HiveTxn::stamp() {
    if (!db_) return {};
    // While the read cache answers, the change sequence or counter it is tagged with names the data: an
    // enumeration, which compares stamps at every index, then needs no transaction per call. These
    // stamps are kept below zero, apart from data_version's, and apart from each other.
    if (reads_ && reads_->tagsVersion()) {
        if (!reads_->tagged) {
            if (!begin()) return {};
            if (reads_)
                Stmt(*db_, "SELECT 1 FROM keys LIMIT 1", schema_).step();  // under SQLite's shared lock
            tagReads();
        }
        if (reads_ && reads_->tagged) return {db_->get(), reads_->taggedVersion(), LocalEpoch()};
    }
    if (!begin()) return {};
    return {db_->get(), PragmaInt(*db_, "PRAGMA data_version", schema_), LocalEpoch()};
}

void HiveTxn::tagReads() {
    if (!reads_ || tagged_) return;
    const bool bySequence = reads_->rule == ReadCache::Rule::Sequence;
    if (!bySequence && reads_->rule != ReadCache::Rule::Counter) return;
    uint32_t counter = 0;
    // An odd sequence under the shared lock is a writer that died in its commit: the data read now is the
    // rolled-back state, but the next writer cannot be told apart by the sequence, so nothing is kept.
    const uint64_t sequence = bySequence ? CommitSequence(db_->get()).value_or(1) : 0;
    const bool haveCounter = ChangeCounter(db_->get(), counter);
    if (!reads_->tag(haveCounter ? std::optional(counter) : std::nullopt, sequence)) {
        reads_ = nullptr;
        return;
    }
    tagged_ = true;
}

KeyId HiveTxn::find(const KeyPath& path) {
    if (!db_) return path.empty() ? 0 : kNoKey;
    if (path.empty()) return 0;  // the root, whatever the file holds
    std::string cacheKey;
    if (reads_) {
        cacheKey = ReadCache::PathEntry(path);
        if (const KeyId* kept = reads_->key(cacheKey)) return *kept;
    }
    KeyId id = walk(path, false, nullptr);
    tagReads();
    if (reads_) reads_->keepKey(std::move(cacheKey), id);
    // A key looked for in the file is mostly read next (a program opens a key, queries it, closes it):
    // its values are read now, in the transaction already open, rather than in one of their own.
    if (reads_ && id != kNoKey && reads_->wholeKeys.find(id) == reads_->wholeKeys.end())
        readWhole(id, kWholeKey);
    return id;
}

KeyId HiveTxn::findBelow(KeyId parent, const KeyPath& names) {
    if (names.empty()) return parent;
    if (!db_) return kNoKey;
    std::string cacheKey;
    if (reads_) {
        cacheKey = ReadCache::BelowEntry(parent, names);
        if (const KeyId* kept = reads_->key(cacheKey)) return *kept;
    }
    KeyId id = findInFile(names, parent);
    tagReads();
    if (reads_) reads_->keepKey(std::move(cacheKey), id);
    return id;
}

KeyId HiveTxn::findInFile(const KeyPath& path, KeyId from) {
    if (!begin()) return kNoKey;
    KeyId id = from;
    for (const auto& name : path) {
        Stmt s(*db_, "SELECT id FROM keys WHERE parent=?1 AND name=?2", schema_);
        s.bind(1, id).bind(2, name);
        if (!s.step()) return kNoKey;
        id = s.integer(0);
    }
    return id;
}

KeyId HiveTxn::create(const KeyPath& path, bool& created) {
    created = false;
    return walk(path, true, &created);
}

KeyId HiveTxn::walk(const KeyPath& path, bool make, bool* created) {
    if (!begin()) return kNoKey;
    BatchState::Trail* trail = joined_ ? &Batch().trails[hive_] : nullptr;
    size_t depth = 0;
    if (trail) {
        while (depth < trail->ids.size() && depth < path.size() && SameName(trail->names[depth], path[depth]))
            ++depth;
        trail->names.resize(depth);
        trail->ids.resize(depth);
    }
    KeyId id = depth ? trail->ids[depth - 1] : 0;
    for (size_t i = depth; i < path.size(); ++i) {
        Stmt s(*db_, "SELECT id FROM keys WHERE parent=?1 AND name=?2", schema_);
        s.bind(1, id).bind(2, path[i]);
        if (s.step()) {
            id = s.integer(0);
        } else if (!make) {
            return kNoKey;
        } else {
            Stmt ins(*db_, "INSERT INTO keys(parent, name, written) VALUES(?1, ?2, ?3)", schema_);
            ins.bind(1, id).bind(2, path[i]).bind(3, static_cast<int64_t>(NowFileTime()));
            ins.step();
            id = sqlite3_last_insert_rowid(db_->get());
            *created = true;
            if (through_) through_->made.push_back(id);
        }
        if (trail) {
            trail->names.push_back(path[i]);
            trail->ids.push_back(id);
        }
    }
    if (through_ && !path.empty()) through_->keys.emplace_back(ReadCache::PathEntry(path), id);
    return id;
}

std::vector<std::string> HiveTxn::subKeys(KeyId key) {
    std::vector<std::string> names;
    if (!db_ || !begin()) return names;
    Stmt s(*db_, "SELECT name FROM keys WHERE parent=?1 ORDER BY id", schema_);
    s.bind(1, key);
    while (s.step()) names.push_back(s.text(0));
    return names;
}

std::vector<ValueInfo> HiveTxn::values(KeyId key) {
    std::vector<ValueInfo> list;
    if (!db_ || !begin()) return list;
    // In creation order, sorted here: SQLite would sort them through a temporary tree, at a third of the
    // cost of the whole query.
    Stmt s(*db_, "SELECT id, name, type, length(data) FROM vals WHERE key=?1", schema_);
    s.bind(1, key);
    std::vector<std::pair<int64_t, ValueInfo>> found;
    while (s.step())
        found.emplace_back(s.integer(0), ValueInfo{s.text(1), static_cast<DWORD>(s.integer(2)),
                                                   static_cast<DWORD>(s.integer(3))});
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list.reserve(found.size());
    for (auto& [id, info] : found) list.push_back(std::move(info));
    return list;
}

bool HiveTxn::value(KeyId key, std::string_view name, DWORD& type, std::vector<BYTE>& data) {
    if (!db_) return false;
    const auto Cached = [&] { return reads_->value(key, name, type, data); };
    if (reads_)
        if (const auto found = Cached()) return *found;
    if (!begin()) return false;
    if (reads_) {
        const WholeBounds* bounds = reads_->wholeBoundsFor(key);
        if (bounds && readWhole(key, *bounds))
            if (const auto found = Cached()) return *found;
    }
    Stmt s(*db_, "SELECT type, data FROM vals WHERE key=?1 AND name=?2", schema_);
    s.bind(1, key).bind(2, name);
    const bool found = s.step();
    if (found) {
        type = static_cast<DWORD>(s.integer(0));
        data = s.blob(1);
    }
    tagReads();
    if (reads_) reads_->keepValue(key, name, found, type, data);
    return found;
}

// A key's values are mostly read one after another (a product's name, version and icon): the first read of
// a key takes all of them in one query, unless there are too many to keep.
bool HiveTxn::readWhole(KeyId key, const WholeBounds& bounds) {
    std::vector<std::pair<ValueName, ReadCache::Value>> read;
    bool whole = reads_->roomForWhole(bounds);
    if (whole) {
        // A value too big to keep comes back as NULL (the column never holds one): its data is not read
        // to learn that it is too big.
        Stmt s(*db_, "SELECT name, type, CASE WHEN length(data) <= ?2 THEN data END FROM vals WHERE key=?1",
               schema_);
        s.bind(1, key).bind(2, static_cast<int64_t>(kMaxCachedData));
        size_t bytes = 0;
        while (whole && s.step()) {
            bytes += s.bytes(2);
            whole = !s.null(2) && read.size() < bounds.values && bytes <= bounds.data;
            if (whole)
                read.emplace_back(ValueEntry(key, s.textView(0)),
                                  ReadCache::Value{true, static_cast<DWORD>(s.integer(1)), s.blob(2)});
        }
    }
    tagReads();
    if (!reads_) return false;
    reads_->keepWhole(key, read, whole);
    return whole;
}

void HiveTxn::setValue(KeyId key, std::string_view name, DWORD type, const BYTE* data, DWORD size) {
    // An update keeps the value's place in the enumeration order.
    Stmt s(*db_,
           "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
           " ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data",
           schema_);
    s.bind(1, key).bind(2, name).bind(3, static_cast<int64_t>(type)).bindBlob(4, data, size);
    s.step();
    touch(key);
    if (through_)
        through_->values.push_back(
            {key, std::string(name), true, type, std::vector<BYTE>(data, data + (data ? size : 0))});
}

bool HiveTxn::deleteValue(KeyId key, std::string_view name) {
    Stmt s(*db_, "DELETE FROM vals WHERE key=?1 AND name=?2", schema_);
    s.bind(1, key).bind(2, name);
    s.step();
    bool removed = sqlite3_changes(db_->get()) > 0;
    if (removed) touch(key);
    if (removed && through_) through_->values.push_back({key, std::string(name), false, REG_NONE, {}});
    return removed;
}

KeyInfo HiveTxn::info(KeyId key) {
    KeyInfo info;
    if (!db_ || !begin()) return info;
    Stmt s(*db_,
           "SELECT (SELECT count(*) FROM keys WHERE parent=?1), (SELECT count(*) FROM vals WHERE key=?1),"
           " (SELECT written FROM keys WHERE id=?1)",
           schema_);
    s.bind(1, key);
    if (s.step()) {
        info.subKeys = static_cast<DWORD>(s.integer(0));
        info.values = static_cast<DWORD>(s.integer(1));
        info.written = static_cast<uint64_t>(s.integer(2));
    }
    return info;
}

void HiveTxn::deleteKey(KeyId key) {
    Batch().trails.clear();
    through_.reset();
    Stmt(*db_, "DELETE FROM vals WHERE key=?1", schema_).bind(1, key).step();
    Stmt(*db_, "DELETE FROM keys WHERE id=?1", schema_).bind(1, key).step();
}

void HiveTxn::deleteTree(KeyId key, bool self) {
    Batch().trails.clear();
    through_.reset();
    constexpr const char* kBelow =
        "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent=?1"
        " UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent=below.id) ";
    Stmt(*db_, (std::string(kBelow) + "DELETE FROM vals WHERE key IN below").c_str(), schema_)
        .bind(1, key)
        .step();
    Stmt(*db_, (std::string(kBelow) + "DELETE FROM keys WHERE id IN below").c_str(), schema_)
        .bind(1, key)
        .step();
    if (self && key != 0) {
        deleteKey(key);
    } else {
        Stmt(*db_, "DELETE FROM vals WHERE key=?1", schema_).bind(1, key).step();
        touch(key);
    }
}

void HiveTxn::touch(KeyId key) {
    if (key == 0) return;
    Stmt(*db_, "UPDATE keys SET written=?2 WHERE id=?1", schema_)
        .bind(1, key)
        .bind(2, static_cast<int64_t>(NowFileTime()))
        .step();
}

}  // namespace kesmo::registry
