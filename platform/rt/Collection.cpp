// Collection: members in one vector (positions), keys compared in turn or, past a few members, through an
// open-addressing index over their folded text.
#include "rt/Collection.h"

#include <oleauto.h>

#include <cmath>

#include "core/RefCounted.h"
#include "rt/Boundary.h"
#include "rt/Text.h"

namespace rt {

struct Collection::Entry {
    Variant item;
    std::string key;  // folded; empty when hasKey is false
    uint64_t serial = 0;
    size_t hash = 0;  // of key, kept so the index is rebuilt without hashing again
    bool hasKey = false;
};

namespace {

[[noreturn]] void raise(int32_t number) {
    throw Error(number, ErrorText(number));
}

// Keys ignore letter case as the language's text comparison does. Plain ASCII, the usual case, is folded
// into a buffer on the stack, so a lookup allocates nothing; other text goes through LCase.
class Folded {
  public:
    explicit Folded(std::string_view key) {
        if (key.size() <= sizeof(mBuf) && foldAscii(key, mBuf, mHash)) {
            mView = std::string_view(mBuf, key.size());
            return;
        }
        mLong.resize(key.size());
        if (!foldAscii(key, mLong.data(), mHash)) {
            mLong = LCase(key);
            mHash = hashOf(mLong);
        }
        mView = mLong;
    }
    Folded(const Folded&) = delete;
    Folded& operator=(const Folded&) = delete;
    std::string_view view() const noexcept { return mView; }
    size_t hash() const noexcept { return mHash; }

  private:
    // Folds and hashes in one pass; false at the first byte past ASCII.
    static bool foldAscii(std::string_view key, char* out, size_t& hash) noexcept {
        uint64_t h = 0xcbf29ce484222325ull;
        for (size_t i = 0; i < key.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(key[i]);
            if (c >= 0x80) return false;
            const unsigned char f = c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
            out[i] = static_cast<char>(f);
            h = (h ^ f) * 0x100000001b3ull;
        }
        hash = finish(h);
        return true;
    }
    // The index takes the low bits, which a multiply alone leaves depending on low bits only.
    static size_t finish(uint64_t h) noexcept {
        h ^= h >> 32;
        h *= 0xd6e8feb86659fd93ull;
        h ^= h >> 32;
        return static_cast<size_t>(h);
    }
    static size_t hashOf(std::string_view folded) noexcept {
        uint64_t h = 0xcbf29ce484222325ull;
        for (const char c : folded) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        return finish(h);
    }

