// Variant <-> VARIANT round trips, the kinds that cannot cross, and the one rule for a call's result and
// failure, whichever road (a call by name, an object's default value) the call takes.
#include <gtest/gtest.h>
#include <oleauto.h>
#include <winerror.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/RefCounted.h"
#include "rt/Boundary.h"
#include "rt/Collection.h"
#include "rt/Dispatch.h"

namespace {

using rt::Variant;

// Converts to a VARIANT, checks the type tag the value crossed as, then reads it back.
// VariantClear frees any string the VARIANT owns and releases any object it holds, so each trip
// gives back every reference it took; the reference count checked at the end of
// EveryKindRoundTrips depends on this.
Variant roundTrip(const Variant& v, VARTYPE expected) {
    VARIANT x;
    rt::ToVARIANT(v, &x);
    EXPECT_EQ(x.vt, expected);
    Variant back = rt::FromVARIANT(x);
    VariantClear(&x);
    return back;
}

// Each case pairs a value with the VARIANT tag it must cross as, and it must come back with the
// same kind and compare equal. Missing and Nothing have no tag of their own: they cross as
// VT_ERROR and as a null VT_DISPATCH. The string is built with an explicit length, so the embedded
// NUL is part of the text and must survive the BSTR.
TEST(BoundaryTest, EveryKindRoundTrips) {
    auto obj = rt::New<rt::Collection>();
    // unk is borrowed without a reference of its own; obj keeps the object alive for the whole
    // test.
    IUnknown* unk = obj.ToVariant().AsObject();
    const std::vector<std::pair<Variant, VARTYPE>> cases = {
        {Variant(), VT_EMPTY},
        {Variant::Null(), VT_NULL},
        {Variant(int16_t(-32768)), VT_I2},
        {Variant(int32_t(-2147483647 - 1)), VT_I4},
        {Variant(1.5f), VT_R4},
        {Variant(-2.25e300), VT_R8},
        {Variant::Date(36526.75), VT_DATE},
        {Variant(std::string("é ü 😀 \0 x", 13)), VT_BSTR},
        {Variant(""), VT_BSTR},
        {Variant(true), VT_BOOL},
        {Variant(false), VT_BOOL},
        {Variant(uint8_t(255)), VT_UI1},
        {Variant::ErrorValue(static_cast<int32_t>(0x800A0005)), VT_ERROR},
        {Variant::Missing(), VT_ERROR},
        {obj.ToVariant(), VT_DISPATCH},
        {Variant(nullptr), VT_DISPATCH},
        {Variant::Unknown(unk), VT_UNKNOWN},
    };
    for (const auto& [value, vt] : cases) {
        Variant back = roundTrip(value, vt);
        EXPECT_EQ(back.Kind(), value.Kind()) << vt;
        EXPECT_TRUE(back == value) << vt;
    }
    EXPECT_EQ(obj->RefCount(), 3u);  // the pointer and the two cases: every reference given out came back
}

// By-reference VARIANTs are read through their pointer. StoreByRef writes back through the pointer
// in the target's own type: the Integer 5 lands in the LONG as 5, and text becomes the new BSTR.
// That is why text is freed only after the writes.
TEST(BoundaryTest, ByReferenceAndForeignIntegerKinds) {
    LONG l = 77;
    BSTR text = SysAllocString(u"by ref");
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_R8;
    inner.dblVal = 0.5;
    VARIANT a, b, c;
    a.vt = VT_BYREF | VT_I4, a.plVal = &l;
    b.vt = VT_BYREF | VT_BSTR, b.pbstrVal = &text;
    c.vt = VT_BYREF | VT_VARIANT, c.pvarVal = &inner;
    EXPECT_EQ(rt::FromVARIANT(a).AsLong(), 77);
    EXPECT_EQ(rt::FromVARIANT(b).AsString(), "by ref");
    EXPECT_EQ(rt::FromVARIANT(c).AsDouble(), 0.5);
    rt::StoreByRef(Variant("changed"), b);
    rt::StoreByRef(Variant(int16_t(5)), a);
    // The VT_VARIANT reference lets the write replace the inner VARIANT whole, so it changes from
    // a Double to a BSTR. The VariantClear below then frees that string.
    rt::StoreByRef(Variant("text now"), c);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(rt::FromVARIANT(b).AsString(), "changed");
    EXPECT_EQ(inner.vt, VT_BSTR);
    // "x" cannot become a number, so the write into the Long target raises instead of storing.
    EXPECT_THROW(rt::StoreByRef(Variant("x"), a), rt::Error);
    SysFreeString(text);
    VariantClear(&inner);

    VARIANT w;
    VariantInit(&w);
    // A currency holds a 64-bit integer scaled by 10000, so 12345 reads as 1.2345.
    w.vt = VT_CY, w.cyVal.int64 = 12345;
    EXPECT_DOUBLE_EQ(rt::FromVARIANT(w).AsDouble(), 1.2345);
}

// A foreign server whose one member (the default one, also found by the name "Value") answers with the
// VARIANT or the failure it is given.
class ForeignServer final : public platform::RefCounted<ULONG, IDispatch> {
  public:
    // Copied bit for bit into the caller's result, so only kinds that own nothing, such as numbers
    // and booleans, may be placed here.
    VARIANT answer{};
    // When this is a failing HRESULT, Invoke returns it before it looks at the answer.
    HRESULT failure = S_OK;
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IDispatch) return *ppv = nullptr, E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
        // The first name always resolves to the default member. Any further names, as named
        // arguments would bring, get DISPID_UNKNOWN and make the lookup fail.
        for (UINT i = 0; i < count; ++i) ids[i] = i == 0 ? DISPID_VALUE : DISPID_UNKNOWN;
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
    // The DISPID, flags and arguments are ignored, so every road into the server lands here.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        if (FAILED(failure)) return failure;
        if (result) *result = answer;  // plain values only: nothing to copy
        return S_OK;
    }
};

