// Texts compared without regard to the case of ASCII letters, and nothing else.
#include "core/NoCase.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(NoCase, OnlyAsciiLettersFoldTogether) {
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"", "", true},
        {"Content-Length", "content-length", true},
        {"CONTENT-LENGTH", "Content-Length", true},
        {"HKEY_LOCAL_MACHINE", "hkey_local_machine", true},
        {"Version 2", "VERSION 2", true},
        {"az", "AZ", true},
        {"name", "names", false},
        {"names", "name", false},
        {"a", "b", false},
        // The marks between the two alphabets ('[' is 'Z' + 1, '`' is 'a' - 1) are no letters.
        {"[", "{", false},
        {"@", "`", false},
        {"_", "\x7F", false},
        // Bytes of UTF-8 compare as they are: "É" and "é" differ, whatever the locale.
        {"caf\xC3\xA9", "CAF\xC3\xA9", true},
        {"\xC3\x89", "\xC3\xA9", false},
        {"\xE9", "\xC9", false},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
        {std::string("a\0b", 3), std::string("A\0C", 3), false},
    };
    for (const char* locale : {"C", "C.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        for (const Case& c : cases) {
            EXPECT_EQ(platform::SameTextNoCase(c.a, c.b), c.same) << c.a << " / " << c.b;
            EXPECT_EQ(platform::SameTextNoCase(c.b, c.a), c.same) << c.b << " / " << c.a;
        }
    }
    std::setlocale(LC_ALL, "C");
}

TEST(NoCase, PrefixesAndLetters) {
    struct Case {
        std::string text, prefix;
        bool starts;
    } cases[] = {
        {"HTTPS://example.com", "https:", true},
        {"https:", "https:", true},
        {"http://example.com", "https:", false},
        {"htt", "http", false},
        {"MailTo:someone", "mailto:", true},
        {"anything", "", true},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::StartsWithNoCase(c.text, c.prefix), c.starts) << c.text;
    for (int c = 0; c < 256; ++c) {
        const char in = static_cast<char>(c);
        const char expected = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : in;
        EXPECT_EQ(platform::LowerAscii(in), expected) << c;
    }
    static_assert(platform::SameTextNoCase("Value", "VALUE") && platform::StartsWithNoCase("AM/PM", "am/"));
}

}  // namespace
