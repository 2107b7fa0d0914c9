// The language's keyed Collection: members numbered from 1 in insertion order, optional text keys that are
// unique without regard to letter case, enumeration through _NewEnum.
#pragma once
#include <oaidl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt/Object.h"

namespace rt {

class __attribute__((visibility("default"))) Collection : public Object {
  public:
    Collection();
    ~Collection() override;

    // Add item [, key] [, before | after]: before/after name a position (1..Count) or a key.
    // 457 for a key already present, 5 for an unknown key or both before and after, 9 for a bad position,
    // 13 for a key that is not text or a position that is neither number nor text.
    void Add(const Variant& item, const Variant& key = Variant::Missing(),
             const Variant& before = Variant::Missing(), const Variant& after = Variant::Missing());
    // Item(index or key), the default member. 5 missing key, 9 bad position, 13 bad index type.
    Variant Item(const Variant& index) const;
    int32_t Count() const noexcept;
    void Remove(const Variant& index);
    // _NewEnum: an IEnumVARIANT over the members. It follows the collection as it changes: it goes on after
    // the member it handed out last, or, when that one was removed, at the position it had.
    ComPtr<IUnknown> NewEnum();

    // For C++ callers: the member at position 1..Count (9 otherwise), and whether a key is present.
    const Variant& At(int32_t position) const;
    bool HasKey(std::string_view key) const;
    // Appends item under key, folding and hashing the key once: false, leaving the collection as it was,
    // when the key is present; AddKeyed raises 457 then, as Add does.
    bool AddIfAbsent(Variant item, std::string_view key);
    void AddKeyed(Variant item, std::string_view key);

    const ClassInfo& GetClass() const override;

    struct Entry;

  private:
    friend class CollectionEnum;
    static constexpr size_t npos = SIZE_MAX;
    size_t positionOf(const Variant& index) const;  // 0-based
    size_t slotAt(size_t position) const noexcept { return mOrdered ? mOrder[position] : position; }
    size_t positionOfSlot(size_t slot) const;
    void ensureOrder();
    size_t findKey(std::string_view folded, size_t hash) const;  // slot, or npos
    void buildIndex() const;
    void indexAdd(size_t slot) const;
    void indexNew(size_t slot) const;
    void indexErase(size_t slot) const;
    void append(Entry&& entry);

    // The members in place, one block for the lot (a removed member's slot is reused); a member is told
    // apart by its serial number, which is never reused, so an enumerator can find the member it handed
    // out last.
    std::vector<Entry> mSlots;
    // The slot at each position, kept once a member was removed or put anywhere but at the end; until
    // then positions are the slots in order.
    std::vector<uint32_t> mOrder;
    std::vector<uint32_t> mFree;
    bool mOrdered = false;
    // Open-addressing index of the keyed members (slot + 1, 0 free), made on the first key lookup in a
    // collection past a few members and kept up to date from then on.
    mutable std::vector<uint32_t> mIndex;
    mutable size_t mIndexed = 0;  // members filed in mIndex
    uint64_t mNextSerial = 1;
};

// An enumerator over a fixed list of values (classes whose members are not a Collection).
__attribute__((visibility("default"))) ComPtr<IEnumVARIANT> EnumOver(std::vector<Variant> values);

}  // namespace rt
