// Collection: members in a vector (positions), keys in a hash index over their folded text.
#include "rt/Collection.h"

#include <oleauto.h>

#include <cmath>

#include "rt/Boundary.h"
#include "rt/Text.h"

namespace rt {

struct Collection::Entry {
    Variant item;
    std::string key;  // folded; empty when hasKey is false
    bool hasKey = false;
    bool removed = false;  // an enumerator may still hold it
};

struct Collection::EntryTable {
    std::vector<std::shared_ptr<Entry>> items;
    std::unordered_map<std::string, std::shared_ptr<Entry>> keys;

    // Position of an entry: the hint first, then a search (removals shift positions).
    size_t find(const Entry* e, size_t hint) const {
        if (hint < items.size() && items[hint].get() == e) return hint;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].get() == e) return i;
        return items.size();
    }
};

namespace {

[[noreturn]] void raise(int32_t number) {
    throw Error(number, ErrorText(number));
}

// Keys ignore letter case as the language's text comparison does.
std::string fold(std::string_view key) {
    return LCase(key);
}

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
class EnumBase : public IEnumVARIANT {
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
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override {
        ULONG left = --mRefs;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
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
    EnumBase(const EnumBase&) : IEnumVARIANT() {}
    virtual ~EnumBase() = default;

  private:
    ULONG mRefs = 0;
};

}  // namespace

class CollectionEnum final : public EnumBase<CollectionEnum> {
  public:
    CollectionEnum(ObjPtr<Collection> owner, Collection::EntryTable& table)
        : mOwner(std::move(owner)), mTable(&table) {}
    CollectionEnum(const CollectionEnum& other)
        : EnumBase(other),
          mOwner(other.mOwner),
          mTable(other.mTable),
          mLast(other.mLast),
          mLastPos(other.mLastPos) {}
    HRESULT Reset() override {
        mLast.reset();
        mLastPos = 0;
        return S_OK;
    }
    const Variant* next() {
        size_t pos = 0;
        if (mLast) pos = mLast->removed ? mLastPos : mTable->find(mLast.get(), mLastPos) + 1;
        if (pos >= mTable->items.size()) return nullptr;
        mLast = mTable->items[pos];
        mLastPos = pos;
        return &mLast->item;
    }

  private:
    ObjPtr<Collection> mOwner;  // keeps the table alive
    Collection::EntryTable* mTable;
    std::shared_ptr<Collection::Entry> mLast;
    size_t mLastPos = 0;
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

Collection::Collection() : mEntries(std::make_unique<EntryTable>()) {}

Collection::~Collection() {
    for (auto& e : mEntries->items) e->removed = true;
}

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

size_t Collection::positionOf(const Variant& index) const {
    const auto& items = mEntries->items;
    if (index.Kind() == vbString) {
        auto it = mEntries->keys.find(fold(index.AsString()));
        if (it == mEntries->keys.end()) raise(errInvalidProcedureCall);
        return mEntries->find(it->second.get(), 0);
    }
    if (!isPositionKind(index.Kind())) raise(errTypeMismatch);
    double n = std::nearbyint(index.AsDouble());  // rounds half to even, as the language does
    if (!(n >= 1 && n <= static_cast<double>(items.size()))) raise(errSubscriptOutOfRange);
    return static_cast<size_t>(n) - 1;
}

void Collection::Add(const Variant& item, const Variant& key, const Variant& before, const Variant& after) {
    auto entry = std::make_shared<Entry>();
    entry->item = item;
    if (!key.IsMissing()) {
        if (key.Kind() != vbString) raise(errTypeMismatch);
        entry->key = fold(key.AsString());
        entry->hasKey = true;
        if (mEntries->keys.count(entry->key)) raise(errKeyAlreadyAssociated);
    }
    auto& items = mEntries->items;
    size_t at = items.size();
    if (!before.IsMissing() && !after.IsMissing()) raise(errInvalidProcedureCall);
    if (!before.IsMissing()) at = positionOf(before);
    if (!after.IsMissing()) at = positionOf(after) + 1;
    items.insert(items.begin() + static_cast<ptrdiff_t>(at), entry);
    if (entry->hasKey) {
        try {
            mEntries->keys.emplace(entry->key, entry);
        } catch (...) {
            items.erase(items.begin() + static_cast<ptrdiff_t>(at));
            throw;
        }
    }
}

Variant Collection::Item(const Variant& index) const {
    if (index.Kind() == vbString) {
        auto it = mEntries->keys.find(fold(index.AsString()));
        if (it == mEntries->keys.end()) raise(errInvalidProcedureCall);
        return it->second->item;
    }
    return mEntries->items[positionOf(index)]->item;
}

const Variant& Collection::At(int32_t position) const {
    if (position < 1 || static_cast<size_t>(position) > mEntries->items.size()) raise(errSubscriptOutOfRange);
    return mEntries->items[static_cast<size_t>(position) - 1]->item;
}

bool Collection::HasKey(std::string_view key) const {
    return mEntries->keys.count(fold(key)) != 0;
}

int32_t Collection::Count() const noexcept {
    return static_cast<int32_t>(mEntries->items.size());
}

void Collection::Remove(const Variant& index) {
    auto& items = mEntries->items;
    size_t at = positionOf(index);
    std::shared_ptr<Entry> entry = items[at];
    items.erase(items.begin() + static_cast<ptrdiff_t>(at));
    if (entry->hasKey) mEntries->keys.erase(entry->key);
    entry->removed = true;
}

ComPtr<IUnknown> Collection::NewEnum() {
    return ComPtr<IUnknown>(
        static_cast<IEnumVARIANT*>(new CollectionEnum(ObjPtr<Collection>(this), *mEntries)));
}

}  // namespace rt
