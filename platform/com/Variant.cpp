// VARIANT life cycle and conversion between the scalar types.
#include <oleauto.h>

#include "com/Bstr.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace {

// Dates are days since 1899-12-30; the platform accepts years 100 to 9999.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958466.0;
constexpr int64_t kDayZero = 693899;  // days from 0000-03-01 to 1899-12-30 in the civil calendar below

// Civil calendar from day numbers (proleptic Gregorian, day 0 = 0000-03-01).
void civilFromDays(int64_t z, int& y, int& m, int& d) {
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

bool validDay(int y, int m, int d) {
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    int yy, mm, dd;
    civilFromDays(daysFromCivil(y, m, d), yy, mm, dd);
    return yy == y && mm == m && dd == d;
}

// The US English form: "M/D/YYYY", "h:mm:ss AM", or both; day 0 shows the time alone.
std::string formatDate(DATE value) {
    double whole = std::trunc(value);
    int64_t day = static_cast<int64_t>(whole);
    int64_t seconds = std::llround(std::fabs(value - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds = 0;
        day += value < 0 ? -1 : 1;
    }
    char text[64];
    std::string out;
    if (day != 0) {
        int y, m, d;
        civilFromDays(day + kDayZero, y, m, d);
        std::snprintf(text, sizeof text, "%d/%d/%d", m, d, y);
        out = text;
    }
    if (seconds != 0 || day == 0) {
        int h = static_cast<int>(seconds / 3600);
        int h12 = h % 12 == 0 ? 12 : h % 12;
        std::snprintf(text, sizeof text, "%d:%02d:%02d %s", h12, static_cast<int>(seconds / 60 % 60),
                      static_cast<int>(seconds % 60), h < 12 ? "AM" : "PM");
        if (!out.empty()) out += ' ';
        out += text;
    }
    return out;
}

bool readNumber(const char*& p, int& value, int maxDigits) {
    int digits = 0;
    value = 0;
    while (*p >= '0' && *p <= '9' && digits < maxDigits) {
        value = value * 10 + (*p++ - '0');
        ++digits;
    }
    return digits > 0;
}

void skipBlanks(const char*& p) {
    while (*p == ' ' || *p == '\t') ++p;
}

// "h:mm[:ss] [AM|PM]" at p; seconds of the day.
bool parseTime(const char*& p, int& seconds) {
    int h, mi, s = 0;
    if (!readNumber(p, h, 2) || *p++ != ':' || !readNumber(p, mi, 2)) return false;
    if (*p == ':' && !(++p, readNumber(p, s, 2))) return false;
    skipBlanks(p);
    if ((p[0] == 'A' || p[0] == 'a' || p[0] == 'P' || p[0] == 'p') && (p[1] == 'M' || p[1] == 'm')) {
        if (h < 1 || h > 12) return false;
        h = (h % 12) + ((p[0] == 'P' || p[0] == 'p') ? 12 : 0);
        p += 2;
    }
    if (h > 23 || mi > 59 || s > 59) return false;
    seconds = h * 3600 + mi * 60 + s;
    return true;
}

// "M/D/YYYY", "YYYY-MM-DD", either with a time after it, or a time alone.
std::optional<DATE> parseDate(const std::string& text) {
    const char* p = text.c_str();
    skipBlanks(p);
    int64_t day = 0;
    int seconds = 0;
    const char* start = p;
    int a, b, c;
    bool haveDay = false;
    if (readNumber(p, a, 4) && (*p == '/' || *p == '-')) {
        char sep = *p++;
        if (!readNumber(p, b, 2) || *p++ != sep || !readNumber(p, c, 4)) return std::nullopt;
        int y = sep == '-' ? a : c, m = sep == '-' ? b : a, d = sep == '-' ? c : b;
        if (!validDay(y, m, d)) return std::nullopt;
        day = daysFromCivil(y, m, d) - kDayZero;
        haveDay = true;
        skipBlanks(p);
    } else {
        p = start;
    }
    if (*p) {
        if (!parseTime(p, seconds)) return std::nullopt;
        skipBlanks(p);
        if (*p) return std::nullopt;
    } else if (!haveDay) {
        return std::nullopt;
    }
    double fraction = seconds / 86400.0;
    return static_cast<DATE>(day < 0 ? day - fraction : day + fraction);
}

// Decimal numbers as the platform reads them: blanks around, a sign, digits with one point, an exponent;
// "&H" and "&O" prefixes for hex and octal integers.
std::optional<double> parseNumber(const std::string& text) {
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    std::string t = text.substr(b, e - b + 1);
    if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h' || t[1] == 'O' || t[1] == 'o')) {
        int base = (t[1] == 'H' || t[1] == 'h') ? 16 : 8;
        char* end = nullptr;
        unsigned long long v = std::strtoull(t.c_str() + 2, &end, base);
        if (*end || t[2] == '-' || t[2] == '+' || t.size() > 2 + (base == 16 ? 8 : 11)) return std::nullopt;
        // Eight hex digits are a signed 32-bit pattern, as the platform reads &HFFFFFFFF as -1.
        return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    }
    size_t i = 0;
    if (t[i] == '+' || t[i] == '-') ++i;
    size_t digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
        t[i] = 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    return std::strtod(t.c_str(), nullptr);
}

std::string formatReal(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*G", digits, value);
    return text;
}

// A scalar source value reduced to what the targets need.
struct Scalar {
    enum Kind { Integer, Real, Text, Boolean } kind = Integer;
    int64_t integer = 0;
    double real = 0;
    std::string text;
    VARTYPE from = VT_EMPTY;

    std::optional<double> number() const {
        switch (kind) {
            case Integer:
            case Boolean:
                return static_cast<double>(integer);
            case Real:
                return real;
            case Text:
                return parseNumber(text);
        }
        return std::nullopt;
    }
};

HRESULT toScalar(const VARIANT& v, Scalar& out) {
    out.from = v.vt;
    switch (v.vt) {
        case VT_EMPTY:
            out.integer = 0;
            return S_OK;
        case VT_I1:
            out.integer = v.cVal;
            return S_OK;
        case VT_UI1:
            out.integer = v.bVal;
            return S_OK;
        case VT_I2:
            out.integer = v.iVal;
            return S_OK;
        case VT_UI2:
            out.integer = v.uiVal;
            return S_OK;
        case VT_I4:
            out.integer = v.lVal;
            return S_OK;
        case VT_UI4:
            out.integer = v.ulVal;
            return S_OK;
        case VT_INT:
            out.integer = v.intVal;
            return S_OK;
        case VT_UINT:
            out.integer = v.uintVal;
            return S_OK;
        case VT_I8:
            out.integer = v.llVal;
            return S_OK;
        case VT_UI8:
            if (v.ullVal > static_cast<ULONGLONG>(std::numeric_limits<int64_t>::max())) {
                out.kind = Scalar::Real;
                out.real = static_cast<double>(v.ullVal);
            } else {
                out.integer = static_cast<int64_t>(v.ullVal);
            }
            return S_OK;
        case VT_BOOL:
            out.kind = Scalar::Boolean;
            out.integer = v.boolVal ? -1 : 0;
            return S_OK;
        case VT_R4:
            out.kind = Scalar::Real, out.real = v.fltVal;
            return S_OK;
        case VT_R8:
        case VT_DATE:
            out.kind = Scalar::Real, out.real = v.dblVal;
            return S_OK;
        case VT_CY:
            out.kind = Scalar::Real, out.real = static_cast<double>(v.cyVal.int64) / 10000.0;
            return S_OK;
        case VT_BSTR:
            out.kind = Scalar::Text, out.text = platform::BstrToUtf8(v.bstrVal);
            return S_OK;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT toInteger(const Scalar& s, int64_t min, int64_t max, int64_t& out) {
    if (s.kind == Scalar::Integer || s.kind == Scalar::Boolean) {
        if (s.integer < min || s.integer > max) return DISP_E_OVERFLOW;
        out = s.integer;
        return S_OK;
    }
    std::optional<double> n = s.number();
    if (!n) return DISP_E_TYPEMISMATCH;
    // Halves go to the even neighbour, as the platform rounds.
    double r = std::nearbyint(*n);
    if (!(r >= static_cast<double>(min) && r <= static_cast<double>(max))) return DISP_E_OVERFLOW;
    out = static_cast<int64_t>(r);
    return S_OK;
}

HRESULT toText(const Scalar& s, USHORT flags, std::string& out) {
    switch (s.kind) {
        case Scalar::Text:
            out = s.text;
            return S_OK;
        case Scalar::Boolean:
            out = (flags & VARIANT_ALPHABOOL) ? (s.integer ? "True" : "False") : (s.integer ? "-1" : "0");
            return S_OK;
        case Scalar::Integer:
            out = s.from == VT_EMPTY ? "" : std::to_string(s.integer);
            return S_OK;
        case Scalar::Real:
            if (s.from == VT_DATE) {
                if (!(s.real >= kMinDate && s.real < kMaxDate)) return DISP_E_OVERFLOW;
                out = formatDate(s.real);
            } else {
                out = formatReal(s.real, s.from == VT_R4 ? 7 : 15);
            }
            return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

bool equalsNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trimmed(const std::string& text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

// Converts a scalar into `out` (already VT_EMPTY) of type vt.
HRESULT convertScalar(const Scalar& s, USHORT flags, VARTYPE vt, VARIANT& out) {
    int64_t i = 0;
    HRESULT hr = S_OK;
    auto integer = [&](int64_t min, int64_t max) { return hr = toInteger(s, min, max, i), SUCCEEDED(hr); };
    switch (vt) {
        case VT_I1:
            if (integer(INT8_MIN, INT8_MAX)) out.cVal = static_cast<CHAR>(i);
            break;
        case VT_UI1:
            if (integer(0, UINT8_MAX)) out.bVal = static_cast<BYTE>(i);
            break;
        case VT_I2:
            if (integer(INT16_MIN, INT16_MAX)) out.iVal = static_cast<SHORT>(i);
            break;
        case VT_UI2:
            if (integer(0, UINT16_MAX)) out.uiVal = static_cast<USHORT>(i);
            break;
        case VT_I4:
        case VT_INT:
            if (integer(INT32_MIN, INT32_MAX)) out.lVal = static_cast<LONG>(i);
            break;
        case VT_UI4:
        case VT_UINT:
            if (integer(0, UINT32_MAX)) out.ulVal = static_cast<ULONG>(i);
            break;
        case VT_I8:
            if (integer(INT64_MIN, INT64_MAX)) out.llVal = i;
            break;
        case VT_R4:
        case VT_R8:
        case VT_DATE: {
            std::optional<double> n;
            if (vt == VT_DATE && s.kind == Scalar::Text) {
                n = parseDate(s.text);
                if (!n) n = parseNumber(s.text);
            } else {
                n = s.number();
            }
            if (!n) return DISP_E_TYPEMISMATCH;
            if (vt == VT_R4) {
                if (std::isfinite(*n) && std::fabs(*n) > std::numeric_limits<float>::max())
                    return DISP_E_OVERFLOW;
                out.fltVal = static_cast<float>(*n);
            } else if (vt == VT_DATE) {
                if (!(*n >= kMinDate && *n < kMaxDate)) return DISP_E_OVERFLOW;
                out.date = *n;
            } else {
                out.dblVal = *n;
            }
            break;
        }
        case VT_CY: {
            std::optional<double> n = s.number();
            if (!n) return DISP_E_TYPEMISMATCH;
            double scaled = std::nearbyint(*n * 10000.0);
            if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18)) return DISP_E_OVERFLOW;
            out.cyVal.int64 = static_cast<LONGLONG>(scaled);
            break;
        }
        case VT_BOOL:
            if (s.kind == Scalar::Text) {
                std::string t = trimmed(s.text);
                if (equalsNoCase(t, "True") || equalsNoCase(t, "#TRUE#")) {
                    out.boolVal = VARIANT_TRUE;
                    break;
                }
                if (equalsNoCase(t, "False") || equalsNoCase(t, "#FALSE#")) {
                    out.boolVal = VARIANT_FALSE;
                    break;
                }
            }
            if (std::optional<double> n = s.number())
                out.boolVal = *n != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            else
                return DISP_E_TYPEMISMATCH;
            break;
        case VT_BSTR: {
            std::string text;
            hr = toText(s, flags, text);
            if (FAILED(hr)) return hr;
            out.bstrVal = platform::Utf8ToBstr(text);
            if (!out.bstrVal) return E_OUTOFMEMORY;
            break;
        }
        default:
            return DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr)) return hr;
    out.vt = vt;
    return S_OK;
}

bool isSupportedTarget(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_I8:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BSTR:
        case VT_BOOL:
        case VT_UNKNOWN:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_VARIANT:
            return true;
        default:
            return false;
    }
}

// The value an object stands for: its default member read as a property.
HRESULT defaultValue(IDispatch* object, VARIANT& out) {
    if (!object) return DISP_E_TYPEMISMATCH;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    HRESULT hr =
        object->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr);
    if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) return DISP_E_TYPEMISMATCH;
    return hr;
}

