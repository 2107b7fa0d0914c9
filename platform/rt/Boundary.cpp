// Values and errors across the component boundary.
#include "rt/Boundary.h"

#include <oleauto.h>

#include <cstring>
#include <limits>

#include "core/Bstr.h"

namespace rt {

namespace {

[[noreturn]] void raise(int32_t number) {
    throw Error(number, ErrorText(number));
}

// 458: "Variable uses an Automation type not supported"
constexpr int32_t errUnsupportedAutomationType = 458;

// Keeps the value as Long when it fits in 32 bits and widens it to Double otherwise: 70000 stays
// Long, 3000000000 becomes 3e9.
Variant fromWide(int64_t value) {
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int32_t>(value));
    return Variant(static_cast<double>(value));
}

template <class T>
T readAt(const void* at) {
    // `at` is either the by-reference pointer or the start of the VARIANT's union, so the same
    // read serves both forms.
    return *static_cast<const T*>(at);
}

std::string defaultText(int32_t number) {
    std::string text = ErrorText(number);
    return text.empty() ? std::string("Automation error") : text;
}

// Converts the text, then frees the BSTR and nulls the caller's pointer, so the structure it came
// from never holds a freed string.
std::string takeBstr(BSTR& text) {
    std::string result = platform::BstrToUtf8(text);
    SysFreeString(text);
    text = nullptr;
    return result;
}

// Installs a new error object as this thread's error info; when the object cannot be created,
// nothing is set.
void setThreadErrorInfo(const std::string& source, const std::string& description) {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)) || !create) return;
    std::u16string src = platform::Utf8ToUtf16(source), desc = platform::Utf8ToUtf16(description);
    create->SetSource(src.data());
    create->SetDescription(desc.data());
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
        // The thread's error info holds its own reference, so this one is released right after.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

void dropThreadErrorInfo() {
    IErrorInfo* stale = nullptr;
    // GetErrorInfo hands over the thread's error info and clears it, so releasing it here discards
    // it.
    if (GetErrorInfo(0, &stale) == S_OK && stale) stale->Release();
}

}  // namespace

void ToVARIANT(const Variant& value, VARIANT* out) {
    // VariantInit leaves VT_EMPTY, which is why the Empty case writes nothing and a raise further
    // down leaves `out` empty.
    VariantInit(out);
    switch (value.Kind()) {
        case vbEmpty:
            break;
        case vbNull:
            out->vt = VT_NULL;
            break;
        case vbInteger:
            out->vt = VT_I2, out->iVal = value.AsInteger();
            break;
        case vbLong:
            out->vt = VT_I4, out->lVal = value.AsLong();
            break;
        case vbSingle:
            out->vt = VT_R4, out->fltVal = value.AsSingle();
            break;
        case vbDouble:
            out->vt = VT_R8, out->dblVal = value.AsDouble();
            break;
        case vbDate:
            out->vt = VT_DATE, out->date = value.AsDate();
            break;
        case vbBoolean:
            out->vt = VT_BOOL, out->boolVal = value.AsBoolean() ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case vbByte:
            out->vt = VT_UI1, out->bVal = value.AsByte();
            break;
        case vbError:
            out->vt = VT_ERROR, out->scode = value.AsErrorCode();
            break;
        case vbString: {
            BSTR text = platform::Utf8ToBstr(value.AsString());
            if (!text) raise(errOutOfMemory);
            out->vt = VT_BSTR, out->bstrVal = text;
            break;
        }
        case vbObject: {
            IDispatch* object = value.AsObject();
            // The receiver owns the VARIANT, so the object gets a reference of its own; a null
            // object crosses as VT_DISPATCH with a null pointer.
            if (object) object->AddRef();
            out->vt = VT_DISPATCH, out->pdispVal = object;
            break;
        }
        case vbDataObject: {
            IUnknown* object = value.AsUnknown();
            if (object) object->AddRef();
            out->vt = VT_UNKNOWN, out->punkVal = object;
            break;
        }
        default:
            raise(errTypeMismatch);  // arrays, records, currency, decimal
    }
}