    char mBuf[64];
    std::string mLong;
    std::string_view mView;
    size_t mHash = 0;
};

// Below this many members a key is looked up by comparing each one; above it through the index.
constexpr size_t kLinearLookup = 8;

bool isPositionKind(VbVarType kind) {
    switch (kind) {
        case vbInteger:
        case vbLong:
        case vbSingle:
        case vbDouble:
        case vbCurrency:
        case vbDecimal:
        case vbByte:
        case vbBoolean:
        case vbDate:
            return true;
        default:
            return false;
    }
}

// Counting shared by both enumerators.
template <class Derived>
class EnumBase : public platform::RefCounted<ULONG, IEnumVARIANT> {
  public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumVARIANT) {
            *ppv = static_cast<IEnumVARIANT*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override {
        if (!rgVar || (!pCeltFetched && celt != 1)) return E_POINTER;
        ULONG fetched = 0;
        try {
            const Variant* v = nullptr;
            while (fetched < celt && (v = static_cast<Derived*>(this)->next()) != nullptr) {
                ToVARIANT(*v, &rgVar[fetched]);
                ++fetched;
            }
        } catch (...) {
            for (ULONG i = 0; i < fetched; ++i) VariantClear(&rgVar[i]);
            if (pCeltFetched) *pCeltFetched = 0;
            return E_FAIL;
        }
        if (pCeltFetched) *pCeltFetched = fetched;
        return fetched == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        for (ULONG i = 0; i < celt; ++i)
            if (!static_cast<Derived*>(this)->next()) return S_FALSE;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** ppEnum) override {
        if (!ppEnum) return E_POINTER;
        *ppEnum = new (std::nothrow) Derived(*static_cast<Derived*>(this));
        if (!*ppEnum) return E_OUTOFMEMORY;
        (*ppEnum)->AddRef();
        return S_OK;
    }

  protected:
    EnumBase() = default;
    EnumBase(const EnumBase&) = default;
};

}  // namespace

class CollectionEnum final : public EnumBase<CollectionEnum> {
  public:
    explicit CollectionEnum(ObjPtr<Collection> owner) : mOwner(std::move(owner)) {}
    CollectionEnum(const CollectionEnum& other)
        : EnumBase(other), mOwner(other.mOwner), mLast(other.mLast), mLastPos(other.mLastPos) {}
    HRESULT Reset() override {
        mLast = 0;
        mLastPos = 0;
        return S_OK;
    }
    const Variant* next() {
        const Collection& c = *mOwner;
        const size_t n = static_cast<size_t>(c.Count());
        size_t pos = 0;
        if (mLast != 0) {
            // After the last member handed out, or at its old position once it is gone.
            size_t found = n;
            if (mLastPos < n && c.mSlots[c.slotAt(mLastPos)].serial == mLast) {
                found = mLastPos;
            } else {
                for (size_t i = 0; i < n; ++i)
                    if (c.mSlots[c.slotAt(i)].serial == mLast) {
                        found = i;
                        break;
                    }
            }
            pos = found < n ? found + 1 : mLastPos;
        }
        if (pos >= n) return nullptr;
        const Collection::Entry& e = c.mSlots[c.slotAt(pos)];
        mLast = e.serial;
        mLastPos = pos;
        // A copy, so the value handed out stays valid whatever the caller does to the collection.
        mValue = e.item;
        return &mValue;
    }

  private:
    ObjPtr<Collection> mOwner;  // keeps the members alive
    uint64_t mLast = 0;         // serial of the member handed out last; 0 before the first
    size_t mLastPos = 0;
    Variant mValue;
};

namespace {

class ListEnum final : public EnumBase<ListEnum> {
  public:
    explicit ListEnum(std::shared_ptr<const std::vector<Variant>> values) : mValues(std::move(values)) {}
    ListEnum(const ListEnum& other) : EnumBase(other), mValues(other.mValues), mNext(other.mNext) {}
    HRESULT Reset() override {
        mNext = 0;
        return S_OK;
    }
    const Variant* next() { return mNext < mValues->size() ? &(*mValues)[mNext++] : nullptr; }

  private:
    std::shared_ptr<const std::vector<Variant>> mValues;
    size_t mNext = 0;
};

}  // namespace

ComPtr<IEnumVARIANT> EnumOver(std::vector<Variant> values) {
    return ComPtr<IEnumVARIANT>(
        new ListEnum(std::make_shared<const std::vector<Variant>>(std::move(values))));
}

Collection::Collection() = default;

Collection::~Collection() = default;

const ClassInfo& Collection::GetClass() const {
    static const ClassInfo info("Collection", {
                                                  method("Item", DISPID_VALUE, &Collection::Item, {"Index"}),
                                                  method("Add", 1, &Collection::Add,
                                                         {"Item", Opt("Key"), Opt("Before"), Opt("After")}),
                                                  method("Count", 2, &Collection::Count),
                                                  method("Remove", 3, &Collection::Remove, {"Index"}),
                                                  method("_NewEnum", DISPID_NEWENUM, &Collection::NewEnum),
                                              });
    return info;
}

void Collection::buildIndex() const {
    size_t keyed = 0;
    for (const auto& e : mSlots) keyed += e.hasKey ? 1 : 0;
    size_t slots = 16;
    while (slots < keyed * 2) slots *= 2;
    mIndex.assign(slots, 0);
    mIndexed = 0;
    for (size_t i = 0; i < mSlots.size(); ++i)
        if (mSlots[i].hasKey) indexAdd(i);
}

// Files a new keyed member once the index exists; grows it when half full.
void Collection::indexNew(size_t slot) const {
    if (mIndex.empty()) return;
    try {
        if ((mIndexed + 1) * 2 > mIndex.size())
            buildIndex();
        else
            indexAdd(slot);
    } catch (...) {
        mIndex.clear();  // only a cache: made again on the next lookup
    }
}

void Collection::indexAdd(size_t slot) const {
    const size_t mask = mIndex.size() - 1;
    size_t i = mSlots[slot].hash & mask;
    while (mIndex[i] != 0) i = (i + 1) & mask;
    mIndex[i] = static_cast<uint32_t>(slot + 1);
    ++mIndexed;
}

// Takes a member out of the index, moving later members of its probe run back so that every run stays
// unbroken.
void Collection::indexErase(size_t slot) const {
    const size_t mask = mIndex.size() - 1;
    size_t hole = mSlots[slot].hash & mask;
    while (mIndex[hole] != slot + 1) hole = (hole + 1) & mask;
    for (size_t j = (hole + 1) & mask; mIndex[j] != 0; j = (j + 1) & mask) {
        const size_t home = mSlots[mIndex[j] - 1].hash & mask;
        // The member at j may fill the hole unless its home lies cyclically in (hole, j].
        const bool homeBetween = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!homeBetween) {
            mIndex[hole] = mIndex[j];
            hole = j;
        }
    }
    mIndex[hole] = 0;
    --mIndexed;
}

