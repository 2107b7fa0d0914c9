// The read cache's rules and entries (see ReadCache.h for why they stay true).
#include "registry/ReadCache.h"

#include "core/NoCase.h"

#include <iterator>
#include <utility>

namespace kesmo::registry {

namespace {
void AppendFolded(std::string& out, std::string_view text) {
    const size_t from = out.size();
    out += text;
    for (size_t i = from; i < out.size(); ++i) out[i] = platform::LowerAscii(out[i]);
}
}  // namespace

ValueName ValueEntry(KeyId key, std::string_view name) {
    ValueName entry{key, {}};
    AppendFolded(entry.folded, name);
    return entry;
}

void ReadCache::clear() {
    keys.clear();
    values.clear();
    wholeKeys.clear();
    singleReads.clear();
    bytes = 0;
    tagged = false;
    confirmed = false;
}

void ReadCache::atEpoch(uint64_t now) {
    if (epoch != now) {
        clear();
        epoch = now;
    }
}

void ReadCache::atSequence(uint64_t now) {
    if (!tagged || sequence != now) clear();
}

bool ReadCache::admit(const struct stat& st, std::optional<uint32_t> nowCounter,
                      std::optional<uint64_t> nowSequence) {
    const platform::FileStamp fileStamp = platform::StampOf(st);
    if (nowSequence && nowCounter) {
        if (rule != Rule::Sequence || !tagged || sequence != *nowSequence || counter != *nowCounter) clear();
        rule = Rule::Sequence;
        stamp = fileStamp;
        return true;
    }
    if (stamp != fileStamp) {
        clear();
        stamp = fileStamp;
    }
    // File times cannot tell two commits in one tick apart, the change counter can: the entries answer
    // while it still reads as the tag they were read at. It is read without a lock, so it may show a commit
    // under way, or one a crashed writer left with a hot journal; either only makes this call read the
    // file, and the tag is taken afresh under the lock, after SQLite has rolled such a journal back (tag),
    // so a tag never names data that was not committed. A file without the counter answers from memory
    // only once its stamp has settled.
    const bool settled = platform::Settled(st);
    if (confirmed && settled && rule != Rule::Sequence) return true;
    const Rule now = nowCounter ? Rule::Counter : settled ? Rule::Settled : Rule::None;
    if (now != rule || (now == Rule::Counter && (!tagged || counter != *nowCounter))) clear();
    rule = now;
    confirmed = now == Rule::Counter && tagged && settled;
    return now != Rule::None;
}

bool ReadCache::tag(std::optional<uint32_t> nowCounter, uint64_t nowSequence) {
    if (!nowCounter || (nowSequence & 1)) {
        clear();
        return false;
    }
    if (!tagged || counter != *nowCounter || sequence != nowSequence) {
        clear();
        counter = *nowCounter;
        sequence = nowSequence;
        tagged = true;
    }
    return true;
}

int64_t ReadCache::taggedVersion() const {
    return rule == Rule::Counter
               ? -1 - static_cast<int64_t>(counter)
               : -(int64_t{1} << 33) - static_cast<int64_t>((sequence >> 1) & 0xFFFFFFFFFFFF);
}

std::string ReadCache::PathEntry(const KeyPath& path) {
    std::string entry;
    for (const auto& name : path) {
        AppendFolded(entry, name);
        entry += '\\';
    }
    return entry;
}

// Entries by parent id start with a separator, which no path's entry does.
std::string ReadCache::BelowEntry(KeyId parent, const KeyPath& names) {
    std::string entry = "\\" + std::to_string(parent) + "\\";
    for (const auto& name : names) {
        AppendFolded(entry, name);
        entry += '\\';
    }
    return entry;
}

const KeyId* ReadCache::key(const std::string& entry) const {
    auto it = keys.find(entry);
    return it == keys.end() ? nullptr : &it->second;
}

void ReadCache::keepKey(std::string entry, KeyId id) {
    if (keys.size() < kMaxCachedEntries) keys.emplace(std::move(entry), id);
}

std::optional<bool> ReadCache::value(KeyId key, std::string_view name, DWORD& type,
                                     std::vector<BYTE>& data) const {
    if (auto it = values.find(ValueAsked{key, name}); it != values.end()) {
        type = it->second.type;
        data = it->second.data;
        return it->second.found;
    }
    if (auto whole = wholeKeys.find(key); whole != wholeKeys.end() && whole->second) return false;
    return std::nullopt;
}

void ReadCache::keepValue(KeyId key, std::string_view name, bool found, DWORD type,
                          const std::vector<BYTE>& data) {
    if (values.size() < kMaxCachedEntries && data.size() <= kMaxCachedData &&
        bytes + data.size() <= kMaxCachedBytes &&
        values.emplace(ValueEntry(key, name), Value{found, type, found ? data : std::vector<BYTE>()}).second)
        bytes += data.size();
}

const WholeBounds* ReadCache::wholeBoundsFor(KeyId key) {
    if (wholeKeys.find(key) == wholeKeys.end()) return &kWholeKey;
    return ++singleReads[key] == kSingleReadsBeforeLarge ? &kLargeWholeKey : nullptr;
}

bool ReadCache::roomForWhole(const WholeBounds& bounds) {
    if (wholeKeys.size() >= kMaxCachedEntries) {
        wholeKeys.clear();
        singleReads.clear();
    }
    return values.size() + bounds.values <= kMaxCachedEntries && bytes + bounds.data <= kMaxCachedBytes;
}

void ReadCache::keepWhole(KeyId key, std::vector<std::pair<ValueName, Value>>& read, bool whole) {
    if (whole)
        for (auto& [entry, value] : read) {
            const size_t size = value.data.size();
            auto [it, added] = values.try_emplace(std::move(entry));
            if (!added) bytes -= it->second.data.size();
            it->second = std::move(value);
            bytes += size;
        }
    wholeKeys.insert_or_assign(key, whole);
}

void ReadCache::madeKeys(const std::vector<KeyId>& made) {
    if (made.empty()) return;
    for (auto it = keys.begin(); it != keys.end();)
        it = it->second == kNoKey ? keys.erase(it) : std::next(it);
    for (KeyId id : made)
        if (wholeKeys.size() < kMaxCachedEntries) wholeKeys.insert_or_assign(id, true);
}

void ReadCache::wroteValue(KeyId key, std::string_view name, bool found, DWORD type,
                           const std::vector<BYTE>& data) {
    if (auto it = values.find(ValueAsked{key, name}); it != values.end()) {
        bytes -= it->second.data.size();
        values.erase(it);
    }
    const size_t before = values.size();
    keepValue(key, name, found, type, data);
    if (values.size() == before)
        if (auto whole = wholeKeys.find(key); whole != wholeKeys.end()) whole->second = false;
}

}  // namespace kesmo::registry
