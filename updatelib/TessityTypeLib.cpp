/*
 * Serves the library's type information from memory, built from the tables in TessityTypeLib.h
 * plus the class's member table for parameter names. Library hands out one TypeDescription per
 * table index, and each description answers according to its entry's kind. The dispatch interface
 * gives member names, ids and help strings, the enumeration gives its constants, and the class and
 * both aliases point back at type 0. Every object is reference counted and is returned to the
 * caller with one reference. Attribute and variable records are allocated with new and must come
 * back through the matching Release method.
 */
#include "updatelib/TessityTypeLib.h"

#include <core/Bstr.h>
#include <core/NoCase.h>
#include <core/RefCounted.h>
#include <rt/Object.h>

#include <new>
#include <string>
#include <string_view>

namespace tessitytypes {
namespace {

// What the class and the two aliases refer to (GetRefTypeInfo): _Tessity, the first type.
constexpr HREFTYPE kInterfaceRef = 0;
// The constants of an enumeration are numbered from here, as the type library compiler numbers them.
constexpr MEMBERID kFirstConstant = 0x40000000;
// IUnknown's three and IDispatch's four slots come before _Tessity's own.
constexpr WORD kDispatchSlots = 7;

// Names of a type library are matched without regard to letter case.
bool SameName(const char* a, const std::string& b) {
    return platform::SameTextNoCase(a, b);
}

// A null name becomes empty text, which matches no entry.
std::string NameOf(LPOLESTR text) {
    return text ? platform::Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

// Every out pointer is optional; a null or empty doc gives a null BSTR, and the help context and
// file are always cleared.
void SetDocumentation(const char* name, const char* doc, BSTR* pName, BSTR* pDoc, DWORD* pContext,
                      BSTR* pFile) {
    if (pName) *pName = platform::Utf8ToBstr(name);
    if (pDoc) *pDoc = doc && *doc ? platform::Utf8ToBstr(doc) : nullptr;
    if (pContext) *pContext = 0;
    if (pFile) *pFile = nullptr;
}

// Shared QueryInterface logic: it answers IUnknown and one own interface id, adding a reference,
// and nulls the output for anything else.
template <class Interface>
class Counted : public platform::RefCounted<ULONG, Interface> {
  protected:
    HRESULT Answer(REFIID riid, const IID& own, void** ppv) {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == own) {
            *ppv = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
};

// Declared ahead because GetContainingTypeLib builds a Library, which is defined after
// TypeDescription.
ITypeLib* MakeLibrary(const rt::ClassInfo* members);

// One type of the library, described from kTypes (and, for _Tessity, kMembers and the class's member
// table for the parameter names; for TSResultConstants, kResults).
class TypeDescription final : public Counted<ITypeInfo> {
  public:
    // index must be below kTypes.size(); NewTypeInfo, GetTypeInfo and GetTypeInfoOfGuid check it,
    // and GetRefTypeInfo passes 0.
    TypeDescription(UINT index, const rt::ClassInfo* members) : mIndex(index), mMembers(members) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, IID_ITypeInfo, ppv); }

    // The record is freed by ReleaseTypeAttr with delete, so the two must stay paired.
    HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override {
        if (!ppTypeAttr) return E_INVALIDARG;
        auto* attr = new (std::nothrow) TYPEATTR{};
        if (!attr) return E_OUTOFMEMORY;
        const TypeEntry& t = Entry();
        attr->guid = t.Id;
        attr->lcid = kLocale;
        attr->memidConstructor = MEMBERID_NIL;
        attr->memidDestructor = MEMBERID_NIL;
        attr->typekind = t.Kind;
        attr->wTypeFlags = t.Flags;
        attr->wMajorVerNum = t.Major;
        attr->wMinorVerNum = t.Minor;
        attr->cbAlignment = alignof(void*);
        switch (t.Kind) {
            case TKIND_DISPATCH:
                attr->cFuncs = static_cast<WORD>(kMembers.size());
                attr->cImplTypes = 1;  // IDispatch
                // On 64-bit, with SYS_WIN64 declared below, (7 + 8) slots of 8 bytes give 120
                // bytes.
                attr->cbSizeVft = static_cast<WORD>((kDispatchSlots + kMembers.size()) * sizeof(void*));
                attr->cbSizeInstance = sizeof(void*);
                break;
            case TKIND_COCLASS:
                attr->cImplTypes = 1;  // _Tessity, the default interface
                attr->cbSizeInstance = sizeof(void*);
                break;
            case TKIND_ALIAS:
                attr->tdescAlias.vt = VT_USERDEFINED;
                attr->tdescAlias.hreftype = kInterfaceRef;
                attr->cbSizeInstance = sizeof(void*);
                break;
            case TKIND_ENUM:
                // The enumeration's five constants come from kResults.
                attr->cVars = static_cast<WORD>(kResults.size());
                attr->cbSizeInstance = sizeof(int32_t);
                attr->cbAlignment = alignof(int32_t);
                break;
            default:
                break;
        }
        *ppTypeAttr = attr;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }

    // Constants are numbered from kFirstConstant by position: index 2 gets memid 0x40000002 and
    // the value of tsrOutdatedVersionFound. If either allocation fails, both are freed.
    HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) override {
        if (!ppVarDesc) return E_INVALIDARG;
        *ppVarDesc = nullptr;
        if (Entry().Kind != TKIND_ENUM || index >= kResults.size()) return TYPE_E_ELEMENTNOTFOUND;
        auto* desc = new (std::nothrow) VARDESC{};
        auto* value = new (std::nothrow) VARIANT{};
        if (!desc || !value) {
            delete desc;
            delete value;
            return E_OUTOFMEMORY;
        }
        value->vt = VT_I4;
        value->lVal = kResults[index].Value;
        desc->memid = kFirstConstant + static_cast<MEMBERID>(index);
        desc->lpvarValue = value;
        desc->elemdescVar.tdesc.vt = VT_I4;
        desc->varkind = VAR_CONST;
        *ppVarDesc = desc;
        return S_OK;
    }
    // The constant's value was allocated separately in GetVarDesc, so it is deleted here as well.
    void ReleaseVarDesc(VARDESC* pVarDesc) override {
        if (!pVarDesc) return;
        delete pVarDesc->lpvarValue;
        delete pVarDesc;
    }