// A result VARIANT read by the conversion itself, by an object's default value and by a call by name.
std::vector<Variant> readThreeWays(const VARIANT& value) {
    // The test's own reference keeps the server alive across both calls and is dropped before
    // returning.
    auto* server = new ForeignServer;
    server->AddRef();
    server->answer = value;
    // The readings are kept in order: the direct conversion, then the default value, then the call
    // by name. The caller requires all three to agree.
    std::vector<Variant> seen{rt::FromVARIANT(value), Variant(static_cast<IDispatch*>(server)).DefaultValue(),
                              rt::CallByName(server, "Value", rt::VbGet)};
    server->Release();
    return seen;
}

// The number a failed call raises, by its default value and by name.
std::vector<int32_t> raisedThreeWays(HRESULT failure) {
    auto* server = new ForeignServer;
    server->AddRef();
    server->failure = failure;
    // The first entry is the number the mapping gives directly, so one expected number checks the
    // mapping and both call roads.
    std::vector<int32_t> seen{rt::ErrorNumberOf(failure)};
    // Road 0 reads the default value and road 1 calls "Value" by name. A call that succeeds
    // records 0, which no case expects.
    for (int road = 0; road < 2; ++road) {
        try {
            if (road == 0)
                Variant(static_cast<IDispatch*>(server)).DefaultValue();
            else
                rt::CallByName(server, "Value", rt::VbGet);
            seen.push_back(0);
        } catch (const rt::Error& e) {
            seen.push_back(e.Number());
        }
    }
    server->Release();
    return seen;
}