size_t Collection::findKey(std::string_view folded, size_t hash) const {
    if (mIndex.empty()) {
        if (mSlots.size() <= kLinearLookup) {
            for (size_t i = 0; i < mSlots.size(); ++i)
                if (mSlots[i].hasKey && mSlots[i].key == folded) return i;
            return npos;
        }
        buildIndex();
    }
    const size_t mask = mIndex.size() - 1;
    for (size_t i = hash & mask; mIndex[i] != 0; i = (i + 1) & mask) {
        const Entry& e = mSlots[mIndex[i] - 1];
        if (e.hash == hash && e.key == folded) return mIndex[i] - 1;
    }
    return npos;
}

size_t Collection::positionOfSlot(size_t slot) const {
    if (!mOrdered) return slot;
    for (size_t i = 0; i < mOrder.size(); ++i)
        if (mOrder[i] == slot) return i;
    return mOrder.size();
}

void Collection::ensureOrder() {
    if (mOrdered) return;
    mOrder.resize(mSlots.size());
    for (size_t i = 0; i < mOrder.size(); ++i) mOrder[i] = static_cast<uint32_t>(i);
    mOrdered = true;
}

size_t Collection::positionOf(const Variant& index) const {
    if (index.Kind() == vbString) {
        const Folded key(index.AsString());
        const size_t slot = findKey(key.view(), key.hash());
        if (slot == npos) raise(errInvalidProcedureCall);
        return positionOfSlot(slot);
    }
    if (!isPositionKind(index.Kind())) raise(errTypeMismatch);
    double n = std::nearbyint(index.AsDouble());  // rounds half to even, as the language does
    if (!(n >= 1 && n <= static_cast<double>(Count()))) raise(errSubscriptOutOfRange);
    return static_cast<size_t>(n) - 1;
}

void Collection::Add(const Variant& item, const Variant& key, const Variant& before, const Variant& after) {
    Entry entry;
    if (!key.IsMissing()) {
        if (key.Kind() != vbString) raise(errTypeMismatch);
        const Folded folded(key.AsString());
        if (findKey(folded.view(), folded.hash()) != npos) raise(errKeyAlreadyAssociated);
        entry.key = folded.view();
        entry.hash = folded.hash();
        entry.hasKey = true;
    }
    const size_t n = static_cast<size_t>(Count());
    size_t at = n;
    if (!before.IsMissing() && !after.IsMissing()) raise(errInvalidProcedureCall);
    if (!before.IsMissing()) at = positionOf(before);
    if (!after.IsMissing()) at = positionOf(after) + 1;
    if (mSlots.size() >= UINT32_MAX - 1) raise(errOutOfMemory);  // slots must fit the index
    entry.item = item;
    entry.serial = mNextSerial++;
    const bool keyed = entry.hasKey;
    size_t slot = mSlots.size();
    if (!mFree.empty()) {
        slot = mFree.back();
        mSlots[slot] = std::move(entry);
        mFree.pop_back();
    } else {
        if (mSlots.empty()) mSlots.reserve(4);  // most collections stay this small
        mSlots.push_back(std::move(entry));
    }
    if (mOrdered || at != n) {
        try {
            ensureOrder();
            if (mOrder.size() > n) mOrder.pop_back();  // made just now, with the new slot at the end
            mOrder.insert(mOrder.begin() + static_cast<ptrdiff_t>(at), static_cast<uint32_t>(slot));
        } catch (...) {
            Variant dropped = std::move(mSlots[slot].item);
            mSlots[slot] = Entry();
            if (slot + 1 == mSlots.size())
                mSlots.pop_back();
            else
                mFree.push_back(static_cast<uint32_t>(slot));  // room was taken from mFree just now
            throw;
        }
    }
    if (keyed) indexNew(slot);
}

