#include "rt/Variant.h"

#include <gtest/gtest.h>

#include "rt/tests/ErrorOf.h"

#include "rt/Error.h"

#include <oleauto.h>
#include <winerror.h>

namespace {

using rttest::ErrorOf;

TEST(Variant, KindsAndTypeNames) {
    struct Case {
        rt::Variant value;
        rt::VbVarType type;
        const char* name;
    } cases[] = {
        {rt::Variant(), rt::vbEmpty, "Empty"},
        {rt::Variant::Null(), rt::vbNull, "Null"},
        {rt::Variant(int16_t{1}), rt::vbInteger, "Integer"},
        {rt::Variant(1), rt::vbLong, "Long"},
        {rt::Variant(1.5f), rt::vbSingle, "Single"},
        {rt::Variant(1.5), rt::vbDouble, "Double"},
        {rt::Variant::Date(1.0), rt::vbDate, "Date"},
        {rt::Variant("x"), rt::vbString, "String"},
        {rt::Variant(true), rt::vbBoolean, "Boolean"},
        {rt::Variant(uint8_t{7}), rt::vbByte, "Byte"},
        {rt::Variant::Missing(), rt::vbError, "Error"},
        {rt::Variant(nullptr), rt::vbObject, "Nothing"},
        {rt::Variant::Unknown(nullptr), rt::vbDataObject, "Unknown"},
        {rt::Variant::Record("LV_ITEM"), rt::vbUserDefinedType, "LV_ITEM"},
        {rt::Variant(rt::Array(rt::vbString)), static_cast<rt::VbVarType>(rt::vbArray | rt::vbString),
         "String()"},
        {rt::Variant(rt::Array()), static_cast<rt::VbVarType>(rt::vbArray | rt::vbVariant), "Variant()"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.VarType(), c.type) << c.name;
        EXPECT_EQ(c.value.TypeName(), c.name);
    }
}

TEST(Variant, ConversionErrors) {
    EXPECT_EQ(ErrorOf([] { rt::Variant::Null().AsString(); }), 94);
    EXPECT_EQ(ErrorOf([] { rt::Variant("abc").AsLong(); }), 13);
    EXPECT_EQ(ErrorOf([] { rt::Variant(40000).AsInteger(); }), 6);
    EXPECT_EQ(ErrorOf([] { rt::Variant(nullptr).AsString(); }), 91);
    EXPECT_EQ(rt::Variant(" 12 ").AsLong(), 12);
    EXPECT_EQ(rt::Variant(2.5).AsLong(), 2);
}

}  // namespace

