// Variant and Array: storage, kinds, type names and the language's conversions between kinds.
#include "rt/Variant.h"

#include <oleauto.h>
#include <winerror.h>

#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "core/Bstr.h"
#include "rt/Convert.h"
#include "rt/DateTime.h"
#include "rt/Error.h"
#include "rt/Int.h"
#include "rt/Text.h"

namespace rt {

namespace {

constexpr double kMaxDate = 2958465.99999999;  // 31 December 9999, 23:59:59
constexpr double kMinDate = -657434.0;         // 1 January 100

void FreeBstr(BSTR text) {
    if (text) SysFreeString(text);
}

std::string BstrText(BSTR text) {
    return platform::BstrToUtf8(text);
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

const char* KindName(VbVarType kind) {
    switch (kind) {
        case vbEmpty:
            return "Empty";
        case vbNull:
            return "Null";
        case vbInteger:
            return "Integer";
        case vbLong:
            return "Long";
        case vbSingle:
            return "Single";
        case vbDouble:
            return "Double";
        case vbCurrency:
            return "Currency";
        case vbDate:
            return "Date";
        case vbString:
            return "String";
        case vbObject:
            return "Object";
        case vbError:
            return "Error";
        case vbBoolean:
            return "Boolean";
        case vbVariant:
            return "Variant";
        case vbDataObject:
            return "Unknown";
        case vbDecimal:
            return "Decimal";
        case vbByte:
            return "Byte";
        default:
            return "Variant";
    }
}

}  // namespace

// --- construction -------------------------------------------------------------------------------------

Variant::Variant() noexcept = default;
Variant::Variant(int16_t v) noexcept : pKind(vbInteger) {
    pValue.integer = v;
}
Variant::Variant(int32_t v) noexcept : pKind(vbLong) {
    pValue.longValue = v;
}
Variant::Variant(uint8_t v) noexcept : pKind(vbByte) {
    pValue.byte = v;
}
Variant::Variant(float v) noexcept : pKind(vbSingle) {
    pValue.single = v;
}
Variant::Variant(double v) noexcept : pKind(vbDouble) {
    pValue.dbl = v;
}
Variant::Variant(bool v) noexcept : pKind(vbBoolean) {
    pValue.boolean = v;
}
Variant::Variant(const char* text) : pKind(vbString), pText(text ? text : "") {}
Variant::Variant(std::string text) noexcept : pKind(vbString), pText(std::move(text)) {}
Variant::Variant(std::string_view text) : pKind(vbString), pText(text) {}
Variant::Variant(IDispatch* object) : pKind(vbObject) {
    pValue.object = object;
    if (object) object->AddRef();
}
Variant::Variant(std::nullptr_t) noexcept : pKind(vbObject) {
    pValue.object = nullptr;
}
Variant::Variant(Array array) : pKind(vbArray), pArray(std::make_unique<Array>(std::move(array))) {}

Variant Variant::Null() {
    Variant v;
    v.pKind = vbNull;
    return v;
}

Variant Variant::Date(double oleDate) {
    Variant v(oleDate);
    v.pKind = vbDate;
    return v;
}

Variant Variant::ErrorValue(int32_t scode) {
    Variant v;
    v.pKind = vbError;
    v.pValue.scode = scode;
    return v;
}

Variant Variant::Missing() {
    return ErrorValue(DISP_E_PARAMNOTFOUND);
}

Variant Variant::Unknown(IUnknown* object) {
    Variant v;
    v.pKind = vbDataObject;
    v.pValue.unknown = object;
    if (object) object->AddRef();
    return v;
}

Variant Variant::Record(std::string typeName) {
    Variant v;
    v.pKind = vbUserDefinedType;
    v.pText = std::move(typeName);
    return v;
}

Variant::Variant(const Variant& other) : pKind(other.pKind), pValue(other.pValue), pText(other.pText) {
    if (other.pArray) pArray = std::make_unique<Array>(*other.pArray);
    if (pKind == vbObject && pValue.object) pValue.object->AddRef();
    if (pKind == vbDataObject && pValue.unknown) pValue.unknown->AddRef();
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        Variant copy(other);
        swap(copy);
    }
    return *this;
}

bool Variant::operator==(const Variant& other) const {
    if (pKind != other.pKind) return false;
    switch (pKind) {
        case vbEmpty:
        case vbNull:
            return true;
        case vbInteger:
            return pValue.integer == other.pValue.integer;
        case vbLong:
            return pValue.longValue == other.pValue.longValue;
        case vbByte:
            return pValue.byte == other.pValue.byte;
        case vbSingle:
            return pValue.single == other.pValue.single;
        case vbDouble:
        case vbDate:
            return pValue.dbl == other.pValue.dbl;
        case vbBoolean:
            return pValue.boolean == other.pValue.boolean;
        case vbError:
            return pValue.scode == other.pValue.scode;
        case vbObject:
            return pValue.object == other.pValue.object;
        case vbDataObject:
            return pValue.unknown == other.pValue.unknown;
        case vbString:
        case vbUserDefinedType:
            return pText == other.pText;
        case vbArray:
            return *pArray == *other.pArray;
        default:
            return false;
    }
}

// --- kinds and names ----------------------------------------------------------------------------------

bool Variant::IsMissing() const noexcept {
    return pKind == vbError && pValue.scode == DISP_E_PARAMNOTFOUND;
}

bool Variant::IsNumeric() const {
    switch (pKind) {
        case vbEmpty:
        case vbInteger:
        case vbLong:
        case vbSingle:
        case vbDouble:
        case vbCurrency:
        case vbDecimal:
        case vbBoolean:
        case vbByte:
            return true;
        case vbString: {
            double ignored;
            return ParseNumber(pText, ignored);
        }
        case vbObject:
            if (!pValue.object) return false;
            try {
                Variant value = DefaultValue();
                return !value.IsObject() && value.IsNumeric();
            } catch (const Error&) {
                return false;
            }
        default:
            return false;
    }
}

VbVarType Variant::VarType() const {
    if (pKind == vbArray) return static_cast<VbVarType>(vbArray | pArray->ElementType());
    if (pKind != vbObject || !pValue.object) return pKind;
    try {
        Variant value = DefaultValue();
        return value.IsObject() ? vbObject : value.VarType();
    } catch (const Error&) {
        return vbObject;
    }
}

std::string Variant::TypeName() const {
    switch (pKind) {
        case vbObject: {
            if (!pValue.object) return "Nothing";
            ITypeInfo* info = nullptr;
            std::string name;
            if (SUCCEEDED(pValue.object->GetTypeInfo(0, 0, &info)) && info) {
                BSTR text = nullptr;
                if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &text, nullptr, nullptr, nullptr))) {
                    name = BstrText(text);
                    FreeBstr(text);
                }
                info->Release();
            }
            return name.empty() ? "Object" : name;
        }
        case vbUserDefinedType:
            return pText;
        case vbArray:
            return pArray->TypeName();
        default:
            return KindName(pKind);
    }
}

