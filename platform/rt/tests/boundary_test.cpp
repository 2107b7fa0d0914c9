// Variant <-> VARIANT round trips and the kinds that cannot cross.
#include <gtest/gtest.h>
#include <oleauto.h>

#include <cmath>
#include <string>
#include <vector>

#include "rt/Boundary.h"
#include "rt/Collection.h"

namespace {

using rt::Variant;

Variant roundTrip(const Variant& v, VARTYPE expected) {
    VARIANT x;
    rt::ToVARIANT(v, &x);
    EXPECT_EQ(x.vt, expected);
    Variant back = rt::FromVARIANT(x);
    VariantClear(&x);
    return back;
}

TEST(BoundaryTest, EveryKindRoundTrips) {
    auto obj = rt::New<rt::Collection>();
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
    rt::StoreByRef(Variant("text now"), c);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(rt::FromVARIANT(b).AsString(), "changed");
    EXPECT_EQ(inner.vt, VT_BSTR);
    EXPECT_THROW(rt::StoreByRef(Variant("x"), a), rt::Error);
    SysFreeString(text);
    VariantClear(&inner);

    VARIANT w;
    VariantInit(&w);
    w.vt = VT_UI4, w.ulVal = 4000000000u;
    EXPECT_EQ(rt::FromVARIANT(w).Kind(), rt::vbDouble);
    w.vt = VT_I8, w.llVal = -5;
    EXPECT_EQ(rt::FromVARIANT(w).Kind(), rt::vbLong);
    w.vt = VT_CY, w.cyVal.int64 = 12345;
    EXPECT_DOUBLE_EQ(rt::FromVARIANT(w).AsDouble(), 1.2345);
}

TEST(BoundaryTest, ArraysAndUnknownKindsDoNotCross) {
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
    odd.vt = VT_ARRAY | VT_I4;
    odd.parray = nullptr;
    EXPECT_THROW(rt::FromVARIANT(odd), rt::Error);
}

}  // namespace