Variant FromVARIANT(const VARIANT& value) {
    const VARTYPE base = value.vt & VT_TYPEMASK;
    const bool byRef = (value.vt & VT_BYREF) != 0;
    // Arrays are rejected before any other check, whether they are by value or by reference.
    if (value.vt & VT_ARRAY) raise(errTypeMismatch);
    if (byRef && !value.byref) raise(errTypeMismatch);
    if (base == VT_VARIANT) {
        // A nested VARIANT is taken only by reference and only when it is direct itself, so the
        // recursion goes at most one level deep.
        if (!byRef || (value.pvarVal->vt & VT_BYREF)) raise(errUnsupportedAutomationType);
        return FromVARIANT(*value.pvarVal);
    }
    // A by-reference value sits where its pointer points; a direct one at the start of the union.
    const void* at = byRef ? value.byref : static_cast<const void*>(&value.llVal);
    switch (base) {
        case VT_EMPTY:
            return Variant();
        case VT_NULL:
            return Variant::Null();
        case VT_I2:
            return Variant(readAt<int16_t>(at));
        case VT_I4:
        case VT_INT:
        case VT_HRESULT:
            return Variant(readAt<int32_t>(at));
        case VT_R4:
            return Variant(readAt<float>(at));
        case VT_R8:
            return Variant(readAt<double>(at));
        case VT_CY:
            // Currency is a 64-bit count of ten-thousandths: 12345 reads as 1.2345.
            return Variant(static_cast<double>(readAt<int64_t>(at)) / 10000.0);
        case VT_DATE:
            return Variant::Date(readAt<double>(at));
        case VT_BSTR:
            // The BSTR is only read here; it stays owned by the VARIANT.
            return Variant(platform::BstrToUtf8(readAt<BSTR>(at)));
        case VT_DISPATCH:
            return Variant(readAt<IDispatch*>(at));
        case VT_UNKNOWN:
            return Variant::Unknown(readAt<IUnknown*>(at));
        case VT_ERROR:
            return Variant::ErrorValue(readAt<int32_t>(at));
        case VT_BOOL:
            // Any non-zero VT_BOOL counts as True, not only VARIANT_TRUE.
            return Variant(readAt<int16_t>(at) != 0);
        case VT_I1:
            return Variant(static_cast<int16_t>(readAt<int8_t>(at)));
        case VT_UI1:
            return Variant(readAt<uint8_t>(at));
        case VT_UI2:
            // 65535 does not fit in Integer, so an unsigned 16-bit value becomes a Long.
            return Variant(static_cast<int32_t>(readAt<uint16_t>(at)));
        case VT_UI4:
        case VT_UINT:
            return fromWide(readAt<uint32_t>(at));
        case VT_I8:
            return fromWide(readAt<int64_t>(at));
        case VT_UI8: {
            // Read as unsigned so that values of 2^63 and above stay positive; anything above
            // 2147483647 becomes a Double.
            uint64_t v = readAt<uint64_t>(at);
            return v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                       ? Variant(static_cast<double>(v))
                       : Variant(static_cast<int32_t>(v));
        }
        default:
            raise(errUnsupportedAutomationType);
    }
}

void StoreByRef(const Variant& value, VARIANT& target) {
    // A by-value argument, or a by-reference one with a null pointer, is left as it is.
    if (!(target.vt & VT_BYREF) || !target.byref) return;
    switch (target.vt & VT_TYPEMASK) {
        case VT_VARIANT: {
            VARIANT fresh;
            // The new value is converted before the old one is cleared, so a conversion error
            // leaves the target's old value in place.
            ToVARIANT(value, &fresh);
            VariantClear(target.pvarVal);
            *target.pvarVal = fresh;
            break;
        }
        case VT_I2:
            *target.piVal = value.AsInteger();
            break;
        case VT_I4:
            *target.plVal = value.AsLong();
            break;
        case VT_R4:
            *target.pfltVal = value.AsSingle();
            break;
        case VT_R8:
            *target.pdblVal = value.AsDouble();
            break;
        case VT_DATE:
            *target.pdate = value.AsDate();
            break;
        case VT_BOOL:
            *target.pboolVal = value.AsBoolean() ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_UI1:
            *target.pbVal = value.AsByte();
            break;
        case VT_ERROR:
            *target.pscode = value.AsErrorCode();
            break;
        case VT_BSTR: {
            // The new string is made before the old one is freed, so on out-of-memory the target
            // keeps its old text.
            BSTR text = platform::Utf8ToBstr(value.AsString());
            if (!text) raise(errOutOfMemory);
            SysFreeString(*target.pbstrVal);
            *target.pbstrVal = text;
            break;
        }
        case VT_DISPATCH: {
            IDispatch* object = value.AsObject();
            // AddRef comes before Release, so storing the same object that is already there cannot
            // destroy it.
            if (object) object->AddRef();
            if (*target.ppdispVal) (*target.ppdispVal)->Release();
            *target.ppdispVal = object;
            break;
        }
        default:
            raise(errTypeMismatch);
    }
}

// 13 becomes 0x800A000D; negative numbers are already failure HRESULTs and pass through unchanged.
HRESULT ErrorToHRESULT(int32_t number) {
    if (number >= 1 && number <= 65535)
        return static_cast<HRESULT>(0x800A0000u | static_cast<uint32_t>(number));
    if (number < 0) return number;
    return E_FAIL;
}

