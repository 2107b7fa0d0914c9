// A minimal in-process server with a hand-written IDispatch, for the component model tests.
#include "TestServer.h"

#include "com/Registration.h"
#include "core/Bstr.h"
#include "rt/Boundary.h"
#include "rt/Error.h"
#include "rt/Variant.h"

#include <atomic>
#include <cstring>
#include <new>

using namespace testserver;

namespace {

std::atomic<LONG> gObjects{0};
std::atomic<LONG> gLocks{0};

const char16_t kSource[] = u"KesmoTest.Object";
const char16_t kDescription[] = u"Invalid procedure call or argument";

struct Member {
    const char* name;
    DISPID id;
};
constexpr Member kMembers[] = {{"Name", DISPID_Name},
                               {"Subtract", DISPID_Subtract},
                               {"Decorate", DISPID_Decorate},
                               {"Fail", DISPID_Fail}};

bool sameNameNoCase(const OLECHAR* wide, const char* ascii) {
    for (; *wide && *ascii; ++wide, ++ascii) {
        OLECHAR a = *wide, b = static_cast<OLECHAR>(*ascii);
        if (a >= u'A' && a <= u'Z') a += 32;
        if (b >= u'A' && b <= u'Z') b += 32;
        if (a != b) return false;
    }
    return *wide == 0 && *ascii == 0;
}

void setErrorInfo() {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create))) return;
    create->SetGUID(IID_ITestObject);
    create->SetSource(const_cast<LPOLESTR>(kSource));
    create->SetDescription(const_cast<LPOLESTR>(kDescription));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

class TestObject final : public ITestObject, public ISupportErrorInfo {
  public:
    TestObject() { ++gObjects; }
    TestObject(const TestObject&) = delete;
    TestObject& operator=(const TestObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ITestObject)
            *ppv = static_cast<ITestObject*>(this);
        else if (riid == IID_ISupportErrorInfo)
            *ppv = static_cast<ISupportErrorInfo*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID_ITestObject ? S_OK : S_FALSE;
    }

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_INVALIDARG;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (!names || !ids || count == 0) return E_INVALIDARG;
        HRESULT hr = S_OK;
        ids[0] = DISPID_UNKNOWN;
        for (const Member& m : kMembers)
            if (sameNameNoCase(names[0], m.name)) ids[0] = m.id;
        if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        // No member has named parameters.
        for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN, hr = DISP_E_UNKNOWNNAME;
        return hr;
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) override;

    HRESULT get_Name(BSTR* value) override {
        if (!value) return E_POINTER;
        *value = SysAllocStringLen(name_, SysStringLen(name_));
        return S_OK;
    }
    HRESULT put_Name(BSTR value) override {
        BSTR copy = SysAllocStringLen(value, SysStringLen(value));
        if (!copy) return E_OUTOFMEMORY;
        SysFreeString(name_);
        name_ = copy;
        return S_OK;
    }
    HRESULT Subtract(LONG a, LONG b, LONG* result) override {
        if (!result) return E_POINTER;
        *result = a - b;
        return S_OK;
    }
    HRESULT Decorate(BSTR* text) override {
        if (!text) return E_POINTER;
        std::string decorated = "[" + platform::BstrToUtf8(*text) + "]";
        SysFreeString(*text);
        *text = platform::Utf8ToBstr(decorated);
        return S_OK;
    }
    HRESULT Fail() override {
        setErrorInfo();
        return kFailCode;
    }

  private:
    ~TestObject() {
        SysFreeString(name_);
        --gObjects;
    }

    std::atomic<ULONG> refs_{1};
    BSTR name_ = nullptr;
};

// Argument i counted from the first as the caller wrote it; they arrive in reverse order.
VARIANT& argument(DISPPARAMS* params, UINT i) {
    return params->rgvarg[params->cArgs - 1 - i];
}

// Reads an argument as the language converts it (CLng, CStr); a value it cannot read is a type mismatch.
template <class Read>
HRESULT readArgument(const VARIANT& argument, Read read) noexcept {
    try {
        read(rt::FromVARIANT(argument));
        return S_OK;
    } catch (const rt::Error& e) {
        return e.Number() == rt::errOverflow ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    }
}

HRESULT readLong(DISPPARAMS* params, UINT i, LONG& out, UINT* argErr) {
    HRESULT hr = readArgument(argument(params, i), [&](const rt::Variant& v) { out = v.AsLong(); });
    if (FAILED(hr)) {
        if (argErr) *argErr = params->cArgs - 1 - i;
        return hr;
    }
    return S_OK;
}

