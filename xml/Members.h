// The members of an XML collection. Most elements have a few attributes and children, so a collection
// keeps them in a small list of its own (a pointer and a key each) and turns into an rt::Collection only
// when it grows past a few members or when more than adding, counting and reading by position or name is
// asked of it. From then on the rt::Collection does everything, so the behaviour is the Collection's.
#pragma once
#include <rt/Collection.h>
#include <rt/Text.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

template <class T>
class Members {
  public:
    int32_t Count() const noexcept { return mCol ? mCol->Count() : static_cast<int32_t>(mList.size()); }

    // The member at 1..Count; 9 otherwise.
    rt::ObjPtr<T> At(int32_t position) const {
        if (mCol) return rt::ObjPtr<T>::From(mCol->At(position));
        if (position < 1 || position > Count()) rt::Raise(rt::errSubscriptOutOfRange);
        return mList[static_cast<size_t>(position) - 1].item;
    }

    // Whether a member is filed under key.
    bool Has(std::string_view key) const {
        if (mCol) return mCol->HasKey(key);
        for (const Member& m : mList)
            if (m.keyed && SameKey(m.key, key)) return true;
        return false;
    }

    // The member filed under key, or Nothing.
    rt::ObjPtr<T> Find(std::string_view key) const {
        if (mCol)
            return mCol->HasKey(key) ? rt::ObjPtr<T>::From(mCol->Item(rt::Variant(key))) : rt::ObjPtr<T>();
        for (const Member& m : mList)
            if (m.keyed && SameKey(m.key, key)) return m.item;
        return {};
    }

    // Appends item under key: false, leaving the members as they were, when the key is present.
    bool AddIfAbsent(const rt::ObjPtr<T>& item, std::string_view key) {
        if (!mCol && mList.size() < kSmall) {
            if (Has(key)) return false;
            push({item, std::string(key), true});
            return true;
        }
        return Col().AddIfAbsent(item.ToVariant(), key);
    }

    // Appends item without a key.
    void Add(const rt::ObjPtr<T>& item) {
        if (!mCol && mList.size() < kSmall)
            push({item, std::string(), false});
        else
            Col().Add(item.ToVariant());
    }

    // The members as an rt::Collection, made from the list on first use.
    rt::Collection& Col() const {
        if (!mCol) {
            auto col = rt::New<rt::Collection>();
            for (const Member& m : mList) {
                if (m.keyed)
                    col->AddKeyed(m.item.ToVariant(), m.key);
                else
                    col->Add(m.item.ToVariant());
            }
            mCol = std::move(col);
            mList = {};
        }
        return *mCol;
    }

    // Drops every member (no member's release runs inside the collection's own).
    void Clear() noexcept {
        std::vector<Member> list = std::move(mList);
        rt::ObjPtr<rt::Collection> col = std::move(mCol);
    }

  private:
    struct Member {
        rt::ObjPtr<T> item;
        std::string key;
        bool keyed;
    };
    // Past this many members, keys are found through the Collection's index.
    static constexpr size_t kSmall = 8;

    void push(Member&& m) {
        if (mList.empty()) mList.reserve(2);
        mList.push_back(std::move(m));
    }

    mutable std::vector<Member> mList;
    mutable rt::ObjPtr<rt::Collection> mCol;
};

}  // namespace xmlmembers
