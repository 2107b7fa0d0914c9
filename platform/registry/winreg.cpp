// The registry calls over the hive files: the handle table, HKEY_CLASSES_ROOT merging and the platform's
// buffer rules. No exception leaves these functions; failures are the platform's error codes.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "registry/Hive.h"
#include "registry/HiveVfs.h"

using namespace kesmo::registry;

namespace {

enum class Root { ClassesRoot, CurrentUser, LocalMachine };

// A key's path, shared with the handles opened below it: opening a sub-key copies only the names it
// adds, so walking a tree thousands of levels deep costs the same per level at every depth.
struct PathNode {
    mutable std::shared_ptr<const PathNode> up;
    KeyPath names;  // below `up`
    size_t depth;   // names from the root
    PathNode(std::shared_ptr<const PathNode> parent, KeyPath added, size_t total)
        : up(std::move(parent)), names(std::move(added)), depth(total) {}
    PathNode(const PathNode&) = delete;
    PathNode& operator=(const PathNode&) = delete;
    // Unlinks a long chain one node at a time rather than by a destructor call per level.
    ~PathNode() {
        auto next = std::move(up);
        while (next && next.use_count() == 1) next = std::move(next->up);
    }
};
using Path = std::shared_ptr<const PathNode>;  // nullptr: a root key

size_t Depth(const Path& path) {
    return path ? path->depth : 0;
}

Path Below(const Path& path, KeyPath names) {
    if (names.empty()) return path;
    const size_t depth = Depth(path) + names.size();
    return std::make_shared<const PathNode>(path, std::move(names), depth);
}

KeyPath Names(const Path& path) {
    KeyPath all(Depth(path));
    size_t end = all.size();
    for (const PathNode* node = path.get(); node; node = node->up.get()) {
        end -= node->names.size();
        std::copy(node->names.begin(), node->names.end(), all.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return all;
}

// At most two hives hold a key (HKEY_CLASSES_ROOT's two); every call builds a few such lists, so they are
// kept inline rather than on the heap.
constexpr size_t kMaxHives = 2;
template <class T>
struct Few {
    T items[kMaxHives]{};
    size_t count = 0;
    void push_back(const T& item) { items[count++] = item; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }
    bool operator==(const Few& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }
};

// Where a handle's key was found in each of its hives (kNoKey: not there), with the hives' stamps then:
// while they are unchanged the ids still name the key, and keys opened below it are looked for from them.
struct Found {
    Few<HiveStamp> stamps;
    Few<KeyId> ids;
};

struct OpenKey {
    Root root;
    Path path;
    REGSAM access;
    mutable Found found;
};

constexpr uint32_t kClassesRoot = 0x80000000u;
constexpr uint32_t kCurrentUser = 0x80000001u;
constexpr uint32_t kLocalMachine = 0x80000002u;
constexpr uint32_t kMaxHandle = 0x7FFFFFFFu;
constexpr size_t kMaxKeyName = 255;
constexpr size_t kKeptReadRoom = 64 * 1024;
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC |
                                WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
constexpr REGSAM kSetRights = KEY_SET_VALUE | GENERIC_WRITE | GENERIC_ALL;

const KeyPath kUserClasses = {"Software", "Classes"};
const KeyPath kMachineClasses = {"SOFTWARE", "Classes"};

struct MergedValue {
    ValueInfo info;
    size_t part;
};

// The names a handle's key held when last listed, with the hive stamps they were read under: an
// enumeration asks for one index per call, and re-reading every name at each call made it quadratic.
struct Listing {
    Few<HiveStamp> stamps;
    Few<KeyId> ids;
    bool haveValues = false, haveKeys = false;
    std::vector<MergedValue> values;
    std::vector<std::string> subKeys;
};

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A key opened under a predefined key, by the text that named it: programs open the same key again for
// every value they read, and the names split then and the ids found (while the hives' stamps hold) serve
// again.
struct Opened {
    Path path;
    Found found;
};
constexpr size_t kMaxOpened = 4096;

struct HandleTable {
    std::unordered_map<uint32_t, OpenKey> keys;
    std::unordered_map<uint32_t, Listing> listings;  // by handle, predefined keys included
    std::unordered_map<std::string, Opened, TextHash, std::equal_to<>> opened[3];  // by Root
    uint32_t last = 0;
    // The entry of the handle closed last, kept for the next open: a program that opens a key for every
    // value it reads then allocates nothing for its handles.
    decltype(keys)::node_type spare;
};

HandleTable& Handles() {
    static auto* table = new HandleTable;
    return *table;
}

template <class F>
LONG Guarded(F&& f) {
    try {
        std::lock_guard lock(RegistryMutex());
        const RegistryCall call;
        return f();
    } catch (const RegError& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// A handle is recognised by its low 32 bits, so sign- and zero-extended predefined keys both work. The
// key stays valid while the registry lock is held and the handle is not closed.
const OpenKey& Resolve(HKEY h) {
    static const OpenKey classesRoot{Root::ClassesRoot, nullptr, KEY_ALL_ACCESS, {}};
    static const OpenKey currentUser{Root::CurrentUser, nullptr, KEY_ALL_ACCESS, {}};
    static const OpenKey localMachine{Root::LocalMachine, nullptr, KEY_ALL_ACCESS, {}};
    uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
    switch (low) {
        case kClassesRoot:
            return classesRoot;
        case kCurrentUser:
            return currentUser;
        case kLocalMachine:
            return localMachine;
        default:
            break;
    }
    auto& table = Handles();
    auto it = table.keys.find(low);
    if (low == 0 || low > kMaxHandle || it == table.keys.end()) throw RegError{ERROR_INVALID_HANDLE};
    return it->second;
}

HKEY NewHandle(OpenKey key) {
    auto& table = Handles();
    if (table.keys.size() >= kMaxHandle) throw RegError{ERROR_NOT_ENOUGH_MEMORY};
    do {
        table.last = table.last >= kMaxHandle ? 1 : table.last + 1;
    } while (table.keys.count(table.last));
    if (table.spare.empty()) {
        table.keys.emplace(table.last, std::move(key));
    } else {
        table.spare.key() = table.last;
        table.spare.mapped() = std::move(key);
        table.keys.insert(std::move(table.spare));
    }
    return reinterpret_cast<HKEY>(static_cast<uintptr_t>(table.last));
}

// "A\B\" and "A\\B" name the same key as "A\B"; a leading separator is a bad path, as on the platform.
KeyPath SplitPath(LPCSTR sub) {
    KeyPath path;
    if (!sub) return path;
    if (*sub == '\\') throw RegError{ERROR_BAD_PATHNAME};
    std::string_view rest(sub);
    while (!rest.empty()) {
        size_t cut = rest.find('\\');
        std::string_view part = rest.substr(0, cut);
        if (part.size() > kMaxKeyName) throw RegError{ERROR_INVALID_PARAMETER};
        if (!part.empty()) path.emplace_back(part);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return path;
}

KeyPath Join(const KeyPath& a, const KeyPath& b) {
    KeyPath all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

struct Place {
    HiveId hive;
    KeyPath path;
};

// Where a key of a root lives; HKEY_CLASSES_ROOT reads the user's classes before the machine's.
std::vector<Place> Places(Root root, const KeyPath& path) {
    switch (root) {
        case Root::LocalMachine:
            return {{HiveId::Machine, path}};
        case Root::CurrentUser:
            return {{HiveId::User, path}};
        case Root::ClassesRoot:
            break;
    }
    return {{HiveId::User, Join(kUserClasses, path)}, {HiveId::Machine, Join(kMachineClasses, path)}};
}

// The key as one handle sees it: a read transaction and the key's id in each hive that holds it.
struct View {
    struct Part {
        HiveTxn* txn = nullptr;
        KeyId id = kNoKey;
    };
    Few<Part> parts;
    std::optional<HiveTxn> txns[kMaxHives];
    // Ends the read transactions.
    void clear() {
        parts.count = 0;
        for (auto& txn : txns) txn.reset();
    }
};

Few<HiveId> HivesOf(Root root) {
    Few<HiveId> hives;
    if (root != Root::LocalMachine) hives.push_back(HiveId::User);
    if (root != Root::CurrentUser) hives.push_back(HiveId::Machine);
    return hives;
}

// Finds the key in each hive that may hold it: from what the handle found before while its hives are
// unchanged, else below the key of the handle it is being opened under (`parent`, `sub`: the names
// added), else along its whole path. False when no hive holds it; a root key always exists.
bool Look(const OpenKey& key, View& view, const OpenKey* parent = nullptr, const KeyPath* sub = nullptr) {
    const Few<HiveId> hives = HivesOf(key.root);
    // Each stamp is taken before the reads: a later change moves it.
    Few<HiveStamp> stamps;
    for (size_t i = 0; i < hives.size(); ++i) stamps.push_back(view.txns[i].emplace(hives[i], false).stamp());
    if (!(key.found.stamps == stamps)) {
        const bool fromParent = parent && sub && parent->found.stamps == stamps;
        std::vector<Place> places;
        if (!fromParent) places = Places(key.root, Names(key.path));
        Few<KeyId> ids;
        for (size_t i = 0; i < hives.size(); ++i) {
            if (!fromParent) {
                ids.push_back(view.txns[i]->find(places[i].path));
            } else {
                const KeyId above = parent->found.ids[i];
                ids.push_back(above == kNoKey ? kNoKey : view.txns[i]->findBelow(above, *sub));
            }
        }
        key.found = Found{stamps, ids};
    }
    for (size_t i = 0; i < hives.size(); ++i)
        if (key.found.ids[i] != kNoKey) view.parts.push_back({&*view.txns[i], key.found.ids[i]});
    return !view.parts.empty() || Depth(key.path) == 0;
}

// The key behind an open handle; one deleted meanwhile gives ERROR_KEY_DELETED.
const OpenKey& ViewOf(HKEY h, View& view) {
    const OpenKey& key = Resolve(h);
    if (!Look(key, view)) throw RegError{ERROR_KEY_DELETED};
    return key;
}

// Whether the key `sub` below the handle's key exists; `key` is that key, and keeps what was found.
// Without `sub` the key is looked for along its whole path when what it found before is out of date.
bool Exists(const OpenKey& key, const OpenKey& parent, const KeyPath* sub) {
    View view;  // its read transactions end here, before any write
    return Look(key, view, &parent, sub);
}

// The key `text` names below `base`, with what was found of it when the same text was opened under the
// same predefined key before. `sub` gets the names it adds, or nothing when they were not split again;
// `kept` the entry that remembers the text, if any (nothing that opens a key removes one meanwhile).
OpenKey KeyBelow(const OpenKey& base, LPCSTR text, KeyPath& sub, const KeyPath*& added, Opened*& kept) {
    added = &sub;
    kept = nullptr;
    if (base.path || !text) {
        sub = SplitPath(text);
        return OpenKey{base.root, Below(base.path, sub), 0, {}};
    }
    auto& opened = Handles().opened[static_cast<size_t>(base.root)];
    if (auto it = opened.find(std::string_view(text)); it != opened.end()) {
        added = nullptr;
        kept = &it->second;
        return OpenKey{base.root, it->second.path, 0, it->second.found};
    }
    sub = SplitPath(text);
    OpenKey key{base.root, Below(base.path, sub), 0, {}};
    if (opened.size() >= kMaxOpened) opened.clear();
    kept = &opened.emplace(text, Opened{key.path, {}}).first->second;
    return key;
}

// Keeps what opening `key` found for the next open by the same text.
void Remember(Opened* kept, const OpenKey& key) {
    if (kept && kept->path == key.path) kept->found = key.found;
}

// Where a write goes. Through HKEY_CLASSES_ROOT: the user's classes when the key, or else its nearest
// existing ancestor, is there; otherwise the machine's.
Place WritePlace(Root root, const KeyPath& path) {
    auto places = Places(root, path);
    if (places.size() == 1) return places[0];
    HiveTxn user(HiveId::User, false);
    HiveTxn machine(HiveId::Machine, false);
    for (size_t n = path.size(); n > 0; --n) {
        KeyPath prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n));
        if (user.find(Join(kUserClasses, prefix)) != kNoKey) return places[0];
        if (machine.find(Join(kMachineClasses, prefix)) != kNoKey) return places[1];
    }
    return places[1];
}

// The key of an open handle inside a write transaction; the classes key under a root is made on demand.
KeyId WriteKey(HiveTxn& txn, const OpenKey& key, const Place& place) {
    if (Depth(key.path) == 0) {
        bool created = false;
        return txn.create(place.path, created);
    }
    KeyId id = txn.find(place.path);
    if (id == kNoKey) throw RegError{ERROR_KEY_DELETED};
    return id;
}

// The rights a new handle holds; write access to a hive this process cannot write is refused here.
REGSAM Grant(Root root, const Path& path, REGSAM sam) {
    // Read rights are granted as asked without looking at the hive's file.
    if (!(sam & (MAXIMUM_ALLOWED | kWriteRights))) return sam;
    bool writable = HiveWritable(WritePlace(root, Names(path)).hive);
    if (sam & MAXIMUM_ALLOWED) return writable ? KEY_ALL_ACCESS : KEY_READ;
    if ((sam & kWriteRights) && !writable) throw RegError{ERROR_ACCESS_DENIED};
    return sam;
}

std::vector<std::string> SubKeys(View& view) {
    std::vector<std::string> all;
    for (auto& part : view.parts) {
        size_t shadowing = all.size();
        for (auto& name : part.txn->subKeys(part.id)) {
            bool shadowed = false;
            for (size_t i = 0; i < shadowing && !shadowed; ++i) shadowed = SameName(all[i], name);
            if (!shadowed) all.push_back(std::move(name));
        }
    }
    return all;
}

std::vector<MergedValue> Values(View& view) {
    std::vector<MergedValue> all;
    for (size_t p = 0; p < view.parts.size(); ++p) {
        size_t shadowing = all.size();
        for (auto& info : view.parts[p].txn->values(view.parts[p].id)) {
            bool shadowed = false;
            for (size_t i = 0; i < shadowing && !shadowed; ++i)
                shadowed = SameName(all[i].info.name, info.name);
            if (!shadowed) all.push_back({std::move(info), p});
        }
    }
    return all;
}

uint32_t Low(HKEY h) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}

// The handle's listing, read again only when a hive changed since it was made.
Listing& ListingOf(HKEY h, View& view) {
    Few<HiveStamp> stamps;
    Few<KeyId> ids;
    for (auto& part : view.parts) {
        stamps.push_back(part.txn->stamp());
        ids.push_back(part.id);
    }
    Listing& listing = Handles().listings[Low(h)];
    if (!(listing.stamps == stamps) || !(listing.ids == ids)) {
        listing = Listing{};
        listing.stamps = std::move(stamps);
        listing.ids = std::move(ids);
    }
    return listing;
}

const std::vector<MergedValue>& ValuesOf(HKEY h, View& view) {
    Listing& listing = ListingOf(h, view);
    if (!listing.haveValues) {
        listing.values = Values(view);
        listing.haveValues = true;
    }
    return listing.values;
}

const std::vector<std::string>& SubKeysOf(HKEY h, View& view) {
    Listing& listing = ListingOf(h, view);
    if (!listing.haveKeys) {
        listing.subKeys = SubKeys(view);
        listing.haveKeys = true;
    }
    return listing.subKeys;
}

// The platform's buffer rule: no buffer gives the size, a short one ERROR_MORE_DATA and the size.
LONG CopyData(const std::vector<BYTE>& data, LPBYTE out, LPDWORD size) {
    if (!size) return ERROR_SUCCESS;
    DWORD need = static_cast<DWORD>(data.size());
    if (out) {
        if (*size < need) {
            *size = need;
            return ERROR_MORE_DATA;
        }
        if (need) std::memcpy(out, data.data(), need);
    }
    *size = need;
    return ERROR_SUCCESS;
}

// Names come back NUL-terminated, their length (NUL excluded) in *cch.
LONG CopyName(const std::string& name, LPSTR out, LPDWORD cch) {
    if (*cch < name.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '\0';
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

void PutFileTime(PFILETIME ft, uint64_t ticks) {
    if (!ft) return;
    ft->dwLowDateTime = static_cast<DWORD>(ticks);
    ft->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

void Put(LPDWORD out, size_t v) {
    if (out) *out = static_cast<DWORD>(v);
}

}  // namespace

// Opens an existing key; write rights on a hive this process cannot write give ERROR_ACCESS_DENIED.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    return Guarded([&]() -> LONG {
        const OpenKey& base = Resolve(hKey);
        KeyPath sub;
        const KeyPath* added = nullptr;
        Opened* kept = nullptr;
        OpenKey key = KeyBelow(base, lpSubKey, sub, added, kept);
        const bool exists = Exists(key, base, added);
        Remember(kept, key);
        if (!exists) return ERROR_FILE_NOT_FOUND;
        key.access = Grant(key.root, key.path, samDesired);
        *phkResult = NewHandle(std::move(key));
        return ERROR_SUCCESS;
    });
}

// Opens the key, creating it and any missing keys on its path; volatile keys are kept like the others.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                     const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    return Guarded([&]() -> LONG {
        const OpenKey& base = Resolve(hKey);
        KeyPath sub = SplitPath(lpSubKey);
        OpenKey key{base.root, Below(base.path, sub), 0, {}};
        key.access = Grant(key.root, key.path, samDesired);
        DWORD disposition = REG_OPENED_EXISTING_KEY;
        if (!Exists(key, base, &sub)) {
            // Making a key is a write through the handle it is made under.
            if (!(base.access & (KEY_CREATE_SUB_KEY | GENERIC_WRITE | GENERIC_ALL)))
                return ERROR_ACCESS_DENIED;
            Place target = WritePlace(key.root, Names(key.path));
            HiveTxn txn(target.hive, true);
            bool created = false;
            txn.create(target.path, created);
            txn.commit();
            if (created) disposition = REG_CREATED_NEW_KEY;
        }
        *phkResult = NewHandle(std::move(key));
        if (lpdwDisposition) *lpdwDisposition = disposition;
        return ERROR_SUCCESS;
    });
}