// --- conversions --------------------------------------------------------------------------------------

double Variant::AsDouble() const {
    switch (pKind) {
        case vbEmpty:
            return 0.0;
        case vbNull:
            Raise(94);
        case vbInteger:
            return pValue.integer;
        case vbLong:
            return pValue.longValue;
        case vbByte:
            return pValue.byte;
        case vbSingle:
            return pValue.single;
        case vbDouble:
        case vbDate:
            return pValue.dbl;
        case vbBoolean:
            return pValue.boolean ? -1.0 : 0.0;
        case vbString: {
            double value;
            if (!ParseNumber(pText, value)) Raise(errTypeMismatch);
            return value;
        }
        case vbObject: {
            Variant value = DefaultValue();
            if (value.IsObject()) Raise(errTypeMismatch);
            return value.AsDouble();
        }
        default:
            Raise(errTypeMismatch);
    }
}

int16_t Variant::AsInteger() const {
    switch (pKind) {
        case vbInteger:
            return pValue.integer;
        case vbLong:
            return ToInt16(int64_t{pValue.longValue});
        case vbByte:
            return pValue.byte;
        case vbBoolean:
            return pValue.boolean ? -1 : 0;
        default:
            return ToInt16(AsDouble());
    }
}

int32_t Variant::AsLong() const {
    switch (pKind) {
        case vbInteger:
            return pValue.integer;
        case vbLong:
            return pValue.longValue;
        case vbByte:
            return pValue.byte;
        case vbBoolean:
            return pValue.boolean ? -1 : 0;
        default:
            return ToInt32(AsDouble());
    }
}

