// The object base: counting, weak links, the member table and IDispatch over it.
#include "rt/Object.h"

#include <oleauto.h>

#include <new>
#include <stdexcept>

#include "core/Bstr.h"
#include "core/KeptBlocks.h"
#include "core/NoCase.h"
#include "core/RefCounted.h"
#include "rt/Boundary.h"

// {6B7C1D52-3E0F-4A8B-9C41-2F5D8E7A0B13}: private to this platform, never registered.
extern "C" const IID IID_RtObject = {
    0x6B7C1D52, 0x3E0F, 0x4A8B, {0x9C, 0x41, 0x2F, 0x5D, 0x8E, 0x7A, 0x0B, 0x13}};

namespace rt {

namespace {

// Member names are identifiers: ASCII case folding is all the language's name lookup needs.
using platform::SameTextNoCase;

std::string nameOf(LPOLESTR text) {
    return text ? platform::Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

// A count that no AddRef/Release pair during destruction can bring back to zero.
constexpr ULONG kDestroying = 0x40000000;

// The small type information every object gives: the class name and its member names.
class TypeInfo final : public platform::RefCounted<ULONG, ITypeInfo> {
  public:
    explicit TypeInfo(const ClassInfo& info) : mInfo(info) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
            *ppv = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetTypeAttr(TYPEATTR**) override { return E_NOTIMPL; }
    HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
    HRESULT GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
    HRESULT GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
    // A reader and its writer share an id, so only the first entry with memid is used: its name,
    // then its parameter names while room remains. For example, FormatVersion with four parameters
    // and cMax 3 gives the name plus Major and Minor, and *pcNames is 3.
    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT cMax, UINT* pcNames) override {
        if (!names || !pcNames) return E_INVALIDARG;
        *pcNames = 0;
        for (const Member& m : mInfo.Members()) {
            if (m.Id != memid) continue;
            if (cMax > 0) names[(*pcNames)++] = platform::Utf8ToBstr(m.Name);
            for (const Param& p : m.Params)
                if (*pcNames < cMax) names[(*pcNames)++] = platform::Utf8ToBstr(p.Name);
            return S_OK;
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
    HRESULT GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
    // The first name is the member; each further name maps to its 0-based parameter position,
    // which is the DISPID mapArguments expects for a named argument. An unknown name gets
    // DISPID_UNKNOWN, but the others are still filled; an unknown member makes every parameter id
    // unknown.
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT cNames, MEMBERID* ids) override {
        if (!names || !ids || cNames == 0) return E_INVALIDARG;
        HRESULT hr = S_OK;
        ids[0] = mInfo.IdOf(nameOf(names[0]));
        if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        for (UINT i = 1; i < cNames; ++i) {
            int32_t at = ids[0] == DISPID_UNKNOWN ? -1 : mInfo.ParamIndex(ids[0], nameOf(names[i]));
            ids[i] = at < 0 ? DISPID_UNKNOWN : at;
            if (at < 0) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext,
                             BSTR* helpFile) override {
        // MEMBERID_NIL asks about the class itself. Otherwise the name comes from the first entry
        // with the id, and the description from the first entry of that id that has one, so a
        // description on either the reader or the writer serves the whole property.
        const std::string* text = memid == MEMBERID_NIL ? &mInfo.Name() : nullptr;
        const std::string* help = nullptr;
        for (const Member& m : mInfo.Members())
            if (m.Id == memid) {
                if (!text) text = &m.Name;
                if (!help && !m.Help.empty()) help = &m.Help;  // a property's reader or writer
            }
        if (!text) return TYPE_E_ELEMENTNOTFOUND;
        if (name) *name = platform::Utf8ToBstr(*text);
        if (doc) *doc = help ? platform::Utf8ToBstr(*help) : nullptr;
        if (helpContext) *helpContext = 0;
        if (helpFile) *helpFile = nullptr;
        return S_OK;
    }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override { return E_NOTIMPL; }
    HRESULT CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
    HRESULT GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetContainingTypeLib(ITypeLib**, UINT*) override { return E_NOTIMPL; }
    void ReleaseTypeAttr(TYPEATTR*) override {}
    void ReleaseFuncDesc(FUNCDESC*) override {}
    void ReleaseVarDesc(VARDESC*) override {}

    ~TypeInfo() = default;

  private:
    const ClassInfo& mInfo;  // class tables live as long as their module, which stays loaded
};

// Where each parameter's argument sits in rgvarg (-1: left out).
struct ArgMap {
    // One entry per parameter, holding an index into rgvarg.
    std::vector<int32_t> slot;
};

// Maps positional and named arguments to parameter positions; an HRESULT when the call does not fit.
HRESULT mapArguments(const Member& m, const DISPPARAMS& dp, bool isPut, ArgMap& map, UINT* puArgErr) {
    // rgvarg holds the arguments last-first, with the named ones at its front: rgvarg[k] belongs
    // to rgdispidNamedArgs[k]. The positional ones fill parameters from the end of rgvarg
    // backwards.
    const size_t arity = m.Arity;
    map.slot.assign(arity, -1);
    UINT named = dp.cNamedArgs;
    // Invoke has already rejected cNamedArgs > cArgs, so this subtraction cannot wrap.
    UINT positional = dp.cArgs - named;
    size_t valueParam = arity;  // the writer's value: the named DISPID_PROPERTYPUT argument
    // The value of a writer must come as the named argument DISPID_PROPERTYPUT, first among the
    // named ones, and it fills the last parameter.
    if (isPut) {
        if (arity == 0 || named == 0 || !dp.rgdispidNamedArgs ||
            dp.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTOPTIONAL;
        valueParam = arity - 1;
    }
    size_t firstParams = isPut ? arity - 1 : arity;
    // A writer's positional arguments may fill only the parameters before the value. For example,
    // with arity 2 (an index and the value), cArgs 2 and one named argument, positional is 1,
    // which fits.
    if (positional > firstParams) return DISP_E_BADPARAMCOUNT;
    // With cArgs 3 and nothing named, parameter 0 takes rgvarg[2], parameter 1 takes rgvarg[1] and
    // parameter 2 takes rgvarg[0].
    for (UINT i = 0; i < positional; ++i) map.slot[i] = static_cast<int32_t>(dp.cArgs - 1 - i);
    for (UINT k = 0; k < named; ++k) {
        DISPID id = dp.rgdispidNamedArgs[k];
        size_t at = id == DISPID_PROPERTYPUT && isPut ? valueParam : static_cast<size_t>(id);
        // Any negative id other than the put value is moved to arity, so the range check below
        // rejects it.
        if (id < 0 && !(id == DISPID_PROPERTYPUT && isPut)) at = arity;
        // An id past the parameters, or a parameter already filled (positionally or by an earlier
        // name), stops the call; puArgErr gets k, which is that argument's own index in rgvarg.
        if (at >= arity || map.slot[at] >= 0) {
            if (puArgErr) *puArgErr = k;
            return DISP_E_PARAMNOTFOUND;
        }
        map.slot[at] = static_cast<int32_t>(k);
    }
    // Parameters without a table entry are required.
    bool hole = false;
    for (size_t i = 0; i < arity; ++i) {
        if (map.slot[i] >= 0) continue;
        bool optional = i < m.Params.size() && m.Params[i].Optional;
        if (optional) continue;
        // With no real named arguments, a missing required parameter means too few arguments.
        // Named arguments can leave a gap before them, which is reported only after every
        // parameter has been checked.
        if (named == 0 || (isPut && named == 1)) return DISP_E_BADPARAMCOUNT;
        hole = true;
    }
    return hole ? DISP_E_PARAMNOTOPTIONAL : S_OK;
}

// An omitted optional argument arrives as VT_ERROR carrying DISP_E_PARAMNOTFOUND; Invoke treats it
// like an empty slot.
bool isLeftOut(const VARIANT& v) {
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

}  // namespace

Param Opt(const char* name) {
    Param p(name);
    p.Optional = true;
    return p;
}

// The default is copied into each call that leaves this argument out.
Param Opt(const char* name, Variant defaultValue) {
    Param p = Opt(name);
    p.HasDefault = true;
    p.Default = std::move(defaultValue);
    return p;
}

// ---- ClassInfo ----

ClassInfo::ClassInfo(std::string name, std::vector<Member> members)
    : mName(std::move(name)), mMembers(std::move(members)) {
    // Each pair of entries is checked once (j < i). The same id must go with the same case-blind
    // name, and two entries with one id must differ in kind. So propget "Data" and propput "data"
    // may share id 0x68030003, but two readers of that id clash.
    for (size_t i = 0; i < mMembers.size(); ++i) {
        const Member& m = mMembers[i];
        // Params may be shorter than Arity; the unnamed trailing parameters are then required.
        if (m.Params.size() > m.Arity)
            throw std::logic_error(mName + "." + m.Name + ": more parameter names than parameters");
        if ((m.Kind == MemberKind::PropPut || m.Kind == MemberKind::PropPutRef) && m.Arity == 0)
            throw std::logic_error(mName + "." + m.Name + ": a property writer takes the value");
        for (size_t j = 0; j < i; ++j) {
            const Member& o = mMembers[j];
            bool sameId = o.Id == m.Id, sameN = SameTextNoCase(o.Name, m.Name);
            if (sameId != sameN || (sameId && o.Kind == m.Kind))
                throw std::logic_error(mName + ": members " + o.Name + " and " + m.Name + " clash");
        }
    }
}

DISPID ClassInfo::IdOf(std::string_view name) const {
    for (const Member& m : mMembers)
        if (SameTextNoCase(m.Name, name)) return m.Id;
    return DISPID_UNKNOWN;
}

// The constructor allows one entry per kind for an id, so each slot of byKind, indexed in
// MemberKind order, holds at most one entry.
const Member* ClassInfo::Find(DISPID id, WORD flags, bool valueIsObject) const {
    const Member* byKind[4] = {};
    bool known = false;
    for (const Member& m : mMembers) {
        if (m.Id != id) continue;
        known = true;
        byKind[static_cast<int>(m.Kind)] = &m;
    }
    if (!known) return nullptr;
    auto pick = [&](MemberKind k) { return byKind[static_cast<int>(k)]; };
    if (flags & DISPATCH_PROPERTYPUTREF) return pick(MemberKind::PropPutRef);
    // A plain assignment of an object with no Let writer reaches the Set writer, but a non-object
    // value does not.
    if (flags & DISPATCH_PROPERTYPUT)
        return pick(MemberKind::PropPut) ? pick(MemberKind::PropPut)
                                         : (valueIsObject ? pick(MemberKind::PropPutRef) : nullptr);
    // A reader and a method answer either flag: the language reads a method's result and calls a property.
    if (flags & DISPATCH_METHOD)
        return pick(MemberKind::Method) ? pick(MemberKind::Method) : pick(MemberKind::PropGet);
    if (flags & DISPATCH_PROPERTYGET)
        return pick(MemberKind::PropGet) ? pick(MemberKind::PropGet) : pick(MemberKind::Method);
    return nullptr;
}

// Every entry of the id is searched, so the parameter names of a writer count as well as the
// reader's.
int32_t ClassInfo::ParamIndex(DISPID id, std::string_view name) const {
    for (const Member& m : mMembers) {
        if (m.Id != id) continue;
        for (size_t i = 0; i < m.Params.size(); ++i)
            if (SameTextNoCase(m.Params[i].Name, name)) return static_cast<int32_t>(i);
    }
    return -1;
}

// ---- counting and weak links ----

namespace {

// Links come and go with every object that is pointed to weakly (each parent of a document tree): freed
// ones are kept per thread for the next, up to a limit (1 MB of links, the parents of a 20 MB document).
using KeptLinks = platform::KeptBlocks<sizeof(detail::WeakLink), (1u << 16)>;

}  // namespace

namespace detail {

// The link is made on first use with one count for the object's own hold, plus one for the caller,
// so the first call leaves refs at 2. The block comes from the per-thread cache and is built in
// place.
WeakLink* LinkOf(Object* object) {
    if (!object->mLink) object->mLink = new (KeptLinks::Take()) WeakLink{object, 1};  // the object's own hold
    ++object->mLink->refs;
    return object->mLink;
}

void ReleaseLink(WeakLink* link) {
    // The block goes back to the cache only when the object and every weak holder have let go.
    if (--link->refs == 0) KeptLinks::Give(link);
}

void AddRefObject(Object* object) {
    object->AddRef();
}
void ReleaseObject(Object* object) {
    object->Release();
}

// QueryInterface with IID_RtObject counts the object, and the count is dropped at once, so the
// pointer is borrowed. An object that is not an rt::Object gives nullptr.
Object* ObjectOf(IUnknown* unknown) {
    if (!unknown) return nullptr;
    void* found = nullptr;
    if (FAILED(unknown->QueryInterface(IID_RtObject, &found)) || !found) return nullptr;
    Object* object = static_cast<Object*>(found);
    object->Release();  // the caller's reference keeps it alive
    return object;
}

Object* ObjectOf(const Variant& value) {
    if (value.Kind() == vbObject) return ObjectOf(value.AsObject());
    if (value.Kind() == vbDataObject) return ObjectOf(value.AsUnknown());
    return nullptr;
}

void RaiseWrongClass() {
    throw Error(errTypeMismatch, ErrorText(errTypeMismatch));
}

void ThrowArgError(size_t index, const Error& error) {
    // The index is the parameter position; Invoke turns it into an rgvarg index.
    throw ArgError{index, error.Number() == errOverflow ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH};
}

}  // namespace detail

// Two interface pointers of one object can differ, so identity compares the IUnknown pointers that
// QueryInterface returns. Null equals only null, and if either query fails the raw pointers are
// compared.
bool Is(IUnknown* a, IUnknown* b) {
    if (!a || !b) return a == b;
    ComPtr<IUnknown> ua, ub;
    if (FAILED(a->QueryInterface(IID_IUnknown, ua.PutVoid())) ||
        FAILED(b->QueryInterface(IID_IUnknown, ub.PutVoid())))
        return a == b;
    return ua.Get() == ub.Get();
}

Object::~Object() = default;

HRESULT Object::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    void* found = nullptr;
    // IUnknown and IDispatch both give the IDispatch base, which keeps the object's identity
    // pointer the same for every query.
    if (riid == IID_IUnknown || riid == IID_IDispatch)
        found = static_cast<IDispatch*>(this);
    else if (riid == IID_RtObject)
        found = this;
    else
        found = FindInterface(riid);
    *ppvObject = found;
    if (!found) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG Object::AddRef() {
    return ++mRefs;
}

ULONG Object::Release() {
    if (--mRefs != 0) return mRefs;
    // Code run by the destructor may AddRef and Release this object without starting a second
    // delete.
    mRefs = kDestroying;
    // Weak links read Nothing before the destructor runs, so a child never reaches a dying parent.
    if (mLink) {
        mLink->target = nullptr;
        detail::ReleaseLink(std::exchange(mLink, nullptr));
    }
    delete this;
    return 0;
}

// ---- IDispatch ----

HRESULT Object::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_INVALIDARG;
    *pctinfo = 1;
    return S_OK;
}

HRESULT Object::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) {
    if (!ppTInfo) return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    try {
        // A type of the class's own arrives already counted; the table-built fallback is counted
        // once here for the caller.
        if ((*ppTInfo = DescribeType())) return S_OK;
        *ppTInfo = new TypeInfo(GetClass());
        (*ppTInfo)->AddRef();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT Object::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
    // IDispatch requires IID_NULL here.
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    try {
        // This TypeInfo lives on the stack only to reuse its name lookup; it is never handed out.
        TypeInfo info(GetClass());
        return info.GetIDsOfNames(rgszNames, cNames, rgDispId);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT Object::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                       VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A null DISPPARAMS is taken as a call with no arguments.
    const DISPPARAMS& dp = pDispParams ? *pDispParams : none;
    // Inconsistent counts or missing arrays are refused before any index into them is used.
    if (dp.cNamedArgs > dp.cArgs || (dp.cArgs && !dp.rgvarg) || (dp.cNamedArgs && !dp.rgdispidNamedArgs))
        return E_INVALIDARG;
    // Keeps the object alive through a member that drops the caller's last reference.
    ObjPtr<Object> self(this);
    // map is declared outside the try block so that the ArgError handler can translate a parameter
    // position into an rgvarg index.
    ArgMap map;
    try {
        bool isPut = (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        // The put value sits at rgvarg[0]; VT_TYPEMASK drops VT_BYREF, so an object passed by
        // reference counts as an object too.
        bool valueIsObject = isPut && dp.cArgs > 0 && (dp.rgvarg[0].vt & VT_TYPEMASK) == VT_DISPATCH;
        const Member* m = GetClass().Find(dispIdMember, wFlags, valueIsObject);
        if (!m) return DISP_E_MEMBERNOTFOUND;
        if (HRESULT hr = mapArguments(*m, dp, isPut, map, puArgErr); FAILED(hr)) return hr;

        detail::CallArgs args;
        args.values.resize(m->Arity);
        args.assigned.assign(m->Arity, false);
        // Each parameter gets its converted argument, else its declared default, else Missing; a
        // failed conversion reports the argument's rgvarg index.
        for (size_t i = 0; i < m->Arity; ++i) {
            int32_t slot = map.slot[i];
            if (slot >= 0 && !isLeftOut(dp.rgvarg[slot])) {
                try {
                    args.values[i] = FromVARIANT(dp.rgvarg[slot]);
                } catch (const Error& e) {
                    if (puArgErr) *puArgErr = static_cast<UINT>(slot);
                    return e.Number() == errOverflow ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
                }
            } else if (i < m->Params.size() && m->Params[i].HasDefault) {
                args.values[i] = m->Params[i].Default;
            } else {
                args.values[i] = Variant::Missing();
            }
        }

        Variant result = m->Call(*this, args);

        // Only parameters bound as Variant& whose argument came VT_BYREF are written back, and
        // only after the call has returned normally.
        for (size_t i = 0; i < m->Arity; ++i) {
            int32_t slot = map.slot[i];
            if (args.assigned[i] && slot >= 0 && (dp.rgvarg[slot].vt & VT_BYREF))
                StoreByRef(args.values[i], dp.rgvarg[slot]);
        }
        // A writer gives no result; the result VARIANT is initialized before it is filled.
        if (pVarResult && !isPut) {
            VariantInit(pVarResult);
            ToVARIANT(result, pVarResult);
        }
        return S_OK;
    } catch (const detail::ArgError& e) {
        // puArgErr is left unchanged when the parameter had no argument.
        if (puArgErr && e.index < map.slot.size() && map.slot[e.index] >= 0)
            *puArgErr = static_cast<UINT>(map.slot[e.index]);
        return e.hr;
    } catch (const Error& e) {
        return ReportError(e, pExcepInfo);
    } catch (const std::bad_alloc&) {
        // Out of memory becomes the errOutOfMemory run-time error; any other std::exception
        // carries its what() text.
        return ReportError(Error(errOutOfMemory, ErrorText(errOutOfMemory)), pExcepInfo);
    } catch (const std::exception& e) {
        return ReportError(Error(51, e.what()), pExcepInfo);  // 51: internal error
    } catch (...) {
        return ReportError(Error(51, ErrorText(51)), pExcepInfo);
    }
}

}  // namespace rt
