#include "rt/Text.h"

#include <gtest/gtest.h>

#include "rt/tests/ErrorOf.h"

#include "rt/Error.h"

namespace {

using rttest::ErrorOf;

TEST(Text, CountsCharactersNotBytes) {
    EXPECT_EQ(rt::Len("héllo"), 5);
    EXPECT_EQ(rt::LenB("héllo"), 6);
    EXPECT_EQ(rt::Mid("héllo", 2, 3), "éll");
    EXPECT_EQ(rt::Mid("héllo", 9), "");
    EXPECT_EQ(rt::Left("héllo", 2), "hé");
    EXPECT_EQ(rt::Right("héllo", 4), "éllo");
    EXPECT_EQ(rt::Right("abc", 10), "abc");
    EXPECT_EQ(rt::InStr("aéb", "b"), 3);
    EXPECT_EQ(rt::StrReverse("aé€𝄞"), "𝄞€éa");
    EXPECT_EQ(rt::AscW("€"), 0x20AC);
    EXPECT_EQ(rt::Asc("€"), 128);
    EXPECT_EQ(rt::Chr(128), "€");
    EXPECT_EQ(rt::Chr(233), "é");
    EXPECT_EQ(rt::ChrW(-1), "\xEF\xBF\xBF");
    EXPECT_EQ(ErrorOf([] { rt::Chr(256); }), 5);
    EXPECT_EQ(ErrorOf([] { rt::Asc(""); }), 5);
    EXPECT_EQ(ErrorOf([] { rt::Mid("abc", 0); }), 5);
    EXPECT_EQ(ErrorOf([] { rt::Left("abc", -1); }), 5);
}

TEST(Text, InvalidBytesAreOneCharacterEach) {
    const std::string broken = "a\xC3(\xE2\x82\xFF\xF0\x9F\x98";  // cut and stray sequences
    EXPECT_EQ(rt::SanitizeUtf8(broken), "a\uFFFD(\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(rt::Len(broken), rt::Len(rt::SanitizeUtf8(broken)));
    EXPECT_EQ(rt::SanitizeUtf8("\xC0\xAF"), "\uFFFD\uFFFD");            // overlong "/"
    EXPECT_EQ(rt::SanitizeUtf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate
    EXPECT_EQ(rt::Mid(broken, 3), "(\xE2\x82\xFF\xF0\x9F\x98");
    EXPECT_EQ(rt::Right(broken, 1), "\x98");
    EXPECT_EQ(rt::StrReverse("\xFF"
                             "a"),
              "a\xFF");
    EXPECT_EQ(rt::UCase("a\xFF"
                        "b"),
              "A\xFF"
              "B");
    EXPECT_EQ(rt::InStr(broken, "("), 3);
}

TEST(Text, SearchPositions) {
    struct Case {
        int32_t start;
        const char* text;
        const char* find;
        rt::VbCompareMethod compare;
        int32_t position;
    } cases[] = {
        {1, "abcabc", "bc", rt::vbBinaryCompare, 2}, {3, "abcabc", "bc", rt::vbBinaryCompare, 5},
        {1, "abcabc", "BC", rt::vbBinaryCompare, 0}, {1, "abcabc", "BC", rt::vbTextCompare, 2},
        {1, "ÄBC", "äb", rt::vbTextCompare, 1},      {2, "abc", "", rt::vbBinaryCompare, 2},
        {4, "abc", "", rt::vbBinaryCompare, 0},      {1, "", "", rt::vbBinaryCompare, 0},
        {7, "abcabc", "c", rt::vbBinaryCompare, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rt::InStr(c.start, c.text, c.find, c.compare), c.position) << c.text << "/" << c.find;
    EXPECT_EQ(rt::InStrRev("abcabc", "bc"), 5);
    EXPECT_EQ(rt::InStrRev("abcabc", "bc", 4), 2);
    EXPECT_EQ(rt::InStrRev("a/b/c", "/"), 4);
    EXPECT_EQ(rt::InStrRev("abc", "x"), 0);
    EXPECT_EQ(rt::InStrRev("abc", "", 2), 2);
    EXPECT_EQ(ErrorOf([] { rt::InStrRev("abc", "a", 0); }), 5);
    EXPECT_EQ(ErrorOf([] { rt::InStr(0, "abc", "a"); }), 5);
}

TEST(Text, ReplaceSplitJoin) {
    EXPECT_EQ(rt::Replace("a.b.c", ".", "/"), "a/b/c");
    EXPECT_EQ(rt::Replace("a.b.c", ".", "", 1, 1), "ab.c");
    EXPECT_EQ(rt::Replace("a.b.c", ".", "-", 3), "b-c");  // the result starts at start
    EXPECT_EQ(rt::Replace("aXbxc", "x", "_", 1, -1, rt::vbTextCompare), "a_b_c");
    EXPECT_EQ(rt::Replace("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(rt::Replace("abc", "", "x"), "abc");
    EXPECT_EQ(rt::Replace("abc", "b", "x", 4), "");

    EXPECT_EQ(rt::SplitToVector("a,b,,c", ","), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(rt::SplitToVector("a,b,c", ",", 2), (std::vector<std::string>{"a", "b,c"}));
    EXPECT_EQ(rt::SplitToVector("aXbxc", "x", -1, rt::vbTextCompare),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(rt::SplitToVector("abc", ""), (std::vector<std::string>{"abc"}));
    rt::Array empty = rt::Split("", ",");
    EXPECT_EQ(empty.TypeName(), "String()");
    EXPECT_EQ(empty.LBound(), 0);
    EXPECT_EQ(empty.UBound(), -1);
    rt::Array parts = rt::Split("x y");
    EXPECT_EQ(parts.UBound(), 1);
    EXPECT_EQ(parts(1).AsString(), "y");
    EXPECT_EQ(rt::Join(parts, "+"), "x+y");
    EXPECT_EQ(rt::Join(std::vector<std::string>{"1", "2", "3"}, ""), "123");
}

TEST(Text, CaseTrimAndBuilders) {
    EXPECT_EQ(rt::UCase("straße àéîõü ÿ"), "STRAßE ÀÉÎÕÜ Ÿ");
    EXPECT_EQ(rt::LCase("ÀÉÎÕÜ ABC Ÿ Ł"), "àéîõü abc ÿ ł");
    EXPECT_EQ(rt::Trim("  a b \t "), "a b \t");
    EXPECT_EQ(rt::LTrim("  a "), "a ");
    EXPECT_EQ(rt::RTrim("  a "), "  a");
    EXPECT_EQ(rt::Space(3), "   ");
    EXPECT_EQ(rt::String(3, "é!"), "ééé");
    EXPECT_EQ(rt::String(2, 65), "AA");
    EXPECT_EQ(rt::StrComp("a", "B"), 1);
    EXPECT_EQ(rt::StrComp("a", "B", rt::vbTextCompare), -1);
    EXPECT_EQ(rt::StrComp("É", "é", rt::vbTextCompare), 0);
    std::string s = "abcdef";
    rt::MidAssign(s, 2, "XYZW", 2);
    EXPECT_EQ(s, "aXYdef");
    rt::MidAssign(s, 5, "éééé");
    EXPECT_EQ(s, "aXYdéé");
    EXPECT_EQ(ErrorOf([] { rt::Space(-1); }), 5);
}

}  // namespace