uint8_t Variant::AsByte() const {
    switch (pKind) {
        case vbInteger:
            return ToByte(int64_t{pValue.integer});
        case vbLong:
            return ToByte(int64_t{pValue.longValue});
        case vbByte:
            return pValue.byte;
        case vbBoolean:
            return pValue.boolean ? ToByte(int64_t{-1}) : 0;
        default:
            return ToByte(AsDouble());
    }
}

float Variant::AsSingle() const {
    if (pKind == vbSingle) return pValue.single;
    double value = AsDouble();
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) Raise(errOverflow);
    return static_cast<float>(value);
}

bool Variant::AsBoolean() const {
    switch (pKind) {
        case vbBoolean:
            return pValue.boolean;
        case vbString: {
            std::string_view text = TrimBlanks(pText);
            if (StrComp(text, "True", vbTextCompare) == 0) return true;
            if (StrComp(text, "False", vbTextCompare) == 0) return false;
            double value;
            if (!ParseNumber(pText, value)) Raise(errTypeMismatch);
            return value != 0.0;
        }
        case vbObject: {
            Variant value = DefaultValue();
            if (value.IsObject()) Raise(errTypeMismatch);
            return value.AsBoolean();
        }
        default:
            return AsDouble() != 0.0;
    }
}

std::string Variant::AsString() && {
    if (pKind == vbString) return std::move(pText);
    return std::as_const(*this).AsString();
}

std::string Variant::AsString() const& {
    switch (pKind) {
        case vbEmpty:
            return {};
        case vbNull:
            Raise(94);
        case vbInteger:
            return std::to_string(pValue.integer);
        case vbLong:
            return std::to_string(pValue.longValue);
        case vbByte:
            return std::to_string(pValue.byte);
        case vbSingle:
            return NumberText(pValue.single, 7);
        case vbDouble:
            return NumberText(pValue.dbl, 15);
        case vbDate:
            return DateText(pValue.dbl);
        case vbBoolean:
            return pValue.boolean ? "True" : "False";
        case vbString:
            return pText;
        case vbError: {
            // Error values read as the language's "Error <number>"; a left-out argument is error 448.
            int32_t number = pValue.scode;
            if (number == DISP_E_PARAMNOTFOUND) number = 448;
            if ((static_cast<uint32_t>(number) & 0xFFFF0000u) == 0x800A0000u) number &= 0xFFFF;
            return "Error " + std::to_string(number);
        }
        case vbObject: {
            Variant value = DefaultValue();
            if (value.IsObject()) Raise(errTypeMismatch);
            return value.AsString();
        }
        default:
            Raise(errTypeMismatch);
    }
}

double Variant::AsDate() const {
    switch (pKind) {
        case vbDate:
            return pValue.dbl;
        case vbString: {
            double date;
            if (ParseDate(pText, date)) return date;
            if (!ParseNumber(pText, date)) Raise(errTypeMismatch);
            if (!(date >= kMinDate && date <= kMaxDate)) Raise(errOverflow);
            return date;
        }
        case vbObject: {
            Variant value = DefaultValue();
            if (value.IsObject()) Raise(errTypeMismatch);
            return value.AsDate();
        }
        default: {
            double date = AsDouble();
            if (!(date >= kMinDate && date <= kMaxDate)) Raise(errOverflow);
            return date;
        }
    }
}