// Reads a value's type and data; NULL data asks for the size, a short buffer gives ERROR_MORE_DATA.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LONG {
        View view;
        ViewOf(hKey, view);
        std::string_view name = lpValueName ? lpValueName : "";
        // One buffer for the reads, kept under the registry lock: a value read allocates nothing of its own,
        // unless it is too big to keep the room for.
        // Outlives static destruction, as the handle table does: other statics may still read values.
        static auto& data = *new std::vector<BYTE>;
        const auto release = [] {
            if (data.capacity() > kKeptReadRoom) std::vector<BYTE>().swap(data);
        };
        for (auto& part : view.parts) {
            DWORD type = REG_NONE;
            data.clear();
            if (!part.txn->value(part.id, name, type, data)) continue;
            if (lpType) *lpType = type;
            const LONG rc = CopyData(data, lpData, lpcbData);
            release();
            return rc;
        }
        release();
        return ERROR_FILE_NOT_FOUND;
    });
}

namespace {
// Runs `change` on the values of the handle's key in one write transaction, kept when it succeeds;
// `unchanged` may tell first that the change would leave the hive as it is.
template <class F, class G>
LONG ChangeValues(HKEY hKey, F&& change, G&& unchanged) {
    return Guarded([&]() -> LONG {
        const OpenKey& key = Resolve(hKey);
        if (!(key.access & kSetRights)) return ERROR_ACCESS_DENIED;
        Place target = WritePlace(key.root, Names(key.path));
        if (HiveWritable(target.hive) && unchanged(target)) return ERROR_SUCCESS;
        HiveTxn txn(target.hive, true);
        LONG rc = change(txn, WriteKey(txn, key, target));
        if (rc == ERROR_SUCCESS) txn.commit();
        return rc;
    });
}
}  // namespace