HRESULT changeType(VARIANT& result, const VARIANT& src, USHORT flags, VARTYPE vt, int depth) {
    if (src.vt == vt) return VariantCopy(&result, &src);
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_NULL) return src.vt == VT_EMPTY ? (result.vt = VT_NULL, S_OK) : DISP_E_TYPEMISMATCH;
    if (src.vt == VT_UNKNOWN || src.vt == VT_DISPATCH) {
        if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (!src.punkVal)
                return vt == VT_UNKNOWN ? (result.vt = vt, result.punkVal = nullptr, S_OK) : E_NOINTERFACE;
            void* p = nullptr;
            HRESULT hr = src.punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &p);
            if (FAILED(hr)) return hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
            result.vt = vt;
            result.punkVal = static_cast<IUnknown*>(p);
            return S_OK;
        }
        if (src.vt != VT_DISPATCH || (flags & VARIANT_NOVALUEPROP) || depth > 8) return DISP_E_TYPEMISMATCH;
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = defaultValue(src.pdispVal, value);
        if (SUCCEEDED(hr)) hr = changeType(result, value, flags, vt, depth + 1);
        VariantClear(&value);
        return hr;
    }
    if (vt == VT_VARIANT) return VariantCopy(&result, &src);
    if (src.vt == VT_NULL || vt == VT_UNKNOWN || vt == VT_DISPATCH || vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    Scalar s;
    HRESULT hr = toScalar(src, s);
    if (FAILED(hr)) return hr;
    return convertScalar(s, flags, vt, result);
}

}  // namespace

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

// Keeps VariantChangeType for the scalar types: DISP_E_TYPEMISMATCH when the value cannot be read as the
// type, DISP_E_OVERFLOW when it does not fit; integers round halves to even; objects give their default
// member unless VARIANT_NOVALUEPROP; the destination may be the source.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    if (!isSupportedTarget(vt)) return DISP_E_BADVARTYPE;
    VARIANT source;
    VariantInit(&source);
    HRESULT hr = VariantCopyInd(&source, pvarSrc);
    if (FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    hr = changeType(result, source, wFlags, vt, 0);
    VariantClear(&source);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    VariantClear(pvargDest);
    *pvargDest = result;
    return S_OK;
}

}  // extern "C"