IDispatch* Variant::AsObject() const {
    if (pKind != vbObject) Raise(errTypeMismatch);
    return pValue.object;
}

IUnknown* Variant::AsUnknown() const {
    if (pKind == vbObject) return pValue.object;
    if (pKind == vbDataObject) return pValue.unknown;
    Raise(errTypeMismatch);
}

int32_t Variant::AsErrorCode() const {
    if (pKind != vbError) Raise(errTypeMismatch);
    return pValue.scode;
}

const std::string& Variant::RecordTypeName() const {
    if (pKind != vbUserDefinedType) Raise(errTypeMismatch);
    return pText;
}

const Array& Variant::AsArray() const {
    if (pKind != vbArray) Raise(errTypeMismatch);
    return *pArray;
}

// --- Array --------------------------------------------------------------------------------------------

Array::Array(VbVarType elementType, std::string elementClass)
    : pElementType(elementType), pElementClass(std::move(elementClass)) {}

Array::Array(VbVarType elementType, std::initializer_list<Bound> bounds, std::string elementClass)
    : Array(elementType, std::move(elementClass)) {
    ReDim(bounds);
}

Array Array::FromValues(VbVarType elementType, std::vector<Variant> values) {
    Array array(elementType);
    array.pSized = true;
    array.pBounds = {Bound{0, static_cast<int32_t>(values.size()) - 1}};
    array.pItems = std::move(values);
    return array;
}

Array Array::FromBytes(std::string bytes) {
    if (bytes.size() > size_t{1} << 31) Raise(errOutOfMemory);
    Array array(vbByte);
    array.pSized = true;
    array.pBounds = {Bound{0, static_cast<int32_t>(bytes.size()) - 1}};
    array.pBytes = std::move(bytes);
    array.pCompact = true;
    return array;
}

void Array::Expand() const {
    if (!pCompact) return;
    std::vector<Variant> items;
    try {
        items.reserve(pBytes.size());
    } catch (const std::bad_alloc&) {
        Raise(errOutOfMemory);
    }
    for (char c : pBytes) items.emplace_back(static_cast<uint8_t>(c));
    pItems = std::move(items);
    pCompact = false;
    std::string().swap(pBytes);
}

std::string Array::TypeName() const {
    if (!pElementClass.empty()) return pElementClass + "()";
    return std::string(KindName(pElementType)) + "()";
}

int32_t Array::LBound(int32_t dimension) const {
    if (!pSized || dimension < 1 || dimension > Dimensions()) Raise(errSubscriptOutOfRange);
    return pBounds[dimension - 1].lower;
}

int32_t Array::UBound(int32_t dimension) const {
    if (!pSized || dimension < 1 || dimension > Dimensions()) Raise(errSubscriptOutOfRange);
    return pBounds[dimension - 1].upper;
}

namespace {

// Element count of the bounds; 9 for a dimension with upper < lower - 1, 7 beyond what memory can hold.
size_t CountOf(std::span<const Bound> bounds) {
    if (bounds.empty()) Raise(errSubscriptOutOfRange);
    size_t count = 1;
    for (const Bound& b : bounds) {
        int64_t n = int64_t{b.upper} - b.lower + 1;
        if (n < 0) Raise(errSubscriptOutOfRange);
        if (n != 0 && count > (size_t{1} << 31) / static_cast<size_t>(n)) Raise(errOutOfMemory);
        count *= static_cast<size_t>(n);
    }
    return count;
}

}  // namespace

void Array::ReDim(std::span<const Bound> bounds) {
    size_t count = CountOf(bounds);
    std::vector<Variant> items;
    try {
        items.assign(count, InitialValue(pElementType));
    } catch (const std::bad_alloc&) {
        Raise(errOutOfMemory);
    }
    pBounds.assign(bounds.begin(), bounds.end());
    pItems = std::move(items);
    pSized = true;
    pCompact = false;
    std::string().swap(pBytes);
}

