// The members of an XML collection. A collection keeps its members in a list of its own (a pointer and a
// key each), with an index of the keys once it grows past a few members, and turns into an rt::Collection
// only when more than adding, counting and reading by position or name is asked of it. From then on the
// rt::Collection does everything, so the behaviour is the Collection's.
#pragma once
#include <core/Encoding.h>
#include <rt/Collection.h>
#include <rt/Text.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "xml/Pool.h"
#include "xml/Text.h"

namespace xmlmembers {

// Keys compared as rt::Collection compares them: ASCII letters folded, other text through LCase.
inline bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        bool ascii = true;
        for (size_t i = 0; i < a.size(); ++i) {
            const unsigned char x = static_cast<unsigned char>(a[i]);
            const unsigned char y = static_cast<unsigned char>(b[i]);
            if (x >= 0x80 || y >= 0x80) {
                ascii = false;
                break;
            }
            const unsigned char fx = x >= 'A' && x <= 'Z' ? static_cast<unsigned char>(x + 32) : x;
            const unsigned char fy = y >= 'A' && y <= 'Z' ? static_cast<unsigned char>(y + 32) : y;
            if (fx != fy) return false;
        }
        if (ascii) return true;
    } else {
        bool ascii = true;
        for (const char c : a) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        for (const char c : b) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) return false;
    }
    return rt::LCase(a) == rt::LCase(b);
}

using platform::IsAscii;

// SameKey for two keys known to be ASCII.
inline bool SameAsciiKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        // Only a letter and the same letter in the other case differ in 0x20 alone.
        const unsigned char fx = static_cast<unsigned char>(x | 0x20);
        if (fx != (y | 0x20) || fx < 'a' || fx > 'z') return false;
    }
    return true;
}

// A hash of the key as SameKey sees it: keys that SameKey takes for one hash alike.
inline uint32_t KeyHash(std::string_view key) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char ch : key) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            h = 0xcbf29ce484222325ull;
            for (const char f : rt::LCase(key)) h = (h ^ static_cast<unsigned char>(f)) * 0x100000001b3ull;
            break;
        }
        h = (h ^ (c >= 'A' && c <= 'Z' ? c + 32u : c)) * 0x100000001b3ull;
    }
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

// ReadLater: the members are attributes, which the reader may file as name and value, the item made only
// when it is asked for (T::Made).
template <class T, bool ReadLater = false>
class Members {
  public:
    int32_t Count() const noexcept { return mCol ? mCol->Count() : static_cast<int32_t>(mSize); }

    // The member at 1..Count; 9 otherwise.
    rt::ObjPtr<T> At(int32_t position) const {
        if (mCol) return rt::ObjPtr<T>::From(mCol->At(position));
        if (position < 1 || position > Count()) rt::Raise(rt::errSubscriptOutOfRange);
        return made(at(static_cast<size_t>(position) - 1)).item;
    }

    // Whether a member is filed under key.
    bool Has(std::string_view key) const {
        if (mCol) return mCol->HasKey(key);
        return find(key) != kNone;
    }

    // The member filed under key, or Nothing.
    rt::ObjPtr<T> Find(std::string_view key) const {
        if (mCol)
            return mCol->HasKey(key) ? rt::ObjPtr<T>::From(mCol->Item(rt::Variant(key))) : rt::ObjPtr<T>();
        const size_t at = find(key);
        return at == kNone ? rt::ObjPtr<T>() : made(this->at(at)).item;
    }

    // For attributes the reader filed: appends the attribute `name` with its value, the property made only
    // when it is asked for; false when the name is present. Name and value lie in `from`, which the
    // collection then holds (a collection that holds another text makes the property at once).
    bool AddReadIfAbsent(std::string_view name, xmltext::Str&& value, bool hasValue, xmltext::Source* from) {
        if (mCol || (mSource.Get() && mSource.Get() != from) || !from->Holds(name))
            return AddIfAbsent(T::Made(name, std::move(value), hasValue, from), name, from);
        const bool ascii = IsAscii(name);
        if (find(name, ascii) != kNone) return false;
        mSource.Reset(from);
        Member m;
        m.key.Point(name);
        m.read.value = std::move(value);
        m.keyed = true;
        m.ascii = ascii;
        m.read.pending = true;
        m.read.hasValue = hasValue;
        push(std::move(m));
        return true;
    }

    // Appends item under key: false, leaving the members as they were, when the key is present. A key
    // that lies in `from` (the reader's text) is kept as a view into it, the collection holding `from`.
    bool AddIfAbsent(rt::ObjPtr<T> item, std::string_view key, xmltext::Source* from = nullptr) {
        if (mCol) return mCol->AddIfAbsent(item.ToVariant(), key);
        const bool ascii = IsAscii(key);
        if (find(key, ascii) != kNone) return false;
        Member m;
        m.item = std::move(item);
        if (from && (mSource.Get() == from || !mSource.Get()) && from->Holds(key)) {
            mSource.Reset(from);
            m.key.Point(key);
        } else {
            m.key.Assign(key);
        }
        m.keyed = true;
        m.ascii = ascii;
        push(std::move(m));
        return true;
    }

    // Appends item without a key.
    void Add(rt::ObjPtr<T> item) {
        if (mCol) {
            mCol->Add(item.ToVariant());
        } else {
            Member m;
            m.item = std::move(item);
            push(std::move(m));
        }
    }

