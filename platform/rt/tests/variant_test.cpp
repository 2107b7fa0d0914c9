#include "rt/Variant.h"

#include <gtest/gtest.h>

#include "rt/Error.h"

namespace {

int ErrorOf(auto&& f) {
    try {
        f();
    } catch (const rt::Error& e) {
        return e.Number();
    }
    return 0;
}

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
