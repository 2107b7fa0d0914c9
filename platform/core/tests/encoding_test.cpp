// UTF-8 and percent-encoding, and writing a whole buffer through a pipe.
#include "core/Encoding.h"
#include "core/WriteAll.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <thread>

namespace {

TEST(Encoding, Utf8OfCodePoints) {
    struct Case {
        char32_t cp;
        const char* utf8;
    } cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, "\xEF\xBF\xBD"},  // surrogates are no characters
        {0xDFFF, "\xEF\xBF\xBD"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        platform::AppendUtf8(out, c.cp);
        EXPECT_EQ(out, std::string("x") + c.utf8) << std::hex << static_cast<uint32_t>(c.cp);
    }
    std::string nul;
    platform::AppendUtf8(nul, 0);
    EXPECT_EQ(nul, std::string(1, '\0'));
}

TEST(Encoding, Utf8DecodingTakesWellFormedSequencesOnly) {
    // Each text read from its start: the code point, the bytes taken, and whether they were valid. A broken
    // sequence takes the longest start of a valid one, so that one U+FFFD stands for it.
    struct Case {
        const char* name;
        std::string bytes;
        char32_t cp;
        int length;
        bool valid;
    } cases[] = {
        {"ASCII", "A", U'A', 1, true},
        {"NUL", std::string(1, '\0'), 0, 1, true},
        {"DEL", "\x7F", 0x7F, 1, true},
        {"two bytes, first", "\xC2\x80", 0x80, 2, true},
        {"two bytes", "\xC3\xA9x", 0xE9, 2, true},
        {"two bytes, last", "\xDF\xBF", 0x7FF, 2, true},
        {"three bytes, first", "\xE0\xA0\x80", 0x800, 3, true},
        {"euro sign", "\xE2\x82\xAC", 0x20AC, 3, true},
        {"just below the surrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
        {"just above the surrogates", "\xEE\x80\x80", 0xE000, 3, true},
        {"U+FFFD itself", "\xEF\xBF\xBD", 0xFFFD, 3, true},
        {"U+FFFF", "\xEF\xBF\xBF", 0xFFFF, 3, true},
        {"four bytes, first", "\xF0\x90\x80\x80", 0x10000, 4, true},
        {"emoji", "\xF0\x9F\x98\x80", 0x1F600, 4, true},
        {"last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
        {"stray continuation",
         "\x80"
         "A",
         0xFFFD, 1, false},
        {"last continuation", "\xBF", 0xFFFD, 1, false},
        {"overlong NUL", "\xC0\x80", 0xFFFD, 1, false},
        {"overlong 'A'", "\xC1\x81", 0xFFFD, 1, false},
        {"overlong three bytes", "\xE0\x80\x80", 0xFFFD, 1, false},
        {"overlong U+07FF", "\xE0\x9F\xBF", 0xFFFD, 1, false},
        {"overlong four bytes", "\xF0\x80\x80\x80", 0xFFFD, 1, false},
        {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", 0xFFFD, 1, false},
        {"high surrogate", "\xED\xA0\x80", 0xFFFD, 1, false},
        {"low surrogate", "\xED\xBF\xBF", 0xFFFD, 1, false},
        {"U+110000", "\xF4\x90\x80\x80", 0xFFFD, 1, false},
        {"lead F5", "\xF5\x80\x80\x80", 0xFFFD, 1, false},
        {"lead F8 (five bytes)", "\xF8\x88\x80\x80\x80", 0xFFFD, 1, false},
        {"lead FF", "\xFF", 0xFFFD, 1, false},
        {"two bytes cut by the end", "\xC3", 0xFFFD, 1, false},
        {"three bytes cut by the end", "\xE2\x82", 0xFFFD, 2, false},
        {"four bytes cut by the end", "\xF0\x9F\x98", 0xFFFD, 3, false},
        {"two bytes cut by ASCII",
         "\xC3"
         "A",
         0xFFFD, 1, false},
        {"three bytes cut by ASCII",
         "\xE2\x82"
         "A",
         0xFFFD, 2, false},
        {"four bytes cut by a lead", "\xF0\x9F\x98\xC3\xA9", 0xFFFD, 3, false},
    };
    for (const Case& c : cases) {
        const platform::Utf8Char got = platform::DecodeUtf8(c.bytes, 0);
        EXPECT_EQ(static_cast<uint32_t>(got.cp), static_cast<uint32_t>(c.cp)) << c.name;
        EXPECT_EQ(got.length, c.length) << c.name;
        EXPECT_EQ(got.valid, c.valid) << c.name;
        // A valid character is found valid in the middle of a text too, and a broken one stays broken.
        const std::string inside = "ab" + c.bytes;
        EXPECT_EQ(platform::DecodeUtf8(inside, 2).valid, c.valid) << c.name;
        EXPECT_EQ(platform::InvalidUtf8At(inside), c.valid ? std::string_view::npos : 2) << c.name;
    }
    EXPECT_EQ(platform::InvalidUtf8At(""), std::string_view::npos);
    EXPECT_EQ(platform::InvalidUtf8At("caf\xC3\xA9 \xF0\x9F\x98\x80 ok"), std::string_view::npos);
    EXPECT_EQ(platform::InvalidUtf8At("caf\xC3\xA9 \xC3"), 6u);
}

TEST(Encoding, PercentEncodingKeepsWhatItIsAsked) {
    // The error library's own set: the range 'A' to 'z' (with [\]^_` between) and '=', but no digits.
    const std::string_view letterRange = platform::kEncodeStringKept;
    EXPECT_EQ(letterRange, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz=");
    struct Case {
        std::string bytes;
        std::string_view kept;
        const char* encoded;
    } cases[] = {
        {"AZaz09", platform::kUnreserved, "AZaz09"},
        {"-._~", platform::kUnreserved, "-._~"},
        {"-._~", platform::kLettersAndDigits, "%2D%2E%5F%7E"},
        {"1.0", platform::kLettersAndDigits, "1%2E0"},
        {"a b/c?d=e&f", platform::kUnreserved, "a%20b%2Fc%3Fd%3De%26f"},
        {"100%+", platform::kUnreserved, "100%25%2B"},
        {"\xC3\xA9\xFF", platform::kUnreserved, "%C3%A9%FF"},  // bytes, upper-case hexadecimal
        {std::string("a\0b", 3), platform::kUnreserved, "a%00b"},
        {std::string("a\0b", 3), std::string_view("ab\0", 3), "a%00b"},  // NUL is always encoded
        {"a=1_[x]", letterRange, "a=%31_[x]"},
        {"@{", letterRange, "%40%7B"},
        {"abc", "", "%61%62%63"},
        {"", platform::kUnreserved, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::PercentEncode(c.bytes, c.kept), c.encoded) << c.bytes;
        // Long texts go another way: the same bytes many times give the same encoding as many times.
        std::string bytes, encoded;
        for (int i = 0; i < 20; ++i) {
            bytes += c.bytes;
            encoded += c.encoded;
        }
        EXPECT_EQ(platform::PercentEncode(bytes, c.kept), encoded) << c.bytes;
    }
}

TEST(Encoding, PercentEncodingIgnoresTheLocale) {
    // In a Latin-1 locale isalnum() calls 0xE9 a letter; the encoding must not.
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    if (std::setlocale(LC_CTYPE, "en_US.ISO-8859-1") || std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1") ||
        std::setlocale(LC_CTYPE, "C.UTF-8")) {
        EXPECT_EQ(platform::PercentEncode("\xE9", platform::kUnreserved), "%E9");
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(platform::PercentEncode("\xE9", platform::kUnreserved), "%E9");
}

TEST(WriteAll, WritesEveryByteThroughAFullPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // More than a pipe holds, so the writer sees short writes until the reader catches up.
    std::string data(1 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::string read;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) read.append(buffer, static_cast<size_t>(n));
    });
    EXPECT_TRUE(platform::WriteAll(fds[1], data));
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(read, data);
}

TEST(WriteAll, FailsOnAClosedOrReadOnlyDescriptor) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(platform::WriteAll(fds[0], "x"));  // the read end
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_FALSE(platform::WriteAll(fds[1], "x"));
    EXPECT_TRUE(platform::WriteAll(fds[1], ""));  // nothing to write is no failure
}

}  // namespace
