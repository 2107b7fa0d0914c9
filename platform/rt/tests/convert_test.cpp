/*
 * Tests the text and number conversions: Val, NumberText and CStr, conversions that read text,
 * rounding to Integer and Long, and CBool. Each test runs a table of inputs against expected
 * results. ErrorOf checks the run-time error numbers raised for input that cannot be read or that
 * falls out of range.
 */
#include "rt/Convert.h"

#include <gtest/gtest.h>

#include "rt/tests/ErrorOf.h"

#include <cmath>

#include "rt/Error.h"

namespace {

using rttest::ErrorOf;

// Val skips blanks anywhere inside a number ("\t7\n8" gives 78), stops at the first other
// character ("1,000" gives 1, "1.2.3" gives 1.2) and yields 0 when no number starts the text. Up
// to four hex digits form a 16-bit pattern, so &HFFFF is -1 while &H10000 is 65536. A trailing &
// reads the value as Long. An exponent with no digits is ignored.
TEST(Convert, ValReadsWhatTheLanguageReads) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"  1 2 3abc", 123},
        {"&HFF", 255},
        {"&hff", 255},
        {"&HFFFF", -1},
        {"&H10000", 65536},
        {"&HFFFFFFFF", -1},
        {"&O17", 15},
        {"", 0},
        {"abc", 0},
        {"-  5", -5},
        {"1.5e3", 1500},
        {"1d2", 100},
        {"1e", 1},
        {"1e+", 1},
        {".5", 0.5},
        {"1.2.3", 1.2},
        {"1,000", 1},
        {"\t7\n8", 78},
        {"+3", 3},
        {"--3", 0},
        {"12 34 xyz", 1234},
        {"2E-2", 0.02},
        {"&H", 0},
        {"0x10", 0},
        // The Long suffix keeps a 16-bit pattern positive, as in a literal.
        {"&HFFFF&", 65535},
        {"&H80F0&", 33008},
        {"&HFFFFFFFF&", -1},
        {"&O177777&", 65535},
        {"&HFFFF%", -1},
        // Digits alone, short and long.
        {"200", 200},
        {"007", 7},
        {"999999999999999", 999999999999999.0},
        {"12345678901234567890", 12345678901234567890.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(rt::Val(c.text), c.value) << c.text;
    // A value too large for a Double raises 6 rather than returning infinity, and nine hex digits
    // do not fit 32 bits.
    EXPECT_EQ(ErrorOf([] { rt::Val("1e999"); }), 6);
    EXPECT_EQ(ErrorOf([] { rt::Val("&H123456789"); }), 6);
}

// Values are rounded to the given significant digits first, so 0.1+0.2 prints as 0.3. The cases
// show the switch to exponent form: 1e15 and 0.00001 take it, while 123456789012345 and 0.0001 do
// not. The exponent always carries a sign and at least two digits.
TEST(Convert, NumberTextIsTheLanguageDefault) {
    struct Case {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {0.0, 15, "0"},
        {-0.0, 15, "0"},
        {1.5, 15, "1.5"},
        {-2.25, 15, "-2.25"},
        {0.1 + 0.2, 15, "0.3"},
        {1.0 / 3.0, 15, "0.333333333333333"},
        {1e20, 15, "1E+20"},
        {1.5e-7, 15, "1.5E-07"},
        {123456789012345.0, 15, "123456789012345"},
        {1e15, 15, "1E+15"},
        {0.0001, 15, "0.0001"},
        {0.00001, 15, "1E-05"},
        {1e100, 15, "1E+100"},
        {-1.25e-300, 15, "-1.25E-300"},
        {static_cast<double>(0.1f), 7, "0.1"},
        {static_cast<double>(1234567.0f), 7, "1234567"},
        {static_cast<double>(12345678.0f), 7, "1.234568E+07"},
    };
    for (const Case& c : cases) EXPECT_EQ(rt::NumberText(c.value, c.digits), c.text) << c.text;
    EXPECT_EQ(rt::CStr(rt::Variant(1.5f)), "1.5");
    EXPECT_EQ(rt::CStr(rt::Variant(int16_t{-7})), "-7");
    EXPECT_EQ(rt::CStr(rt::Variant(true)), "True");
    EXPECT_EQ(rt::CStr(rt::Variant()), "");
    EXPECT_EQ(rt::CStr(rt::Variant::Missing()), "Error 448");
}

