// One registry hive in its SQLite file (internal to the registry area).
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace kesmo::registry {

enum class HiveId { Machine, User };

// A registry failure inside the layer, carried to the calling Reg* function as its return code.
struct RegError {
    LONG code;
};

using KeyPath = std::vector<std::string>;
using KeyId = int64_t;  // 0 is the hive's root key
constexpr KeyId kNoKey = -1;

struct ValueInfo {
    std::string name;
    DWORD type = REG_NONE;
    DWORD size = 0;
};

struct KeyInfo {
    DWORD subKeys = 0;
    DWORD values = 0;
    uint64_t written = 0;  // FILETIME ticks
};

// Every registry call holds this lock: it guards the handle table and the cached connections. A batch
// holds it across the calls it groups.
std::recursive_mutex& RegistryMutex();

// How long one writer may keep a hive's turn before the writers waiting behind it give up (they wait on
// while the turn passes on, however long the queue), and SQLite's busy wait (readers, and writers of a hive
// without a commit file); past either the call fails with ERROR_REGISTRY_IO_FAILED and changes nothing.
// Tests shorten them.
struct WaitBounds {
    std::chrono::milliseconds turn{30000};
    std::chrono::milliseconds busy{30000};
};
void SetWaitBounds(const WaitBounds& bounds);

// The hive's file: KESMO_REGISTRY_DIR when set, else the FHS/XDG place.
std::string HiveFile(HiveId hive);

// Whether this process may write the hive's file (or create it where it is missing).
bool HiveWritable(HiveId hive);

// ASCII case folding, the rule by which key and value names match.
bool SameName(std::string_view a, std::string_view b);

// What a hive looked like to this process at one moment: equal stamps mean nothing was committed between.
struct HiveStamp {
    const void* connection = nullptr;
    int64_t dataVersion = 0;  // moves when another connection commits
    uint64_t localEpoch = 0;  // moves when this process commits or reconnects
    bool operator==(const HiveStamp&) const = default;
};

struct ReadCache;
struct WholeBounds;
struct WriteThrough;
struct Conn;
class Connection;

// One transaction on one hive; rolled back unless committed. A read of a hive whose file does not exist
// sees an empty hive. Failures throw RegError.
// Groups every registry call this thread makes while it lives into one transaction over all its hives
// (those it may write share one connection), so that the calls take effect together or not at all, even
// when the commit fails in one of the files. A hive this process may not write is only read.
class HiveBatch {
  public:
    explicit HiveBatch(const std::vector<HiveId>& hives);
    ~HiveBatch();  // rolls back what was not committed
    HiveBatch(const HiveBatch&) = delete;
    HiveBatch& operator=(const HiveBatch&) = delete;
    // Commits every hive at once; failures throw RegError and keep nothing.
    void commit();

  private:
    std::unique_lock<std::recursive_mutex> lock_;
};

class HiveTxn {
  public:
    HiveTxn(HiveId hive, bool write);
    ~HiveTxn();
    HiveTxn(const HiveTxn&) = delete;
    HiveTxn& operator=(const HiveTxn&) = delete;

    void commit();
    HiveId hive() const { return hive_; }

    HiveStamp stamp();
    KeyId find(const KeyPath& path);
    // The key at `names` below the key `parent` (itself for no names): a handle's key opens its sub-keys
    // from its own id instead of walking the whole path from the root again.
    KeyId findBelow(KeyId parent, const KeyPath& names);
    KeyId create(const KeyPath& path, bool& created);
    std::vector<std::string> subKeys(KeyId key);
    std::vector<ValueInfo> values(KeyId key);
    bool value(KeyId key, std::string_view name, DWORD& type, std::vector<BYTE>& data);
    void setValue(KeyId key, std::string_view name, DWORD type, const BYTE* data, DWORD size);
    bool deleteValue(KeyId key, std::string_view name);
    KeyInfo info(KeyId key);
    // Removes the key with its values; the caller has checked it has no sub-keys.
    void deleteKey(KeyId key);
    // Removes everything below the key, and the key itself when `self`.
    void deleteTree(KeyId key, bool self);

  private:
    // Reads of the file itself begin the transaction when the read cache cannot answer; false when the
    // file turns out empty (cut to nothing under this connection): the hive then reads as empty.
    bool begin();
    // A read that meets a journal this process may not roll back reads a private copy rolled back.
    void beginOnCopy();
    KeyId findInFile(const KeyPath& path, KeyId from);
    // The key at `path` from the root, made with the missing keys on its way when `make`; in a batch it
    // starts where the last path walked in this hive parts from this one.
    KeyId walk(const KeyPath& path, bool make, bool* created);
    // After a read of the file inside this transaction (SQLite's shared lock held): tags the read cache
    // with the change counter, emptying it when its entries were read at another.
    void tagReads();
    // Reads all the key's values into the read cache; false when they are more than the bounds keep.
    bool readWhole(KeyId key, const WholeBounds& bounds);
    void touch(KeyId key);
    // A write that begins while the read cache holds the file's current state keeps what it changes, and
    // puts it into the cache once committed, when no other commit came between.
    void startThrough();
    void finishThrough();

    HiveId hive_;
    Connection* db_ = nullptr;
    bool open_ = false;  // this object began the transaction and ends it
    bool write_ = false;
    bool joined_ = false;           // part of a batch's transaction
    const char* schema_ = nullptr;  // the hive's name on a batch's connection that holds several
    ReadCache* reads_ = nullptr;    // answers reads while the file is unchanged
    bool tagged_ = false;           // the cache's tag was checked under this transaction's lock
    Conn* conn_ = nullptr;          // the connection's state, when not part of a batch
    bool turn_ = false;             // holds the hive's write turn
    std::unique_ptr<WriteThrough> through_;
};

}  // namespace kesmo::registry
