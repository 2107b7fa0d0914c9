// What a hive connection keeps of the keys and values it read (internal to the registry area). Reading
// from SQLite takes a lock, a look for a journal and a header read per call; a check that opens a key and
// queries two values makes three such calls, so unchanged files answer from here.
//
// Why the entries stay true: they are tagged, under SQLite's shared lock (after a crashed writer's hot
// journal was rolled back, so the tag names committed data), with what every commit moves. By the first
// rule that applies: the commit file's change sequence, which every commit through our file layer, in any
// process, makes odd before its first page reaches the hive and moves on after (an odd one keeps nothing);
// else SQLite's file change counter, which every commit in rollback-journal mode moves; else, for a file
// without one, the file's stamp once settled. Entries kept under one rule are not trusted under another,
// and this process's own commits and reconnections move its epoch, which empties them.
#pragma once
#include <windows.h>

#include "core/FileStamp.h"
#include "core/NoCase.h"
#include "registry/Hive.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kesmo::registry {

// A value's entry in the read cache: its key's id and its name folded. A read looks its entry up by the
// name as asked (ValueAsked), folded as it is hashed and compared, so no entry name is built per read.
struct ValueName {
    KeyId key;
    std::string folded;
};
struct ValueAsked {
    KeyId key;
    std::string_view name;
};
struct ValueNameHash {
    using is_transparent = void;
    size_t operator()(const ValueName& v) const { return Of(v.key, v.folded); }
    size_t operator()(const ValueAsked& v) const { return Of(v.key, v.name); }
    // FNV-1a over the key's id and the folded name.
    static size_t Of(KeyId key, std::string_view name) {
        uint64_t h = 14695981039346656037ULL ^ static_cast<uint64_t>(key);
        for (char c : name) {
            h ^= static_cast<unsigned char>(platform::LowerAscii(c));
            h *= 1099511628211ULL;
        }
        return static_cast<size_t>(h);
    }
};
struct ValueNameEqual {
    using is_transparent = void;
    bool operator()(const ValueName& a, const ValueName& b) const {
        return a.key == b.key && a.folded == b.folded;
    }
    bool operator()(const ValueAsked& a, const ValueName& b) const {
        return a.key == b.key && SameName(a.name, b.folded);
    }
    bool operator()(const ValueName& a, const ValueAsked& b) const { return (*this)(b, a); }
};

// How much of a key is read whole.
struct WholeBounds {
    size_t values, data;
};

// A key listing thousands of products (a name, a version file and an icon each) is read whole, so the
// entries hold a few such keys; the data kept is bounded as a whole.
constexpr size_t kMaxCachedEntries = 16384;
constexpr size_t kMaxCachedData = 64 * 1024;
constexpr size_t kMaxCachedBytes = 16 * 1024 * 1024;
// A key read whole: at most this many values, this much data together; a key whose values are read one by
// one this often is read whole with the larger bounds. A single read of a big key (a writer's check that
// its value is already stored) does not scan thousands of rows.
constexpr WholeBounds kWholeKey{256, 256 * 1024};
constexpr WholeBounds kLargeWholeKey{4096, 1024 * 1024};
constexpr unsigned kSingleReadsBeforeLarge = 16;

// Keys and values read from a hive while its file did not change.
struct ReadCache {
    platform::FileStamp stamp;
    uint64_t epoch = 0;
    // How this call's check was made: by the commit file's change sequence (and, now and then, the file's
    // change counter), by the file's change counter, or (a file without one) by its stamp once settled.
    // Entries kept under one rule are not trusted under another.
    enum class Rule { None, Sequence, Counter, Settled } rule = Rule::None;
    // The change sequence and counter the entries were read at, taken under SQLite's shared lock.
    bool tagged = false;
    uint64_t sequence = 0;
    uint32_t counter = 0;
    // The counter matched the tag while the file was settled with this stamp: any later commit moves the
    // stamp, so the stamp alone tells until it does.
    bool confirmed = false;
    std::unordered_map<std::string, KeyId> keys;  // by folded path
    struct Value {
        bool found = false;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };
    std::unordered_map<ValueName, Value, ValueNameHash, ValueNameEqual> values;
    // Keys whose values were all read at once: true when every one is in `values`, so a name that is not
    // is not in the key either; false for a key with too many to keep.
    std::unordered_map<KeyId, bool> wholeKeys;
    // Values read one by one from keys too big for the first whole read: a key read this way again and
    // again (a list of products, one value each) is read whole once, with the larger bound.
    std::unordered_map<KeyId, unsigned> singleReads;
    size_t bytes = 0;  // data held in `values`

    void clear();
    // Entries kept before this process committed or reconnected (`now`, its epoch) are dropped.
    void atEpoch(uint64_t now);
    // Entries read at another change sequence belong to other data.
    void atSequence(uint64_t now);
    // After a look at the file (`st`, and its change counter and commit file's sequence when it has them):
    // chooses the rule this call is checked by, drops what that rule cannot vouch for, and says whether the
    // entries may answer.
    bool admit(const struct stat& st, std::optional<uint32_t> nowCounter,
               std::optional<uint64_t> nowSequence);
    // Tags the entries, under SQLite's shared lock, with the counter and sequence read there (the sequence
    // 0 under the counter rule), emptying them when they were read at others; false, having emptied them,
    // when nothing may be kept (no counter, or an odd sequence: a writer died in its commit, and the next
    // one could not be told apart).
    bool tag(std::optional<uint32_t> nowCounter, uint64_t nowSequence);
    // The version of the data the tag names, for a stamp: below zero, apart from SQLite's data_version, and
    // the two rules apart from each other. Only while tagged by the sequence or counter rule.
    int64_t taggedVersion() const;
    bool tagsVersion() const { return rule == Rule::Counter || rule == Rule::Sequence; }

    // The key found at a path from the root, or at names below a parent's id.
    static std::string PathEntry(const KeyPath& path);
    static std::string BelowEntry(KeyId parent, const KeyPath& names);
    const KeyId* key(const std::string& entry) const;
    void keepKey(std::string entry, KeyId id);
    // What the entries know of a value: found or not (with its type and data), or nothing.
    std::optional<bool> value(KeyId key, std::string_view name, DWORD& type, std::vector<BYTE>& data) const;
    void keepValue(KeyId key, std::string_view name, bool found, DWORD type, const std::vector<BYTE>& data);
    // The bounds a read of the key's value reads the whole key with (nullptr: the value alone): the usual
    // ones at its first read, the larger ones once it was read one value at a time often enough.
    const WholeBounds* wholeBoundsFor(KeyId key);
    // Makes room in the list of keys read whole when it is full, and says whether the entries have room
    // for a key of these bounds.
    bool roomForWhole(const WholeBounds& bounds);
    // Keeps the values read of a key (all of them when `whole`), and whether it was kept whole.
    void keepWhole(KeyId key, std::vector<std::pair<ValueName, Value>>& read, bool whole);

    // What this process's own commit changed, for entries that held the file's state when it began: keys
    // made (a key that was missing may now be found, and a new key has no values yet) and values stored
    // or deleted. A value too big to keep leaves its key no longer known whole.
    void madeKeys(const std::vector<KeyId>& made);
    void wroteValue(KeyId key, std::string_view name, bool found, DWORD type, const std::vector<BYTE>& data);
};

// The entry of the value `name` of `key`.
ValueName ValueEntry(KeyId key, std::string_view name);

}  // namespace kesmo::registry