// The end of Add for a member going last: into a free slot or the end of the block, then the index.
void Collection::append(Entry&& entry) {
    if (mSlots.size() >= UINT32_MAX - 1) raise(errOutOfMemory);  // slots must fit the index
    entry.serial = mNextSerial++;
    const bool keyed = entry.hasKey;
    size_t slot = mSlots.size();
    if (!mFree.empty()) {
        // A free slot means positions are kept in mOrder, which must take the slot first.
        slot = mFree.back();
        mOrder.push_back(static_cast<uint32_t>(slot));
        mSlots[slot] = std::move(entry);
        mFree.pop_back();
    } else {
        if (mSlots.empty()) mSlots.reserve(4);  // most collections stay this small
        if (mOrdered) mOrder.reserve(mOrder.size() + 1);
        mSlots.push_back(std::move(entry));
        if (mOrdered) mOrder.push_back(static_cast<uint32_t>(slot));
    }
    if (keyed) indexNew(slot);
}

bool Collection::AddIfAbsent(Variant item, std::string_view key) {
    const Folded folded(key);
    if (findKey(folded.view(), folded.hash()) != npos) return false;
    Entry entry;
    entry.key = folded.view();
    entry.hash = folded.hash();
    entry.hasKey = true;
    entry.item = std::move(item);
    append(std::move(entry));
    return true;
}

void Collection::AddKeyed(Variant item, std::string_view key) {
    if (!AddIfAbsent(std::move(item), key)) raise(errKeyAlreadyAssociated);
}

Variant Collection::Item(const Variant& index) const {
    if (index.Kind() == vbString) {
        const Folded key(index.AsString());
        const size_t slot = findKey(key.view(), key.hash());
        if (slot == npos) raise(errInvalidProcedureCall);
        return mSlots[slot].item;
    }
    return mSlots[slotAt(positionOf(index))].item;
}

const Variant& Collection::At(int32_t position) const {
    if (position < 1 || position > Count()) raise(errSubscriptOutOfRange);
    return mSlots[slotAt(static_cast<size_t>(position) - 1)].item;
}

bool Collection::HasKey(std::string_view key) const {
    const Folded folded(key);
    return findKey(folded.view(), folded.hash()) != npos;
}

int32_t Collection::Count() const noexcept {
    return static_cast<int32_t>(mOrdered ? mOrder.size() : mSlots.size());
}

void Collection::Remove(const Variant& index) {
    const size_t at = positionOf(index);
    const bool last = !mOrdered && at + 1 == mSlots.size();
    if (!last) ensureOrder();
    const size_t slot = slotAt(at);
    Entry& e = mSlots[slot];
    if (e.hasKey && !mIndex.empty()) indexErase(slot);
    // The member is released last, when the collection is whole again: its release may run any code.
    Variant removed = std::move(e.item);
    if (last) {
        mSlots.pop_back();
        return;
    }
    mOrder.erase(mOrder.begin() + static_cast<ptrdiff_t>(at));
    e = Entry();
    try {
        mFree.push_back(static_cast<uint32_t>(slot));
    } catch (...) {
        // The slot is only lost for reuse.
    }
}

ComPtr<IUnknown> Collection::NewEnum() {
    return ComPtr<IUnknown>(static_cast<IEnumVARIANT*>(new CollectionEnum(ObjPtr<Collection>(this))));
}

}  // namespace rt