int32_t ErrorNumberOf(HRESULT hr) {
    if (SUCCEEDED(hr)) return 0;
    // The reverse of ErrorToHRESULT: 0x800A000D gives 13.
    if ((static_cast<uint32_t>(hr) & 0xFFFF0000u) == 0x800A0000u) return hr & 0xFFFF;
    switch (hr) {
        case DISP_E_UNKNOWNNAME:
        case DISP_E_MEMBERNOTFOUND:
            return errMethodNotSupported;
        case DISP_E_TYPEMISMATCH:
            return errTypeMismatch;
        case DISP_E_BADPARAMCOUNT:
            return errWrongArgumentCount;
        case E_NOINTERFACE:
            return errNoAutomationInterface;
        case REGDB_E_CLASSNOTREG:
        case CO_E_CLASSSTRING:
        case CO_E_DLLNOTFOUND:
        case CO_E_ERRORINDLL:
            return errCannotCreateObject;
        case DISP_E_PARAMNOTOPTIONAL:
            return 449;  // argument not optional
        case DISP_E_PARAMNOTFOUND:
            return 448;  // named argument not found
        case DISP_E_NONAMEDARGS:
            return 446;  // object doesn't support named arguments
        case DISP_E_OVERFLOW:
            return errOverflow;
        case DISP_E_BADINDEX:
            return errSubscriptOutOfRange;
        case E_OUTOFMEMORY:
            return errOutOfMemory;
        case E_INVALIDARG:
            return errInvalidProcedureCall;
        default:
            // Unmapped failures come back as the HRESULT itself, a negative number that
            // ErrorToHRESULT returns unchanged.
            return hr;
    }
}

HRESULT ReportError(const Error& error, EXCEPINFO* excepInfo) {
    const std::string description =
        error.Description().empty() ? defaultText(error.Number()) : error.Description();
    if (excepInfo) {
        // Cleared first so the fields not set here read as zero; the two BSTRs go to the caller of
        // Invoke.
        std::memset(excepInfo, 0, sizeof(*excepInfo));
        excepInfo->scode = ErrorToHRESULT(error.Number());
        excepInfo->bstrSource = platform::Utf8ToBstr(error.Source());
        excepInfo->bstrDescription = platform::Utf8ToBstr(description);
    }
    setThreadErrorInfo(error.Source(), description);
    return DISP_E_EXCEPTION;
}

HRESULT ReportErrorInfo(const Error& error) {
    setThreadErrorInfo(error.Source(),
                       error.Description().empty() ? defaultText(error.Number()) : error.Description());
    return ErrorToHRESULT(error.Number());
}

Error ErrorFromExcepInfo(EXCEPINFO& info) {
    // The deferred fill-in supplies the fields read below; it is cleared so it cannot run a second
    // time.
    if (info.pfnDeferredFillIn) {
        info.pfnDeferredFillIn(&info);
        info.pfnDeferredFillIn = nullptr;
    }
    // The server's error info says the same; leaving it would mislead the next failure's reader.
    dropThreadErrorInfo();
    // wCode is preferred; without it scode is mapped, and when scode is also zero DISP_E_EXCEPTION
    // is mapped instead, which comes back as that HRESULT.
    int32_t number = info.wCode != 0 ? info.wCode : ErrorNumberOf(info.scode ? info.scode : DISP_E_EXCEPTION);
    std::string description = takeBstr(info.bstrDescription);
    std::string source = takeBstr(info.bstrSource);
    // The help file is not kept, but it is freed so that `info` owns no strings afterwards.
    SysFreeString(info.bstrHelpFile);
    info.bstrHelpFile = nullptr;
    if (description.empty()) description = defaultText(number);
    return Error(number, std::move(description), std::move(source));
}

Error ErrorFromHRESULT(HRESULT hr) {
    int32_t number = ErrorNumberOf(hr);
    std::string description, source;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR text = nullptr;
        if (SUCCEEDED(info->GetDescription(&text))) description = takeBstr(text);
        // Reset so that a failed GetSource leaves `text` null and cannot hand a freed string to
        // takeBstr.
        text = nullptr;
        if (SUCCEEDED(info->GetSource(&text))) source = takeBstr(text);
        info->Release();
    }
    if (description.empty()) description = defaultText(number);
    return Error(number, std::move(description), std::move(source));
}

Variant InvokeMember(IDispatch* object, DISPID member, WORD flags, DISPPARAMS& params, bool wantResult) {
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep;
    std::memset(&excep, 0, sizeof(excep));
    UINT argErr = 0;
    // Error info left from an earlier failure must not be read as this call's.
    SetErrorInfo(0, nullptr);
    HRESULT hr =
        object->Invoke(member, IID_NULL, 0, flags, &params, wantResult ? &result : nullptr, &excep, &argErr);
    // The guard clears `result` on every exit, the throws included, after FromVARIANT has built
    // the returned Variant.
    struct ResultGuard {
        VARIANT& v;
        ~ResultGuard() { VariantClear(&v); }
    } resultGuard{result};
    // A DISP_E_EXCEPTION carries its details in EXCEPINFO; any other failure takes them from this
    // thread's error info.
    if (hr == DISP_E_EXCEPTION) throw ErrorFromExcepInfo(excep);
    if (FAILED(hr)) throw ErrorFromHRESULT(hr);
    return FromVARIANT(result);
}

Variant Variant::DefaultValue() const {
    // Only an object has a default value to fetch; every other kind is its own value, and a null
    // object raises an error.
    if (pKind != vbObject) return *this;
    if (!pValue.object) Raise(errObjectVariableNotSet);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return InvokeMember(pValue.object, DISPID_VALUE, DISPATCH_PROPERTYGET, none);
}

}  // namespace rt