    // A member gives its own name and then its parameter names, up to cMax. For example,
    // FormatVersion with cMax 3 yields FormatVersion, Major and Minor. A constant yields only its
    // own name.
    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT cMax, UINT* pcNames) override {
        if (!names || !pcNames) return E_INVALIDARG;
        *pcNames = 0;
        if (const MemberEntry* m = Member(memid)) {
            if (cMax > 0) names[(*pcNames)++] = platform::Utf8ToBstr(m->Name);
            if (const rt::Member* own = mMembers ? OwnMember(memid) : nullptr)
                for (const rt::Param& p : own->Params)
                    if (*pcNames < cMax) names[(*pcNames)++] = platform::Utf8ToBstr(p.Name);
            return S_OK;
        }
        if (const EnumEntry* c = Constant(memid)) {
            if (cMax > 0) names[(*pcNames)++] = platform::Utf8ToBstr(c->Name);
            return S_OK;
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }

    // The first name is resolved without regard to case, among the members for the interface or
    // among the constants for the enumeration. The remaining names become parameter positions from
    // the member table. Each name not found stays MEMBERID_NIL and makes the call return
    // DISP_E_UNKNOWNNAME, while the names that were found are still filled in.
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT cNames, MEMBERID* ids) override {
        if (!names || !ids || cNames == 0) return E_INVALIDARG;
        for (UINT i = 0; i < cNames; ++i) ids[i] = MEMBERID_NIL;
        const std::string name = NameOf(names[0]);
        if (Entry().Kind == TKIND_DISPATCH)
            for (const MemberEntry& m : kMembers)
                if (SameName(m.Name, name)) ids[0] = m.Id;
        if (Entry().Kind == TKIND_ENUM)
            for (size_t i = 0; i < kResults.size(); ++i)
                if (SameName(kResults[i].Name, name)) ids[0] = kFirstConstant + static_cast<MEMBERID>(i);
        if (ids[0] == MEMBERID_NIL) return DISP_E_UNKNOWNNAME;
        HRESULT hr = S_OK;
        for (UINT i = 1; i < cNames; ++i) {
            const int32_t at = mMembers ? mMembers->ParamIndex(ids[0], NameOf(names[i])) : -1;
            if (at >= 0)
                ids[i] = at;
            else
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext,
                             BSTR* helpFile) override {
        // MEMBERID_NIL describes the type itself, with no help string.
        if (memid == MEMBERID_NIL) {
            SetDocumentation(Entry().Name, nullptr, name, doc, helpContext, helpFile);
            return S_OK;
        }
        if (const MemberEntry* m = Member(memid)) {
            SetDocumentation(m->Name, m->HelpString, name, doc, helpContext, helpFile);
            return S_OK;
        }
        if (const EnumEntry* c = Constant(memid)) {
            // A constant's help string is its own name.
            SetDocumentation(c->Name, c->Name, name, doc, helpContext, helpFile);
            return S_OK;
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }

    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override {
        if (!pRefType) return E_INVALIDARG;
        // IDispatch, which _Tessity derives from, lives in the OLE Automation library, not served here.
        if (Entry().Kind != TKIND_COCLASS || index != 0) return TYPE_E_ELEMENTNOTFOUND;
        *pRefType = kInterfaceRef;
        return S_OK;
    }
    HRESULT GetImplTypeFlags(UINT index, INT* pFlags) override {
        if (!pFlags) return E_INVALIDARG;
        const TYPEKIND kind = Entry().Kind;
        // The class reports its one implemented type as the default; the interface reports
        // IDispatch with no flags.
        if ((kind != TKIND_COCLASS && kind != TKIND_DISPATCH) || index != 0) return TYPE_E_ELEMENTNOTFOUND;
        *pFlags = kind == TKIND_COCLASS ? IMPLTYPEFLAG_FDEFAULT : 0;
        return S_OK;
    }
    HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override {
        if (!ppTInfo) return E_INVALIDARG;
        *ppTInfo = nullptr;
        // Reference 0 is the only one, and it yields a new description of _Tessity.
        if (hRefType != kInterfaceRef) return TYPE_E_ELEMENTNOTFOUND;
        return Make(0, mMembers, ppTInfo);
    }
    HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override {
        if (!ppTLib) return E_INVALIDARG;
        *ppTLib = MakeLibrary(mMembers);
        if (!*ppTLib) return E_OUTOFMEMORY;
        if (pIndex) *pIndex = mIndex;
        return S_OK;
    }

    // Calls go through IDispatch, and descriptions of the functions are not kept in this library.
    HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
    HRESULT GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
    void ReleaseFuncDesc(FUNCDESC*) override {}
    HRESULT Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override { return E_NOTIMPL; }
    HRESULT CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
    HRESULT GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }

    // The new object starts with one reference, which the caller owns.
    static HRESULT Make(UINT index, const rt::ClassInfo* members, ITypeInfo** out) {
        auto* info = new (std::nothrow) TypeDescription(index, members);
        if (!info) return E_OUTOFMEMORY;
        info->AddRef();
        *out = info;
        return S_OK;
    }

  private:
    // Not bounds-checked; it relies on mIndex having been checked at creation.
    const TypeEntry& Entry() const { return kTypes[mIndex]; }
    const MemberEntry* Member(MEMBERID memid) const {
        if (Entry().Kind != TKIND_DISPATCH) return nullptr;
        for (const MemberEntry& m : kMembers)
            if (m.Id == memid) return &m;
        return nullptr;
    }
    const rt::Member* OwnMember(MEMBERID memid) const {
        for (const rt::Member& m : mMembers->Members())
            if (m.Id == memid) return &m;
        return nullptr;
    }
    // The reverse of GetVarDesc's numbering: 0x40000004 gives index 4, tsrUpgradeFound. A memid
    // below the base or past the count gives null.
    const EnumEntry* Constant(MEMBERID memid) const {
        if (Entry().Kind != TKIND_ENUM || memid < kFirstConstant) return nullptr;
        const auto at = static_cast<size_t>(memid - kFirstConstant);
        return at < kResults.size() ? &kResults[at] : nullptr;
    }

    const UINT mIndex;
    // Null-checked before OwnMember and ParamIndex are reached, so without it a type still answers
    // with names and ids but not parameters.
    const rt::ClassInfo* mMembers;  // the class's member table, for parameter names; may be null
};

class Library final : public Counted<ITypeLib> {
  public:
    explicit Library(const rt::ClassInfo* members) : mMembers(members) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, IID_ITypeLib, ppv); }

    // Always five, the size of kTypes.
    UINT GetTypeInfoCount() override { return static_cast<UINT>(kTypes.size()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
        if (!ppTInfo) return E_INVALIDARG;
        *ppTInfo = nullptr;
        if (index >= kTypes.size()) return TYPE_E_ELEMENTNOTFOUND;
        return TypeDescription::Make(index, mMembers, ppTInfo);
    }
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
        if (!pTKind) return E_INVALIDARG;
        if (index >= kTypes.size()) return TYPE_E_ELEMENTNOTFOUND;
        *pTKind = kTypes[index].Kind;
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTInfo) override {
        if (!ppTInfo) return E_INVALIDARG;
        *ppTInfo = nullptr;
        // A linear search over the five entries; the first matching id wins.
        for (UINT i = 0; i < kTypes.size(); ++i)
            if (kTypes[i].Id == guid) return TypeDescription::Make(i, mMembers, ppTInfo);
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibAttr(TLIBATTR** ppAttr) override {
        if (!ppAttr) return E_INVALIDARG;
        auto* attr = new (std::nothrow) TLIBATTR{};
        if (!attr) return E_OUTOFMEMORY;
        attr->guid = LIBID_KesmoTessity;
        attr->lcid = kLocale;
        attr->syskind = SYS_WIN64;
        attr->wMajorVerNum = kMajor;
        attr->wMinorVerNum = kMinor;
        *ppAttr = attr;
        return S_OK;
    }
    void ReleaseTLibAttr(TLIBATTR* pAttr) override { delete pAttr; }
    HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override {
        // Index -1 describes the library itself, with its name and help string.
        if (index == -1) {
            SetDocumentation(kLibraryName, kLibraryHelp, name, doc, helpContext, helpFile);
            return S_OK;
        }
        if (index < 0 || static_cast<size_t>(index) >= kTypes.size()) return TYPE_E_ELEMENTNOTFOUND;
        SetDocumentation(kTypes[static_cast<size_t>(index)].Name, nullptr, name, doc, helpContext, helpFile);
        return S_OK;
    }
    HRESULT IsName(LPOLESTR szName, ULONG, BOOL* pfName) override {
        if (!szName || !pfName) return E_INVALIDARG;
        const std::string name = NameOf(szName);
        bool found = false;
        // Only type, member and constant names count; parameter names are not searched, and the
        // hash argument is ignored.
        for (const TypeEntry& t : kTypes) found = found || SameName(t.Name, name);
        for (const MemberEntry& m : kMembers) found = found || SameName(m.Name, name);
        for (const EnumEntry& c : kResults) found = found || SameName(c.Name, name);
        *pfName = found ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override { return E_NOTIMPL; }
    HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }

  private:
    const rt::ClassInfo* mMembers;
};

ITypeLib* MakeLibrary(const rt::ClassInfo* members) {
    // Returns null when out of memory; otherwise the caller owns the one reference.
    auto* lib = new (std::nothrow) Library(members);
    if (lib) lib->AddRef();
    return lib;
}

}  // namespace

ITypeLib* NewTypeLib(const rt::ClassInfo* members) {
    return MakeLibrary(members);
}

ITypeInfo* NewTypeInfo(UINT index, const rt::ClassInfo* members) {
    ITypeInfo* info = nullptr;
    // The index is checked here first, so TypeDescription never receives one outside kTypes.
    if (index >= kTypes.size() || FAILED(TypeDescription::Make(index, members, &info))) return nullptr;
    return info;
}

}  // namespace tessitytypes
