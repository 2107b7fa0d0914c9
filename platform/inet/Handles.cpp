#include "Handles.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace inet {

namespace {

constexpr uint32_t kMaxHandle = 0x7FFFFFFF;

struct Entry {
    std::shared_ptr<InternetObject> object;
    uint32_t parent;
    uint32_t children;  // entries whose parent this one is
};

std::mutex gTableLock;
std::unordered_map<uint32_t, Entry> gTable;
uint32_t gNext = 1;

std::mutex gOptionLock;
// Connect 60 s, send and receive 30 s, as the original client starts out; a whole answer 60 s.
DWORD gDefaults[kTimeoutCount] = {60000, 30000, 30000, 60000};

// Handles are recognised by their low 32 bits, as code that keeps them in 32-bit fields expects.
uint32_t number(HINTERNET handle) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

// The parent's entry while the parent is still open.
Entry* parentEntry(const InternetObject& object) {
    if (!object.parent) return nullptr;
    auto it = gTable.find(object.parent->number);
    return it != gTable.end() && it->second.object == object.parent ? &it->second : nullptr;
}

}  // namespace

HINTERNET addHandle(std::shared_ptr<InternetObject> object) {
    std::lock_guard lock(gTableLock);
    if (gTable.size() >= kMaxHandle) return nullptr;
    // Numbers are not reused at once, so a stale handle rarely names a new object.
    while (gTable.count(gNext)) gNext = gNext == kMaxHandle ? 1 : gNext + 1;
    const uint32_t id = gNext;
    gNext = gNext == kMaxHandle ? 1 : gNext + 1;
    Entry* parent = parentEntry(*object);
    if (parent) ++parent->children;
    object->number = id;
    gTable.emplace(id, Entry{std::move(object), parent ? parent->object->number : 0, 0});
    return reinterpret_cast<HINTERNET>(static_cast<uintptr_t>(id));
}

std::shared_ptr<InternetObject> findHandle(HINTERNET handle) {
    std::lock_guard lock(gTableLock);
    auto it = gTable.find(number(handle));
    return it == gTable.end() ? nullptr : it->second.object;
}

bool closeHandle(HINTERNET handle) {
    // Objects still in use by another call stay alive through their shared pointers until it returns;
    // the last of them is destroyed here, once the table is unlocked.
    std::shared_ptr<InternetObject> leaf;
    std::vector<std::shared_ptr<InternetObject>> released;
    {
        std::lock_guard lock(gTableLock);
        const uint32_t id = number(handle);
        auto it = id == 0 ? gTable.end() : gTable.find(id);
        if (it == gTable.end()) return false;
        if (Entry* parent = parentEntry(*it->second.object)) --parent->children;
        if (it->second.children == 0) {
            it->second.object->closed = true;
            leaf = std::move(it->second.object);
            gTable.erase(it);
            return true;
        }
        std::vector<uint32_t> pending{id};
        while (!pending.empty()) {
            const uint32_t current = pending.back();
            pending.pop_back();
            auto at = gTable.find(current);
            if (at->second.children > 0)
                for (const auto& [child, entry] : gTable)
                    if (entry.parent == current) pending.push_back(child);
            at->second.object->closed = true;
            released.push_back(std::move(at->second.object));
            gTable.erase(at);
        }
    }
    return true;
}

DWORD timeout(const InternetObject* object, TimeoutOption option) {
    std::lock_guard lock(gOptionLock);
    for (; object; object = object->parent.get())
        if (object->timeouts[option]) return *object->timeouts[option];
    return gDefaults[option];
}

void timeouts(const InternetObject* object, DWORD (&ms)[kTimeoutCount]) {
    std::lock_guard lock(gOptionLock);
    for (int option = 0; option < kTimeoutCount; ++option) {
        ms[option] = gDefaults[option];
        for (const InternetObject* o = object; o; o = o->parent.get())
            if (o->timeouts[option]) {
                ms[option] = *o->timeouts[option];
                break;
            }
    }
}

void setTimeout(InternetObject* object, TimeoutOption option, DWORD ms) {
    std::lock_guard lock(gOptionLock);
    if (object)
        object->timeouts[option] = ms;
    else
        gDefaults[option] = ms;
}

}  // namespace inet