namespace {

// An element by its indexes, as a(i, j, k) reads it.
template <class... Index>
rt::Variant& Element(rt::Array& array, Index... index) {
    const int32_t at[] = {int32_t(index)...};
    return array.At(at);
}

TEST(Array, NeverSizedEmptyAndBounds) {
    rt::Array never(rt::vbString);
    EXPECT_FALSE(never.IsSized());
    EXPECT_EQ(ErrorOf([&] { never.LBound(); }), 9);
    EXPECT_EQ(ErrorOf([&] { never.UBound(); }), 9);
    EXPECT_EQ(ErrorOf([&] { never(0); }), 9);

    rt::Array empty(rt::vbLong, {{0, -1}});
    EXPECT_EQ(empty.UBound(), -1);
    EXPECT_EQ(empty.Count(), 0u);
    EXPECT_EQ(ErrorOf([] { rt::Array(rt::vbLong, {{0, -2}}); }), 9);

    rt::Array cube(rt::vbInteger, {{1, 2}, {-1, 1}, {5, 8}});
    EXPECT_EQ(cube.Dimensions(), 3);
    EXPECT_EQ(cube.LBound(2), -1);
    EXPECT_EQ(cube.UBound(3), 8);
    EXPECT_EQ(ErrorOf([&] { cube.LBound(4); }), 9);
    EXPECT_EQ(ErrorOf([&] { Element(cube, 2, 2, 5); }), 9);
    EXPECT_EQ(ErrorOf([&] { Element(cube, 1, 1); }), 9);
    Element(cube, 2, 1, 8) = int16_t{7};
    EXPECT_EQ(Element(cube, 2, 1, 8).AsInteger(), 7);
    EXPECT_EQ(Element(cube, 1, 0, 6), rt::Variant(int16_t{0}));
    EXPECT_EQ(cube.Count(), 24u);
    EXPECT_EQ(ErrorOf([] { rt::Array(rt::vbByte, {{0, 100000}, {0, 100000}}); }), 7);
}

TEST(Array, ReDimPreserveKeepsElementsAndOnlyGrowsTheLast) {
    rt::Array a(rt::vbString);
    a.ReDimPreserve({{0, 1}});
    a.Set(1, rt::Variant(42));
    EXPECT_EQ(a(1), rt::Variant("42"));  // typed elements convert on Set
    EXPECT_EQ(a(0), rt::Variant(""));
    a.ReDimPreserve({{0, 3}});
    EXPECT_EQ(a(1).AsString(), "42");
    EXPECT_EQ(a(3).AsString(), "");
    EXPECT_EQ(ErrorOf([&] { a.ReDimPreserve({{1, 3}}); }), 9);

    rt::Array grid(rt::vbVariant, {{0, 1}, {0, 1}});
    Element(grid, 1, 1) = "x";
    grid.ReDimPreserve({{0, 1}, {0, 2}});
    EXPECT_EQ(Element(grid, 1, 1).AsString(), "x");
    EXPECT_TRUE(Element(grid, 1, 2).IsEmpty());
    EXPECT_EQ(ErrorOf([&] { grid.ReDimPreserve({{0, 2}, {0, 2}}); }), 9);
    grid.ReDim({{0, 0}});
    EXPECT_TRUE(grid(0).IsEmpty());
    grid.Erase();
    EXPECT_EQ(ErrorOf([&] { grid.UBound(); }), 9);
}

TEST(Array, IsAValue) {
    rt::Array a(rt::vbLong, {{0, 0}});
    const rt::Variant held(a);
    a(0) = 5;
    EXPECT_EQ(held.AsArray()(0).AsLong(), 0);
    const rt::Variant copy = held;
    EXPECT_NE(&copy.AsArray(), &held.AsArray()) << "a copy holds its own array";
    EXPECT_EQ(copy.AsArray()(0).AsLong(), 0);
    EXPECT_EQ(rt::Variant(rt::Array(rt::vbObject, "XMLElement")).TypeName(), "XMLElement()");
}

// A small automation object: class name from its type information, a default member.
class Fake : public IDispatch, public ITypeInfo {
  public:
    explicit Fake(const char16_t* name, rt::Variant value) : pName(name), pValue(std::move(value)) {}
    ULONG refs = 1;
    bool typeInfo = true;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT* n) override { return *n = 1, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (!typeInfo) return E_NOTIMPL;
        *info = this;
        ++refs;
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        if (id != DISPID_VALUE || pValue.IsEmpty()) return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_I4;
        result->lVal = pValue.AsLong();
        return S_OK;
    }
    HRESULT GetTypeAttr(TYPEATTR**) override { return E_NOTIMPL; }
    HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
    HRESULT GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
    HRESULT GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
    HRESULT GetNames(MEMBERID, BSTR*, UINT, UINT*) override { return E_NOTIMPL; }
    HRESULT GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
    HRESULT GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override { return E_NOTIMPL; }
    HRESULT Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR*, DWORD*, BSTR*) override {
        if (id != MEMBERID_NIL) return E_INVALIDARG;
        *name = SysAllocString(pName);
        return S_OK;
    }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override { return E_NOTIMPL; }
    HRESULT CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
    HRESULT GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetContainingTypeLib(ITypeLib**, UINT*) override { return E_NOTIMPL; }
    void ReleaseTypeAttr(TYPEATTR*) override {}
    void ReleaseFuncDesc(FUNCDESC*) override {}
    void ReleaseVarDesc(VARDESC*) override {}

  private:
    const char16_t* pName;
    rt::Variant pValue;
};

TEST(Variant, ObjectsNameAndDefaultMember) {
    Fake element(u"XMLElement", rt::Variant());
    Fake label(u"Label", rt::Variant(12));
    {
        rt::Variant v(&element);
        EXPECT_EQ(element.refs, 2u);
        rt::Variant copy = v;
        EXPECT_EQ(element.refs, 3u);
        EXPECT_EQ(v.TypeName(), "XMLElement");
        EXPECT_EQ(v.VarType(), rt::vbObject);
        EXPECT_EQ(ErrorOf([&] { v.AsString(); }), 438);
        EXPECT_EQ(v.AsObject(), &element);
        rt::Variant l(&label);
        EXPECT_EQ(l.AsString(), "12");
        EXPECT_EQ(l.AsInteger(), 12);
        EXPECT_EQ(l.VarType(), rt::vbLong);
        EXPECT_TRUE(l.IsNumeric());
        label.typeInfo = false;
        EXPECT_EQ(l.TypeName(), "Object");
    }
    EXPECT_EQ(element.refs, 1u);
    EXPECT_EQ(label.refs, 1u);
}

TEST(Variant, ConstructorsPickTheLanguageKind) {
    char buffer[] = "text";
    EXPECT_EQ(rt::Variant(buffer).VarType(), rt::vbString);
    EXPECT_EQ(rt::Variant(std::string("x")).VarType(), rt::vbString);
    EXPECT_EQ(rt::Variant(std::string_view("x")).VarType(), rt::vbString);
    EXPECT_EQ(rt::Variant(nullptr).TypeName(), "Nothing");
    static_assert(!std::is_constructible_v<rt::Variant, int64_t>);
    static_assert(!std::is_constructible_v<rt::Variant, const int*>);
    static_assert(!std::is_constructible_v<rt::Variant, unsigned>);
    EXPECT_TRUE(rt::Variant::Missing().IsMissing());
    EXPECT_FALSE(rt::Variant::ErrorValue(5).IsMissing());
    EXPECT_EQ(rt::Variant(3) == rt::Variant(int16_t{3}), false);
}

}  // namespace
