// The language's one value type (Variant) and its arrays (Array): kinds, conversions, bounds.
#pragma once
#include <oaidl.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rt {

enum VbVarType : int32_t {
    vbEmpty = 0,
    vbNull = 1,
    vbInteger = 2,
    vbLong = 3,
    vbSingle = 4,
    vbDouble = 5,
    vbCurrency = 6,
    vbDate = 7,
    vbString = 8,
    vbObject = 9,
    vbError = 10,
    vbBoolean = 11,
    vbVariant = 12,
    vbDataObject = 13,
    vbDecimal = 14,
    vbByte = 17,
    vbUserDefinedType = 36,
    vbArray = 8192
};

class Array;

class Variant {
  public:
    Variant() noexcept;  // Empty
    Variant(int16_t v) noexcept;
    Variant(int32_t v) noexcept;
    Variant(uint8_t v) noexcept;
    Variant(float v) noexcept;
    Variant(double v) noexcept;
    Variant(bool v) noexcept;
    Variant(const char* text);  // nullptr gives ""
    Variant(char* text) : Variant(static_cast<const char*>(text)) {}
    Variant(std::string text) noexcept;
    Variant(std::string_view text);
    Variant(IDispatch* object);        // object reference, AddRef'd; nullptr = Nothing
    Variant(std::nullptr_t) noexcept;  // Nothing
    Variant(Array array);              // arrays are values: the variant holds its own copy
    // Pointers to classes implementing IDispatch are object references.
    template <class T>
    requires std::is_convertible_v<T*, IDispatch*> Variant(T* object)
        : Variant(static_cast<IDispatch*>(object)) {}
    // Anything else (64-bit integers, unsigned, char, other pointers) must be converted explicitly,
    // so a pointer never turns silently into a Boolean.
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Variant>) Variant(T)
    = delete;

    static Variant Null();
    static Variant Date(double oleDate);
    static Variant ErrorValue(int32_t scode);
    static Variant Missing();                     // VT_ERROR with DISP_E_PARAMNOTFOUND
    static Variant Unknown(IUnknown* object);     // reference without dispatch interface, AddRef'd
    static Variant Record(std::string typeName);  // user-defined type value (only its type name is kept)

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();
    void swap(Variant& other) noexcept;

    // Same kind and same value (objects: same pointer; arrays: same bounds and elements).
    bool operator==(const Variant& other) const;

    // As the language's VarType: vbArray | element type for arrays; an object with a readable default
    // member gives the kind of that value, any other object (and Nothing) vbObject.
    VbVarType VarType() const;
    // The kind held, without asking an object for its default member.
    VbVarType Kind() const noexcept { return pKind; }

    bool IsEmpty() const noexcept { return pKind == vbEmpty; }
    bool IsNull() const noexcept { return pKind == vbNull; }
    bool IsObject() const noexcept { return pKind == vbObject; }  // Nothing included
    bool IsNothing() const noexcept { return pKind == vbObject && pValue.object == nullptr; }
    bool IsArray() const noexcept { return pKind == vbArray; }
    bool IsMissing() const noexcept;
    bool IsNumeric() const;  // as the language's IsNumeric (numeric text counts)
    bool IsError() const noexcept { return pKind == vbError; }
    bool IsUnknown() const noexcept { return pKind == vbDataObject; }
    bool IsRecord() const noexcept { return pKind == vbUserDefinedType; }

    // As the language's TypeName.
    std::string TypeName() const;

    // Conversions as the language's CInt, CLng, CByte, CSng, CDbl, CBool, CStr, CDate. They raise
    // rt::Error 13 (type mismatch), 6 (overflow), 94 (Null), 91 (Nothing); an object converts through
    // its default member.
    int16_t AsInteger() const;
    int32_t AsLong() const;
    uint8_t AsByte() const;
    float AsSingle() const;
    double AsDouble() const;
    bool AsBoolean() const;
    std::string AsString() const&;
    // The same from a variant about to go: a text is moved out rather than copied.
    std::string AsString() &&;
    double AsDate() const;
    IDispatch* AsObject() const;  // borrowed pointer (no AddRef); nullptr for Nothing; 13 when no object
    IUnknown* AsUnknown() const;  // borrowed; objects and unknown references; 13 otherwise
    int32_t AsErrorCode() const;  // 13 unless an error value
    const std::string& RecordTypeName() const;  // 13 unless a record
    const Array& AsArray() const;               // 13 unless an array

    // An object's default member (DISPID_VALUE, property get); any other value is returned as it is.
    // 91 for Nothing, 438 when the object has no readable default member. It crosses the component
    // boundary as every call does, so it lives with the boundary (rt/Boundary.cpp).
    Variant DefaultValue() const;

  private:
    VbVarType pKind = vbEmpty;
    union Value {
        int16_t integer;
        int32_t longValue;
        uint8_t byte;
        float single;
        double dbl;  // Double and Date
        bool boolean;
        int32_t scode;
        IDispatch* object;
        IUnknown* unknown;
    } pValue{};
    std::string pText;              // String value, or the type name of a record
    std::unique_ptr<Array> pArray;  // array value
};

inline void swap(Variant& a, Variant& b) noexcept {
    a.swap(b);
}

