// Calls by name and CreateObject.
#include "rt/Dispatch.h"

#include <objbase.h>
#include <oleauto.h>

#include "core/Bstr.h"
#include "rt/Boundary.h"
#include "rt/Error.h"

// Creation joins the platform library together with the registry it reads; a build without it answers
// CreateObject with 429 instead of failing to link.
#pragma weak CLSIDFromProgID
#pragma weak CoCreateInstance

namespace rt {

namespace {

// VARIANTs owned for the length of one call.
struct VariantList {
    std::vector<VARIANT> items;
    explicit VariantList(size_t n) : items(n) {
        for (VARIANT& v : items) VariantInit(&v);
    }
    ~VariantList() {
        for (VARIANT& v : items) VariantClear(&v);
    }
};

WORD flagsOf(VbCallType callType) {
    switch (callType) {
        case VbMethod:
            return DISPATCH_METHOD | DISPATCH_PROPERTYGET;
        case VbGet:
            return DISPATCH_PROPERTYGET | DISPATCH_METHOD;
        case VbLet:
            return DISPATCH_PROPERTYPUT;
        case VbSet:
            return DISPATCH_PROPERTYPUTREF;
    }
    throw Error(errInvalidProcedureCall, ErrorText(errInvalidProcedureCall));
}

}  // namespace

Variant CallByName(IDispatch* object, std::string_view name, VbCallType callType, std::vector<Arg> args) {
    if (!object) throw Error(errObjectVariableNotSet, ErrorText(errObjectVariableNotSet));
    const WORD flags = flagsOf(callType);
    const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (isPut && args.empty()) throw Error(errWrongArgumentCount, ErrorText(errWrongArgumentCount));

    // Positional arguments first, then named ones; a writer's value is the last argument.
    size_t positional = 0;
    while (positional < args.size() && args[positional].Name().empty()) ++positional;
    for (size_t i = positional; i < args.size(); ++i)
        if (args[i].Name().empty())
            throw Error(errInvalidProcedureCall, "Named arguments must follow positional ones");
    if (isPut && positional < args.size())
        throw Error(errInvalidProcedureCall, ErrorText(errInvalidProcedureCall));

    // Names: the member, then the named arguments.
    std::vector<std::u16string> names{platform::Utf8ToUtf16(name)};
    for (size_t i = positional; i < args.size(); ++i) names.push_back(platform::Utf8ToUtf16(args[i].Name()));
    std::vector<LPOLESTR> namePtrs;
    for (std::u16string& n : names) namePtrs.push_back(n.data());
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    HRESULT hr =
        object->GetIDsOfNames(IID_NULL, namePtrs.data(), static_cast<UINT>(namePtrs.size()), 0, ids.data());
    if (FAILED(hr)) {
        Error e = ErrorFromHRESULT(hr);
        if (hr == DISP_E_UNKNOWNNAME && ids[0] != DISPID_UNKNOWN) e = Error(448, ErrorText(448));
        throw e;
    }

    // rgvarg holds named arguments first (in rgdispidNamedArgs order), then positional ones reversed.
    const size_t named = args.size() - positional;
    const size_t total = args.size();
    VariantList slots(total);
    std::vector<DISPID> namedIds;
    auto fill = [&](size_t slot, const Arg& a) { ToVARIANT(a.Value(), &slots.items[slot]); };

    if (isPut) {
        // obj.Name(index...) = value: the value travels as the named DISPID_PROPERTYPUT argument.
        fill(0, args.back());
        namedIds.push_back(DISPID_PROPERTYPUT);
        for (size_t i = 0; i + 1 < total; ++i) fill(total - 1 - i, args[i]);
    } else {
        for (size_t k = 0; k < named; ++k) {
            fill(k, args[positional + k]);
            namedIds.push_back(ids[1 + k]);
        }
        for (size_t i = 0; i < positional; ++i) fill(total - 1 - i, args[i]);
    }

    DISPPARAMS dp{total ? slots.items.data() : nullptr, namedIds.empty() ? nullptr : namedIds.data(),
                  static_cast<UINT>(total), static_cast<UINT>(namedIds.size())};
    return InvokeMember(object, ids[0], flags, dp, !isPut);
}

ComPtr<IDispatch> CreateObject(std::string_view progId) {
    std::u16string id = platform::Utf8ToUtf16(progId);
    CLSID clsid{};
    ComPtr<IDispatch> object;
    HRESULT hr =
        &CLSIDFromProgID && &CoCreateInstance ? CLSIDFromProgID(id.c_str(), &clsid) : REGDB_E_CLASSNOTREG;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.PutVoid());
    if (FAILED(hr) || !object) {
        SetErrorInfo(0, nullptr);
        throw Error(errCannotCreateObject, ErrorText(errCannotCreateObject));
    }
    return object;
}

}  // namespace rt
