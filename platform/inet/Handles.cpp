#include "Handles.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <vector>

namespace inet {

namespace {

constexpr uint32_t kMaxHandle = 0x7FFFFFFF;

struct Entry {
    uint32_t id;
    std::shared_ptr<InternetObject> object;
    uint32_t parent;
    uint32_t children;  // entries whose parent this one is
};

// The open handles by number. A program holds a handful at a time, so a sorted array is the quickest
// table to search, and a handle added or closed costs no allocation once it has grown; numbers are
// handed out in rising order, so a new one nearly always goes to the end.
class Table {
  public:
    size_t size() const { return mEntries.size(); }
    Entry* find(uint32_t id) {
        auto it = lowerBound(id);
        return it != mEntries.end() && it->id == id ? &*it : nullptr;
    }
    void insert(Entry entry) { mEntries.insert(lowerBound(entry.id), std::move(entry)); }
    void erase(Entry* entry) { mEntries.erase(mEntries.begin() + (entry - mEntries.data())); }
    std::vector<Entry>::iterator begin() { return mEntries.begin(); }
    std::vector<Entry>::iterator end() { return mEntries.end(); }

  private:
    std::vector<Entry>::iterator lowerBound(uint32_t id) {
        if (mEntries.empty() || mEntries.back().id < id) return mEntries.end();
        return std::lower_bound(mEntries.begin(), mEntries.end(), id,
                                [](const Entry& e, uint32_t wanted) { return e.id < wanted; });
    }
    std::vector<Entry> mEntries;
};

// Guards the table and every object's time-outs (and the defaults): one lock, so that setting a value on a
// handle looks it up and writes it under one.
std::mutex gTableLock;
Table gTable;
uint32_t gNext = 1;

// Connect 60 s, send and receive 30 s, as the original client starts out; a whole answer 60 s.
DWORD gDefaults[kTimeoutCount] = {60000, 30000, 30000, 60000};

// Handles are recognised by their low 32 bits, as code that keeps them in 32-bit fields expects.
uint32_t number(HINTERNET handle) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

// The parent's entry while the parent is still open.
Entry* parentEntry(const InternetObject& object) {
    if (!object.parent) return nullptr;
    Entry* entry = gTable.find(object.parent->number);
    return entry && entry->object == object.parent ? entry : nullptr;
}

// One walk up the chain, ending where every value is found: the nearest value of each wins. The caller
// holds the table lock.
void timeoutsLocked(const InternetObject* object, DWORD (&ms)[kTimeoutCount]) {
    unsigned missing = (1u << kTimeoutCount) - 1;
    for (; object && missing; object = object->parent.get()) {
        for (unsigned take = object->timeoutsSet & missing; take; take &= take - 1)
            ms[std::countr_zero(take)] = object->timeouts[std::countr_zero(take)];
        missing &= ~object->timeoutsSet;
    }
    for (; missing; missing &= missing - 1)
        ms[std::countr_zero(missing)] = gDefaults[std::countr_zero(missing)];
}

}  // namespace

HINTERNET addHandle(std::shared_ptr<InternetObject> object) {
    std::lock_guard lock(gTableLock);
    if (gTable.size() >= kMaxHandle) return nullptr;
    // Numbers are not reused at once, so a stale handle rarely names a new object.
    while (gTable.find(gNext)) gNext = gNext == kMaxHandle ? 1 : gNext + 1;
    const uint32_t id = gNext;
    gNext = gNext == kMaxHandle ? 1 : gNext + 1;
    Entry* parent = parentEntry(*object);
    if (parent) ++parent->children;
    const uint32_t parentId = parent ? parent->id : 0;
    object->number = id;
    gTable.insert(Entry{id, std::move(object), parentId, 0});
    return reinterpret_cast<HINTERNET>(static_cast<uintptr_t>(id));
}

std::shared_ptr<InternetObject> findHandle(HINTERNET handle) {
    std::lock_guard lock(gTableLock);
    const Entry* entry = gTable.find(number(handle));
    return entry ? entry->object : nullptr;
}

std::shared_ptr<InternetObject> findHandle(HINTERNET handle, DWORD (&ms)[kTimeoutCount]) {
    std::lock_guard lock(gTableLock);
    const Entry* entry = gTable.find(number(handle));
    if (!entry) return nullptr;
    timeoutsLocked(entry->object.get(), ms);
    return entry->object;
}

bool closeHandle(HINTERNET handle) {
    // Objects still in use by another call stay alive through their shared pointers until it returns;
    // the last of them is destroyed here, once the table is unlocked.
    std::shared_ptr<InternetObject> leaf;
    std::vector<std::shared_ptr<InternetObject>> released;
    {
        std::lock_guard lock(gTableLock);
        const uint32_t id = number(handle);
        Entry* closing = id == 0 ? nullptr : gTable.find(id);
        if (!closing) return false;
        if (Entry* parent = parentEntry(*closing->object)) --parent->children;
        if (closing->children == 0) {
            closing->object->closed = true;
            leaf = std::move(closing->object);
            gTable.erase(closing);
            return true;
        }
        std::vector<uint32_t> pending{id};
        while (!pending.empty()) {
            const uint32_t current = pending.back();
            pending.pop_back();
            Entry* at = gTable.find(current);
            if (at->children > 0)
                for (const Entry& entry : gTable)
                    if (entry.parent == current) pending.push_back(entry.id);
            at->object->closed = true;
            released.push_back(std::move(at->object));
            gTable.erase(at);
        }
    }
    return true;
}

DWORD timeout(const InternetObject* object, TimeoutOption option) {
    std::lock_guard lock(gTableLock);
    DWORD ms[kTimeoutCount];
    timeoutsLocked(object, ms);
    return ms[option];
}

bool setTimeout(HINTERNET handle, TimeoutOption option, DWORD ms) {
    if (!handle) {
        std::lock_guard lock(gTableLock);
        gDefaults[option] = ms;
        return true;
    }
    // Under the lock the object stays open, and alive, while it is written.
    std::lock_guard lock(gTableLock);
    Entry* entry = gTable.find(number(handle));
    if (!entry) return false;
    entry->object->timeouts[option] = ms;
    entry->object->timeoutsSet |= 1u << option;
    return true;
}

}  // namespace inet
