// VARIANT life cycle: initialising, freeing and copying, by value and through references.
#include <oleauto.h>

#include <cstring>

extern "C" {

// Keeps VariantInit: VT_EMPTY, nothing freed.
void VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    pvarg->llVal = 0;
}

// Keeps VariantClear: frees what the variant owns (BSTR, interface), never what VT_BYREF points to.
HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    if (!(pvarg->vt & VT_BYREF)) {
        if (!(pvarg->vt & VT_ARRAY)) {
            switch (pvarg->vt) {
                case VT_BSTR:
                    SysFreeString(pvarg->bstrVal);
                    break;
                case VT_UNKNOWN:
                case VT_DISPATCH:
                    if (pvarg->punkVal) pvarg->punkVal->Release();
                    break;
                default:
                    break;
            }
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

// Keeps VariantCopy: clears the destination, then a deep copy (BSTR duplicated, interfaces AddRef'ed);
// a VT_BYREF source is copied as the reference it is.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    VARIANT copy = *pvargSrc;
    if (!(copy.vt & VT_BYREF)) {
        // This platform creates no arrays, so none can be copied.
        if (copy.vt & VT_ARRAY) {
            return DISP_E_BADVARTYPE;
        } else if (copy.vt == VT_BSTR) {
            if (pvargSrc->bstrVal) {
                copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                                     SysStringByteLen(pvargSrc->bstrVal));
                if (!copy.bstrVal) return E_OUTOFMEMORY;
            }
        } else if ((copy.vt == VT_UNKNOWN || copy.vt == VT_DISPATCH) && copy.punkVal) {
            copy.punkVal->AddRef();
        }
    }
    HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

// Keeps VariantCopyInd: as VariantCopy, but a VT_BYREF source is copied as the value it points to.
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    VARTYPE vt = pvargSrc->vt & ~VT_BYREF;
    const void* ref = pvargSrc->byref;
    if (!ref) return E_INVALIDARG;
    if (vt == VT_VARIANT) {
        const VARIANT* inner = static_cast<const VARIANT*>(ref);
        // A variant by reference to another reference is not a value.
        if (inner->vt & VT_BYREF) return E_INVALIDARG;
        VARIANT copy;
        VariantInit(&copy);
        HRESULT hr = VariantCopy(&copy, inner);
        if (FAILED(hr)) return hr;
        VariantClear(pvarDest);
        *pvarDest = copy;
        return S_OK;
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = vt;
    size_t size;
    {
        switch (vt) {
            case VT_I1:
            case VT_UI1:
                size = 1;
                break;
            case VT_I2:
            case VT_UI2:
            case VT_BOOL:
                size = 2;
                break;
            case VT_I4:
            case VT_UI4:
            case VT_INT:
            case VT_UINT:
            case VT_R4:
            case VT_ERROR:
                size = 4;
                break;
            case VT_I8:
            case VT_UI8:
            case VT_R8:
            case VT_DATE:
            case VT_CY:
                size = 8;
                break;
            case VT_BSTR:
            case VT_UNKNOWN:
            case VT_DISPATCH:
                size = sizeof(void*);
                break;
            default:
                return DISP_E_BADVARTYPE;
        }
    }
    std::memcpy(&value.llVal, ref, size);
    // `value` borrows what the reference points to; VariantCopy makes the owned copy.
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = VariantCopy(&copy, &value);
    if (FAILED(hr)) return hr;
    VariantClear(pvarDest);  // a reference owns nothing, so this is safe when pvarDest is the source
    *pvarDest = copy;
    return S_OK;
}

}  // extern "C"