TEST(Convert, TextToNumbers) {
    EXPECT_EQ(rt::CLng(rt::Variant(" 42 ")), 42);
    EXPECT_EQ(rt::CLng(rt::Variant("&H7FFFFFFF")), 2147483647);
    // Unlike Val, the conversion accepts the comma grouping; ",1" and "1 2" below still raise 13.
    EXPECT_EQ(rt::CLng(rt::Variant("1,234")), 1234);
    EXPECT_EQ(rt::CInt(rt::Variant("-1.5")), -2);
    EXPECT_DOUBLE_EQ(rt::Variant("1.5D2").AsDouble(), 150);
    for (const char* garbage : {"", "  ", "abc", "1x", "1e", "&HG", ",1", "1 2"})
        EXPECT_EQ(ErrorOf([&] { rt::Variant(garbage).AsDouble(); }), 13) << garbage;
    EXPECT_EQ(ErrorOf([] { rt::CInt(rt::Variant("32768")); }), 6);
    EXPECT_EQ(ErrorOf([] { rt::Variant(-1).AsByte(); }), 6);
    EXPECT_EQ(ErrorOf([] { rt::CLng(rt::Variant::Null()); }), 94);
    EXPECT_TRUE(rt::Variant(" 1.5 ").IsNumeric());
    EXPECT_FALSE(rt::Variant("1.5x").IsNumeric());
    EXPECT_FALSE(rt::Variant::Null().IsNumeric());
}

// Halves go to the even neighbour. So -2147483648.5 rounds into range, while 2147483647.5 rounds
// to 2147483648 and raises 6. CInt behaves the same way at 32767.5 and -32768.5.
TEST(Convert, BankersRoundingAtTheEdges) {
    struct Case {
        double value;
        int32_t asLong;
    } cases[] = {{0.5, 0},
                 {1.5, 2},
                 {2.5, 2},
                 {-0.5, 0},
                 {-1.5, -2},
                 {-2.5, -2},
                 {2.4999, 2},
                 {2.5001, 3},
                 {2147483647.4, 2147483647},
                 {-2147483648.5, -2147483648}};
    for (const Case& c : cases) EXPECT_EQ(rt::CLng(rt::Variant(c.value)), c.asLong) << c.value;
    EXPECT_EQ(ErrorOf([] { rt::CInt(rt::Variant(32767.5)); }), 6);
    EXPECT_EQ(rt::CInt(rt::Variant(-32768.5)), -32768);
    EXPECT_EQ(ErrorOf([] { rt::CLng(rt::Variant(2147483647.5)); }), 6);
    EXPECT_EQ(ErrorOf([] { rt::CLng(rt::Variant(std::nan(""))); }), 6);
}

// CBool takes the words True and False in any case with blanks around them, as well as numeric
// text. Any nonzero number is True, other words raise 13, and True converts back to -1.
TEST(Convert, Booleans) {
    EXPECT_TRUE(rt::CBool(rt::Variant("true")));
    EXPECT_FALSE(rt::CBool(rt::Variant(" FALSE ")));
    EXPECT_TRUE(rt::CBool(rt::Variant("-1")));
    EXPECT_FALSE(rt::CBool(rt::Variant("0")));
    EXPECT_TRUE(rt::CBool(rt::Variant(0.1)));
    EXPECT_EQ(ErrorOf([] { rt::CBool(rt::Variant("yes")); }), 13);
    EXPECT_EQ(rt::CLng(rt::Variant(true)), -1);
}

}  // namespace