// Stores the bytes as given: a REG_SZ counts its NUL only when the caller does. Storing the type and data
// a value already holds changes nothing, so a program that writes its settings at every start costs no
// commit; the key's last write time then stays as it was.
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    const std::string_view name = lpValueName ? lpValueName : "";
    return ChangeValues(
        hKey,
        [&](HiveTxn& txn, KeyId id) -> LONG {
            txn.setValue(id, name, dwType, lpData, cbData);
            return ERROR_SUCCESS;
        },
        [&](const Place& target) {
            HiveTxn read(target.hive, false);
            const KeyId id = read.find(target.path);
            DWORD type = REG_NONE;
            std::vector<BYTE> stored;
            return id != kNoKey && read.value(id, name, type, stored) && type == dwType &&
                   stored.size() == cbData &&
                   (cbData == 0 || std::memcmp(stored.data(), lpData, cbData) == 0);
        });
}

// Values in creation order; the name's length comes back without its NUL.
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LONG {
        View view;
        ViewOf(hKey, view);
        const auto& values = ValuesOf(hKey, view);
        if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
        const MergedValue& v = values[dwIndex];
        if (LONG rc = CopyName(v.info.name, lpValueName, lpcchValueName)) return rc;
        if (lpType) *lpType = v.info.type;
        if (!lpData) {
            Put(lpcbData, v.info.size);
            return ERROR_SUCCESS;
        }
        auto& part = view.parts[v.part];
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        if (!part.txn->value(part.id, v.info.name, type, data)) return ERROR_KEY_DELETED;
        return CopyData(data, lpData, lpcbData);
    });
}