    // The members as an rt::Collection, made from the list on first use.
    rt::Collection& Col() const {
        if (!mCol) {
            auto col = rt::New<rt::Collection>();
            for (size_t i = 0; i < mSize; ++i) {
                const Member& m = made(at(i));
                if (m.keyed)
                    col->AddKeyed(m.item.ToVariant(), m.key.View());
                else
                    col->Add(m.item.ToVariant());
            }
            mCol = std::move(col);
            for (Member& m : mFirst) m = Member{};
            Rest().swap(mRest);
            mSize = 0;
            mIndex = {};
            mSource.Reset();
        }
        return *mCol;
    }

    // Drops every member (no member's release runs inside the collection's own).
    void Clear() noexcept {
        static_assert(kInline == 2, "every member in place is moved out");
        Member first[kInline] = {std::move(mFirst[0]), std::move(mFirst[1])};
        Rest rest = std::move(mRest);
        mSize = 0;
        std::vector<uint32_t> index = std::move(mIndex);
        mIndexed = 0;
        rt::ObjPtr<rt::Collection> col = std::move(mCol);
        mSource.Reset();
    }

    // Moves the last member to `out` and drops it from the list: false when there is none or the members
    // are in an rt::Collection. The key index is dropped (made again on the next lookup).
    bool TakeLast(rt::ObjPtr<T>& out) noexcept {
        if (mCol || mSize == 0) return false;
        out = std::move(made(at(mSize - 1)).item);
        if (mSize > kInline)
            mRest.pop_back();
        else
            mFirst[mSize - 1].key.Clear();
        --mSize;
        if (mSize > 0) __builtin_prefetch(at(mSize - 1).item.Get());  // the next one taken is released
        mIndex = {};
        mIndexed = 0;
        return true;
    }

  private:
    struct Member {
        rt::ObjPtr<T> item;
        xmltext::Str key;
        uint32_t hash = 0;  // of key, once the index holds the member
        bool keyed = false;
        bool ascii = false;  // the key is plain ASCII
        // An attribute read and not yet asked for: item is Nothing, key its name, and value its value.
        struct Read {
            bool pending = false;
            bool hasValue = false;
            xmltext::Str value;
        };
        struct NotRead {};
        [[no_unique_address]] std::conditional_t<ReadLater, Read, NotRead> read;
    };

    // The member with its item made, if it was an attribute read and not yet asked for.
    Member& made(Member& m) const {
        if constexpr (ReadLater) {
            if (m.read.pending) {
                m.item = T::Made(m.key.View(), std::move(m.read.value), m.read.hasValue, mSource.Get());
                m.read.pending = false;
            }
        }
        return m;
    }
    static constexpr size_t kNone = SIZE_MAX;
    // Past this many members, keys are found through the index.
    static constexpr size_t kSmall = 8;

    // The first members stand in the collection itself: most elements have one or two attributes or
    // children, which then take no block of their own.
    static constexpr size_t kInline = 2;

    Member& at(size_t i) const { return i < kInline ? mFirst[i] : mRest[i - kInline]; }

    void push(Member&& m) {
        if (mSize < kInline) {
            mFirst[mSize] = std::move(m);
        } else {
            if (mRest.capacity() == 0) mRest.reserve(4);
            mRest.push_back(std::move(m));
        }
        ++mSize;
        if (!mIndex.empty()) {
            Member& added = at(mSize - 1);
            if (!added.keyed) return;
            added.hash = KeyHash(added.key.View());
            if ((++mIndexed) * 2 > mIndex.size())
                buildIndex();
            else
                indexAdd(mSize - 1);
        }
    }

    size_t find(std::string_view key) const { return find(key, IsAscii(key)); }
    size_t find(std::string_view key, bool ascii) const {
        if (mSize <= kSmall && mIndex.empty()) {
            for (size_t i = 0; i < mSize; ++i) {
                const Member& m = at(i);
                if (m.keyed &&
                    (m.ascii && ascii ? SameAsciiKey(m.key.View(), key) : SameKey(m.key.View(), key)))
                    return i;
            }
            return kNone;
        }
        if (mIndex.empty()) buildIndex();
        const uint32_t hash = KeyHash(key);
        const size_t mask = mIndex.size() - 1;
        for (size_t i = hash & mask; mIndex[i] != 0; i = (i + 1) & mask) {
            const Member& m = at(mIndex[i] - 1);
            if (m.hash == hash && SameKey(m.key.View(), key)) return mIndex[i] - 1;
        }
        return kNone;
    }

    void buildIndex() const {
        size_t keyed = 0;
        for (size_t i = 0; i < mSize; ++i) {
            Member& m = at(i);
            if (m.keyed) {
                m.hash = KeyHash(m.key.View());
                ++keyed;
            }
        }
        size_t size = 16;
        while (size < keyed * 2 + 2) size *= 2;
        mIndex.assign(size, 0);
        mIndexed = 0;
        for (size_t i = 0; i < mSize; ++i)
            if (at(i).keyed) {
                indexAdd(i);
                ++mIndexed;
            }
    }

    void indexAdd(size_t at) const {
        const size_t mask = mIndex.size() - 1;
        size_t i = this->at(at).hash & mask;
        while (mIndex[i] != 0) i = (i + 1) & mask;
        mIndex[i] = static_cast<uint32_t>(at + 1);
    }

    mutable Member mFirst[kInline];
    using Rest = std::vector<Member, xmlpool::Allocator<Member>>;
    mutable Rest mRest;  // from the third member on
    mutable size_t mSize = 0;
    // Open-addressing index of the keyed members (position + 1, 0 free), made on the first key lookup
    // past kSmall members and kept up to date from then on.
    mutable std::vector<uint32_t> mIndex;
    mutable size_t mIndexed = 0;
    mutable rt::ObjPtr<rt::Collection> mCol;
    // The reader's text that keys of the list point into.
    mutable xmltext::SourceRef mSource;
};

}  // namespace xmlmembers