void Array::ReDimPreserve(std::span<const Bound> bounds) {
    if (!pSized) {
        ReDim(bounds);
        return;
    }
    if (bounds.size() != pBounds.size()) Raise(errSubscriptOutOfRange);
    for (size_t d = 0; d + 1 < bounds.size(); ++d)
        if (bounds[d].lower != pBounds[d].lower || bounds[d].upper != pBounds[d].upper)
            Raise(errSubscriptOutOfRange);
    if (bounds.back().lower != pBounds.back().lower) Raise(errSubscriptOutOfRange);
    size_t count = CountOf(bounds);
    Expand();
    // The last dimension runs slowest, so its elements are whole slices at the end of the storage.
    try {
        pItems.resize(count, InitialValue(pElementType));
    } catch (const std::bad_alloc&) {
        Raise(errOutOfMemory);
    }
    pBounds.back().upper = bounds.back().upper;
}

void Array::Erase() {
    pSized = false;
    pBounds.clear();
    pItems.clear();
    pCompact = false;
    std::string().swap(pBytes);
}

size_t Array::Offset(std::span<const int32_t> indexes) const {
    if (!pSized || indexes.size() != pBounds.size()) Raise(errSubscriptOutOfRange);
    size_t offset = 0, stride = 1;
    for (size_t d = 0; d < indexes.size(); ++d) {
        const Bound& b = pBounds[d];
        if (indexes[d] < b.lower || indexes[d] > b.upper) Raise(errSubscriptOutOfRange);
        offset += static_cast<size_t>(int64_t{indexes[d]} - b.lower) * stride;
        stride *= static_cast<size_t>(int64_t{b.upper} - b.lower + 1);
    }
    return offset;
}

Variant& Array::At(std::span<const int32_t> indexes) {
    const size_t offset = Offset(indexes);
    Expand();
    return pItems[offset];
}
const Variant& Array::At(std::span<const int32_t> indexes) const {
    const size_t offset = Offset(indexes);
    Expand();
    return pItems[offset];
}

void Array::Set(std::span<const int32_t> indexes, const Variant& value) {
    Variant& slot = At(indexes);
    slot = ConvertTo(pElementType, value);
}

bool Array::operator==(const Array& other) const {
    if (pElementType != other.pElementType || pSized != other.pSized ||
        pBounds.size() != other.pBounds.size())
        return false;
    for (size_t d = 0; d < pBounds.size(); ++d)
        if (pBounds[d].lower != other.pBounds[d].lower || pBounds[d].upper != other.pBounds[d].upper)
            return false;
    if (pCompact && other.pCompact) return pBytes == other.pBytes;
    return Items() == other.Items();
}

Variant Array::InitialValue(VbVarType elementType) {
    switch (elementType) {
        case vbInteger:
            return Variant(int16_t{0});
        case vbLong:
            return Variant(int32_t{0});
        case vbByte:
            return Variant(uint8_t{0});
        case vbSingle:
            return Variant(0.0f);
        case vbDouble:
        case vbCurrency:
        case vbDecimal:
            return Variant(0.0);
        case vbDate:
            return Variant::Date(0.0);
        case vbString:
            return Variant(std::string());
        case vbBoolean:
            return Variant(false);
        case vbObject:
            return Variant(nullptr);
        case vbDataObject:
            return Variant::Unknown(nullptr);
        default:
            return Variant();
    }
}

Variant Array::ConvertTo(VbVarType elementType, const Variant& value) {
    switch (elementType) {
        case vbInteger:
            return Variant(value.AsInteger());
        case vbLong:
            return Variant(value.AsLong());
        case vbByte:
            return Variant(value.AsByte());
        case vbSingle:
            return Variant(value.AsSingle());
        case vbDouble:
        case vbCurrency:
        case vbDecimal:
            return Variant(value.AsDouble());
        case vbDate:
            return Variant::Date(value.AsDate());
        case vbString:
            return Variant(value.AsString());
        case vbBoolean:
            return Variant(value.AsBoolean());
        case vbObject:
            return Variant(value.AsObject());
        default:
            return value;
    }
}

}  // namespace rt