// One dimension's bounds; an empty dimension has upper = lower - 1.
struct Bound {
    int32_t lower = 0;
    int32_t upper = -1;
};

// The language's arrays: element kind, any number of dimensions with bounds, or never sized (a dynamic
// array before its first ReDim or after Erase). Elements are stored with the first index running fastest,
// so ReDim Preserve can grow the last dimension as the language allows.
class Array {
  public:
    Array() = default;  // never-sized array of Variant
    // Never-sized array of the element kind; for records and objects of a known class, the element
    // class name gives TypeName ("XMLElement()").
    explicit Array(VbVarType elementType, std::string elementClass = {});
    // Sized array, as Dim a(l1 To u1, l2 To u2) As type.
    Array(VbVarType elementType, std::initializer_list<Bound> bounds, std::string elementClass = {});
    // One-dimensional array holding the values, lower bound 0 (as Array(...) and Split).
    static Array FromValues(VbVarType elementType, std::vector<Variant> values);
    // One-dimensional Byte array from 0 holding the bytes one byte each, as the language keeps a Byte
    // array. It turns into ordinary elements only when one of them is reached by reference.
    static Array FromBytes(std::string bytes);
    // The bytes of an array made by FromBytes and not yet turned into elements; nullptr otherwise.
    const std::string* Bytes() const noexcept { return pCompact ? &pBytes : nullptr; }

    VbVarType ElementType() const noexcept { return pElementType; }
    std::string TypeName() const;  // "String()", "Variant()", ...
    bool IsSized() const noexcept { return pSized; }
    int32_t Dimensions() const noexcept { return static_cast<int32_t>(pBounds.size()); }
    // As LBound/UBound: 9 when never sized or the dimension does not exist (dimensions count from 1).
    int32_t LBound(int32_t dimension = 1) const;
    int32_t UBound(int32_t dimension = 1) const;
    size_t Count() const noexcept { return pCompact ? pBytes.size() : pItems.size(); }

    // ReDim: new bounds, every element reset to its kind's initial value. 9 when upper < lower - 1,
    // 7 when the array would be too large.
    void ReDim(std::span<const Bound> bounds);
    void ReDim(std::initializer_list<Bound> bounds) {
        ReDim(std::span<const Bound>(bounds.begin(), bounds.size()));
    }
    // ReDim Preserve: only the last dimension's upper bound may change (9 otherwise); a never-sized
    // array is sized as ReDim does.
    void ReDimPreserve(std::span<const Bound> bounds);
    void ReDimPreserve(std::initializer_list<Bound> bounds) {
        ReDimPreserve(std::span<const Bound>(bounds.begin(), bounds.size()));
    }
    void Erase();  // back to never sized, as Erase on a dynamic array

    // Element access: 9 for a wrong number of indexes or an index out of its bounds. Assigning through
    // the reference stores the value as it is; Set converts it to the element kind first.
    Variant& At(std::span<const int32_t> indexes);
    const Variant& At(std::span<const int32_t> indexes) const;
    Variant& operator()(int32_t i) { return At(std::span<const int32_t>(&i, 1)); }
    const Variant& operator()(int32_t i) const { return At(std::span<const int32_t>(&i, 1)); }
    void Set(std::span<const int32_t> indexes, const Variant& value);
    void Set(int32_t i, const Variant& value) { Set(std::span<const int32_t>(&i, 1), value); }

    // All elements in storage order (first index fastest).
    const std::vector<Variant>& Items() const {
        Expand();
        return pItems;
    }

    bool operator==(const Array& other) const;

    // The value a new element of the kind starts with ("" for String, 0 for numbers, Nothing for Object).
    static Variant InitialValue(VbVarType elementType);
    // Converts a value to the element kind as an assignment to a typed element does.
    static Variant ConvertTo(VbVarType elementType, const Variant& value);

  private:
    size_t Offset(std::span<const int32_t> indexes) const;
    // Compact bytes become elements the first time an element is reached.
    void Expand() const;

    VbVarType pElementType = vbVariant;
    std::string pElementClass;
    bool pSized = false;
    std::vector<Bound> pBounds;
    mutable std::vector<Variant> pItems;
    mutable std::string pBytes;
    mutable bool pCompact = false;
};

// Moves, swaps and the end of a variant are inline: values are moved around far more often than made.
inline Variant::Variant(Variant&& other) noexcept
    : pKind(other.pKind),
      pValue(other.pValue),
      pText(std::move(other.pText)),
      pArray(std::move(other.pArray)) {
    other.pKind = vbEmpty;
    other.pValue = {};
}

// The old value is released last, once this variant holds the new one: its release may run any code.
inline Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        Variant moved(std::move(other));
        swap(moved);
    }
    return *this;
}

inline Variant::~Variant() {
    if (pKind == vbObject && pValue.object) pValue.object->Release();
    if (pKind == vbDataObject && pValue.unknown) pValue.unknown->Release();
}

inline void Variant::swap(Variant& other) noexcept {
    std::swap(pKind, other.pKind);
    std::swap(pValue, other.pValue);
    pText.swap(other.pText);
    pArray.swap(other.pArray);
}

}  // namespace rt