// VT_UI4 2147483648 is one past Long's maximum, so it becomes a Double. VT_UI2 65535 is past
// Integer's 32767, so it becomes a Long. VT_I1 -128 fits an Integer.
TEST(BoundaryTest, EveryNumberKindBecomesTheSameValueOnEveryRoad) {
    // Kinds the language has keep their kind; the others become Integer or Long, or Double when the value
    // outgrows Long, as the language widens a number.
    struct Case {
        VARTYPE vt;
        int64_t raw;
        rt::VbVarType kind;
        double value;
    } cases[] = {
        {VT_I2, -32768, rt::vbInteger, -32768},
        {VT_I4, -2147483648LL, rt::vbLong, -2147483648.0},
        {VT_INT, 7, rt::vbLong, 7},
        {VT_UI1, 255, rt::vbByte, 255},
        {VT_I1, -128, rt::vbInteger, -128},
        {VT_UI2, 65535, rt::vbLong, 65535},
        {VT_UI4, 5, rt::vbLong, 5},
        {VT_UI4, 2147483647, rt::vbLong, 2147483647},
        {VT_UI4, 2147483648LL, rt::vbDouble, 2147483648.0},
        {VT_UI4, 4294967295LL, rt::vbDouble, 4294967295.0},
        {VT_UINT, 4000000000LL, rt::vbDouble, 4000000000.0},
        {VT_I8, -5, rt::vbLong, -5},
        {VT_I8, -2147483649LL, rt::vbDouble, -2147483649.0},
        {VT_I8, 1LL << 40, rt::vbDouble, 1099511627776.0},
        {VT_UI8, 2147483647, rt::vbLong, 2147483647},
        {VT_UI8, 1LL << 33, rt::vbDouble, 8589934592.0},
        {VT_CY, 12345, rt::vbDouble, 1.2345},
        {VT_BOOL, VARIANT_TRUE, rt::vbBoolean, -1},
    };
    for (const Case& c : cases) {
        VARIANT v;
        VariantInit(&v);
        v.vt = c.vt;
        // The raw value must go into the union member whose width matches vt. VT_BOOL shares the
        // 16-bit branch because VARIANT_TRUE is stored as -1 and must read back as True with value
        // -1. The default branch serves VT_I8 and VT_UI8.
        switch (c.vt) {
            case VT_I2:
            case VT_BOOL:
                v.iVal = static_cast<SHORT>(c.raw);
                break;
            case VT_I4:
            case VT_INT:
                v.lVal = static_cast<LONG>(c.raw);
                break;
            case VT_UI1:
                v.bVal = static_cast<BYTE>(c.raw);
                break;
            case VT_I1:
                v.cVal = static_cast<CHAR>(c.raw);
                break;
            case VT_UI2:
                v.uiVal = static_cast<USHORT>(c.raw);
                break;
            case VT_UI4:
            case VT_UINT:
                v.ulVal = static_cast<ULONG>(c.raw);
                break;
            case VT_CY:
                v.cyVal.int64 = c.raw;
                break;
            default:
                v.llVal = c.raw;
        }
        // The VARIANT is copied bit for bit into the server's answer. Every kind here is a plain
        // number, so nothing needs clearing afterwards.
        for (const Variant& seen : readThreeWays(v)) {
            EXPECT_EQ(seen.Kind(), c.kind) << c.vt << " " << c.raw;
            EXPECT_DOUBLE_EQ(seen.AsDouble(), c.value) << c.vt << " " << c.raw;
        }
    }
}

// Failures of the form 0x800Annnn carry their number in the low 16 bits: 0x800A0005 gives 5 and
// 0x800AFFFF gives 65535. A failure with no entry in the mapping, such as E_FAIL, raises the
// HRESULT itself as a signed number.
TEST(BoundaryTest, EveryFailureRaisesTheSameNumberOnEveryRoad) {
    struct Case {
        HRESULT failure;
        int32_t number;
    } cases[] = {
        {DISP_E_UNKNOWNNAME, 438},
        {DISP_E_MEMBERNOTFOUND, 438},
        {DISP_E_TYPEMISMATCH, 13},
        {DISP_E_BADPARAMCOUNT, 450},
        {DISP_E_PARAMNOTOPTIONAL, 449},
        {DISP_E_PARAMNOTFOUND, 448},
        {DISP_E_NONAMEDARGS, 446},
        {DISP_E_OVERFLOW, 6},
        {DISP_E_BADINDEX, 9},
        {E_NOINTERFACE, 430},
        {REGDB_E_CLASSNOTREG, 429},
        {CO_E_CLASSSTRING, 429},
        {CO_E_DLLNOTFOUND, 429},
        {CO_E_ERRORINDLL, 429},
        {E_OUTOFMEMORY, 7},
        {E_INVALIDARG, 5},
        {static_cast<HRESULT>(0x800A0005), 5},
        {static_cast<HRESULT>(0x800AFFFF), 65535},
        {E_FAIL, static_cast<int32_t>(0x80004005)},
    };
    for (const Case& c : cases)
        for (int32_t number : raisedThreeWays(c.failure))
            EXPECT_EQ(number, c.number) << std::hex << c.failure;
}

TEST(BoundaryTest, ArraysAndUnknownKindsDoNotCross) {
    // x is never initialised or cleared, because each conversion into it is expected to raise
    // first.
    VARIANT x;
    EXPECT_THROW(rt::ToVARIANT(Variant(rt::Array::FromValues(rt::vbVariant, {Variant(1)})), &x), rt::Error);
    try {
        rt::ToVARIANT(Variant::Record("LV_ITEM"), &x);
        FAIL();
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 13);
    }
    VARIANT odd;
    VariantInit(&odd);
    odd.vt = VT_VOID;
    try {
        rt::FromVARIANT(odd);
        FAIL();
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 458);
    }
    // An array tag with no SAFEARRAY behind it must raise rather than be read.
    odd.vt = VT_ARRAY | VT_I4;
    odd.parray = nullptr;
    EXPECT_THROW(rt::FromVARIANT(odd), rt::Error);
}

}  // namespace