// Sub-keys in creation order; keys have no class here, so the class comes back empty.
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LONG {
        View view;
        const OpenKey& key = ViewOf(hKey, view);
        const std::string name = [&] {
            const auto& names = SubKeysOf(hKey, view);
            return dwIndex < names.size() ? names[dwIndex] : std::string();
        }();
        if (name.empty()) return ERROR_NO_MORE_ITEMS;
        if (LONG rc = CopyName(name, lpName, lpcchName)) return rc;
        if (lpClass) {
            if (*lpcchClass) lpClass[0] = '\0';
            *lpcchClass = 0;
        }
        if (lpftLastWriteTime) {
            view.clear();
            View sub;
            const KeyPath names{name};
            Look(OpenKey{key.root, Below(key.path, names), 0, {}}, sub, &key, &names);
            uint64_t written = 0;
            for (auto& part : sub.parts) written = std::max(written, part.txn->info(part.id).written);
            PutFileTime(lpftLastWriteTime, written);
        }
        return ERROR_SUCCESS;
    });
}

// Counts and longest lengths (UTF-8 bytes, NUL excluded) over what the handle sees.
LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime) {
    if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LONG {
        View view;
        ViewOf(hKey, view);
        const auto& names = SubKeysOf(hKey, view);
        const auto& values = ValuesOf(hKey, view);
        size_t maxSubKey = 0, maxName = 0, maxData = 0;
        for (auto& n : names) maxSubKey = std::max(maxSubKey, n.size());
        for (auto& v : values) {
            maxName = std::max(maxName, v.info.name.size());
            maxData = std::max<size_t>(maxData, v.info.size);
        }
        uint64_t written = 0;
        for (auto& part : view.parts) written = std::max(written, part.txn->info(part.id).written);
        if (lpClass && *lpcchClass) lpClass[0] = '\0';
        Put(lpcchClass, 0);
        Put(lpcSubKeys, names.size());
        Put(lpcbMaxSubKeyLen, maxSubKey);
        Put(lpcbMaxClassLen, 0);
        Put(lpcValues, values.size());
        Put(lpcbMaxValueNameLen, maxName);
        Put(lpcbMaxValueLen, maxData);
        Put(lpcbSecurityDescriptor, 0);
        PutFileTime(lpftLastWriteTime, written);
        return ERROR_SUCCESS;
    });
}