HRESULT TestObject::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excep, UINT* argErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!params) return E_INVALIDARG;
    const bool put = flags & DISPATCH_PROPERTYPUT;
    const bool call = flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    // A put names its value DISPID_PROPERTYPUT; nothing else takes named arguments.
    if (params->cNamedArgs > (put ? 1u : 0u) ||
        (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
        return DISP_E_NONAMEDARGS;
    VARIANT ignored;
    VariantInit(&ignored);
    if (!result) result = &ignored;
    switch (id) {
        case DISPID_Name:
            if (put) {
                if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
                std::string text;
                HRESULT hr =
                    readArgument(params->rgvarg[0], [&](const rt::Variant& v) { text = v.AsString(); });
                if (FAILED(hr)) {
                    if (argErr) *argErr = 0;
                    return hr;
                }
                BSTR name = platform::Utf8ToBstr(text);
                hr = put_Name(name);
                SysFreeString(name);
                return hr;
            }
            if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
            if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
            VariantClear(result);
            result->vt = VT_BSTR;
            return get_Name(&result->bstrVal);
        case DISPID_Subtract: {
            if (!call) return DISP_E_MEMBERNOTFOUND;
            if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
            LONG a = 0, b = 0, difference = 0;
            HRESULT hr = readLong(params, 0, a, argErr);
            if (SUCCEEDED(hr)) hr = readLong(params, 1, b, argErr);
            if (SUCCEEDED(hr)) hr = Subtract(a, b, &difference);
            if (FAILED(hr)) return hr;
            VariantClear(result);
            result->vt = VT_I4;
            result->lVal = difference;
            return S_OK;
        }
        case DISPID_Decorate:
            if (!call) return DISP_E_MEMBERNOTFOUND;
            if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            if (params->rgvarg[0].vt != (VT_BYREF | VT_BSTR)) {
                if (argErr) *argErr = 0;
                return DISP_E_TYPEMISMATCH;
            }
            return Decorate(params->rgvarg[0].pbstrVal);
        case DISPID_Fail:
            if (!call) return DISP_E_MEMBERNOTFOUND;
            Fail();
            if (excep) {
                std::memset(excep, 0, sizeof *excep);
                excep->wCode = 0;
                excep->scode = kFailCode;
                excep->bstrSource = SysAllocString(kSource);
                excep->bstrDescription = SysAllocString(kDescription);
            }
            return DISP_E_EXCEPTION;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
}

class Factory final : public IClassFactory {
  public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object: its references keep the server locked instead.
    ULONG AddRef() override { return static_cast<ULONG>(++gLocks) + 1; }
    ULONG Release() override { return static_cast<ULONG>(--gLocks) + 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new (std::nothrow) TestObject();
        if (!object) return E_OUTOFMEMORY;
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        lock ? ++gLocks : --gLocks;
        return S_OK;
    }
};
Factory gFactory;

platform::ComClass classEntry() {
    platform::ComClass cls;
    cls.clsid = CLSID_TestObject;
    cls.description = "Kesmo test object";
    cls.modulePath = platform::ModulePathOf(reinterpret_cast<const void*>(&classEntry));
    cls.progId = kProgId;
    cls.versionIndependentProgId = kVersionIndependentProgId;
    cls.typeLib = LIBID_TestServer;
    cls.version = "1.0";
    return cls;
}

platform::ComTypeLib typeLibEntry() {
    platform::ComTypeLib lib;
    lib.libid = LIBID_TestServer;
    lib.name = "Kesmo Test Server 1.0";
    lib.path = platform::ModulePathOf(reinterpret_cast<const void*>(&typeLibEntry));
    return lib;
}

platform::ComInterface interfaceEntry() {
    platform::ComInterface itf;
    itf.iid = IID_ITestObject;
    itf.name = "ITestObject";
    itf.typeLib = LIBID_TestServer;
    itf.typeLibVersion = "1.0";
    return itf;
}

}  // namespace

// Not exported: the tests check that a component hides everything but the four entry points.
extern "C" LONG TestServerObjectCount() {
    return gObjects;
}

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_TestObject) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE;
}

HRESULT DllRegisterServer() {
    HRESULT hr = platform::RegisterComTypeLib(typeLibEntry());
    if (SUCCEEDED(hr)) hr = platform::RegisterComInterface(interfaceEntry());
    if (SUCCEEDED(hr)) hr = platform::RegisterComClass(classEntry());
    return hr;
}

HRESULT DllUnregisterServer() {
    HRESULT hr = platform::UnregisterComClass(classEntry());
    if (SUCCEEDED(hr)) hr = platform::UnregisterComInterface(interfaceEntry());
    if (SUCCEEDED(hr)) hr = platform::UnregisterComTypeLib(typeLibEntry());
    return hr;
}

}  // extern "C"
