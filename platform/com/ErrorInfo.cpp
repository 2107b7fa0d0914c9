// Error info: the per-thread slot and the platform's error object.
#include <oleauto.h>

#include "core/RefCounted.h"

#include <atomic>
#include <new>

namespace {

class ErrorObject final : public platform::RefCounted<std::atomic<ULONG>, ICreateErrorInfo, IErrorInfo> {
  public:
    ErrorObject() = default;
    ErrorObject(const ErrorObject&) = delete;
    ErrorObject& operator=(const ErrorObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ICreateErrorInfo)
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else if (riid == IID_IErrorInfo)
            *ppv = static_cast<IErrorInfo*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    HRESULT SetGUID(REFGUID rguid) override {
        guid_ = rguid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR text) override { return replace(source_, text); }
    HRESULT SetDescription(LPOLESTR text) override { return replace(description_, text); }
    HRESULT SetHelpFile(LPOLESTR text) override { return replace(helpFile_, text); }
    HRESULT SetHelpContext(DWORD context) override {
        helpContext_ = context;
        return S_OK;
    }

    HRESULT GetGUID(GUID* pGUID) override {
        if (!pGUID) return E_INVALIDARG;
        *pGUID = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return copy(source_, out); }
    HRESULT GetDescription(BSTR* out) override { return copy(description_, out); }
    HRESULT GetHelpFile(BSTR* out) override { return copy(helpFile_, out); }
    HRESULT GetHelpContext(DWORD* out) override {
        if (!out) return E_INVALIDARG;
        *out = helpContext_;
        return S_OK;
    }

  private:
    ~ErrorObject() {
        SysFreeString(source_);
        SysFreeString(description_);
        SysFreeString(helpFile_);
    }

    static HRESULT replace(BSTR& field, LPOLESTR text) {
        BSTR copy = SysAllocString(text);
        if (text && !copy) return E_OUTOFMEMORY;
        SysFreeString(field);
        field = copy;
        return S_OK;
    }
    static HRESULT copy(BSTR field, BSTR* out) {
        if (!out) return E_INVALIDARG;
        *out = field ? SysAllocStringLen(field, SysStringLen(field)) : nullptr;
        return field && !*out ? E_OUTOFMEMORY : S_OK;
    }

    GUID guid_{};
    BSTR source_ = nullptr;
    BSTR description_ = nullptr;
    BSTR helpFile_ = nullptr;
    DWORD helpContext_ = 0;
};

// One slot per thread; what is left in it at thread end is released.
struct ErrorSlot {
    IErrorInfo* info = nullptr;
    ~ErrorSlot() {
        if (info) info->Release();
    }
};
thread_local ErrorSlot tSlot;

}  // namespace

extern "C" {

// Keeps SetErrorInfo: replaces this thread's error object (NULL clears it), adding a reference to the new
// one.
HRESULT SetErrorInfo(ULONG /*dwReserved*/, IErrorInfo* perrinfo) {
    if (perrinfo) perrinfo->AddRef();
    IErrorInfo* old = tSlot.info;
    tSlot.info = perrinfo;
    if (old) old->Release();
    return S_OK;
}

// Keeps GetErrorInfo: hands this thread's error object over and clears the slot; S_FALSE when there is none.
HRESULT GetErrorInfo(ULONG /*dwReserved*/, IErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = tSlot.info;
    tSlot.info = nullptr;
    return *pperrinfo ? S_OK : S_FALSE;
}

// Keeps CreateErrorInfo: a new error object answering ICreateErrorInfo and IErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_INVALIDARG;
    ErrorObject* created = new (std::nothrow) ErrorObject();
    if (!created) return E_OUTOFMEMORY;
    created->AddRef();
    *pperrinfo = created;
    return S_OK;
}

}  // extern "C"