// Deletes one key with its values; a key that still has sub-keys is refused with ERROR_ACCESS_DENIED.
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LONG {
        const OpenKey& base = Resolve(hKey);
        KeyPath path = Join(Names(base.path), SplitPath(lpSubKey));
        if (path.empty()) return ERROR_ACCESS_DENIED;
        Place target = WritePlace(base.root, path);
        HiveTxn txn(target.hive, true);
        KeyId id = txn.find(target.path);
        if (id == kNoKey) return ERROR_FILE_NOT_FOUND;
        if (txn.info(id).subKeys) return ERROR_ACCESS_DENIED;
        txn.deleteKey(id);
        txn.commit();
        return ERROR_SUCCESS;
    });
}

// Deletes the sub-key and everything below it; with no sub-key, empties the handle's key.
LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
    return Guarded([&]() -> LONG {
        const OpenKey& base = Resolve(hKey);
        KeyPath sub = SplitPath(lpSubKey);
        KeyPath path = Join(Names(base.path), sub);
        if (path.empty()) return ERROR_ACCESS_DENIED;  // never a whole hive
        Place target = WritePlace(base.root, path);
        HiveTxn txn(target.hive, true);
        KeyId id = txn.find(target.path);
        if (id == kNoKey) return ERROR_FILE_NOT_FOUND;
        txn.deleteTree(id, !sub.empty());
        txn.commit();
        return ERROR_SUCCESS;
    });
}

// Deletes one value; NULL or "" is the key's default value.
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return ChangeValues(
        hKey,
        [&](HiveTxn& txn, KeyId id) -> LONG {
            return txn.deleteValue(id, lpValueName ? lpValueName : "") ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        },
        [](const Place&) { return false; });
}

// Closing a predefined key succeeds and changes nothing.
LONG RegCloseKey(HKEY hKey) {
    return Guarded([&]() -> LONG {
        uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hKey));
        if (low == kClassesRoot || low == kCurrentUser || low == kLocalMachine) return ERROR_SUCCESS;
        if (low == 0 || low > kMaxHandle) return ERROR_INVALID_HANDLE;
        auto closed = Handles().keys.extract(low);
        if (closed.empty()) return ERROR_INVALID_HANDLE;
        closed.mapped() = OpenKey{};  // the key's path goes now, as it did with the entry
        Handles().spare = std::move(closed);
        Handles().listings.erase(low);
        return ERROR_SUCCESS;
    });
}
