/*
 * Checks Like pattern matching: ? matches any one character, * any run, # one digit, and bracket
 * lists take ranges and ! negation. Matching is case-sensitive. A character means a decoded UTF-8
 * character rather than a byte, and an unclosed list raises error 93.
 */
#include "rt/Like.h"

#include <gtest/gtest.h>

#include <string>

#include "rt/Error.h"

namespace {

// Inside brackets, *, ? and # are literal, and a trailing - is literal too. An empty list []
// matches and consumes nothing, while [!] matches any one character.
TEST(Like, Patterns) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"aBBBa", "a*a", true},
        {"F", "[A-Z]", true},
        {"F", "[!A-Z]", false},
        {"a2a", "a#a", true},
        {"aM5b", "a[L-P]#[!c-e]", true},
        {"BAT123khg", "B?T*", true},
        {"CAT123khg", "B?T*", false},
        {"abc", "ABC", false},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"*", "[*]", true},
        {"x", "[*]", false},
        {"?", "[?]", true},
        {"#", "[#]", true},
        {"ab", "a[]b", true},
        {"-", "[a-]", true},
        {"é", "?", true},
        {"éa", "[é]a", true},
        {"abc", "a*c*", true},
        {"abc", "*b", false},
        {"mississippi", "*sip*", true},
        {"file.txt", "*.txt", true},
        {"file.txt", "*.TXT", false},
        {"a", "[!]", true},
        {"200", "2*", true},
        {"404", "2*", false},
        {"2", "2*", true},
        {"a1", "a#", true},
        {"ab", "a#", false},
        {"abc", "a**c", true},
        {"ac", "a?*c", false},
        {"abXc", "a*?c", true},
        {"é2", "?#", true},
        {"a2", "?*#", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rt::Like(c.text, c.pattern), c.match) << c.text << " Like " << c.pattern;
}

TEST(Like, UnclosedListIsAnInvalidPattern) {
    try {
        rt::Like("a", "[a");
        FAIL();
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 93);
    }
}

// 200 stars over 20000 characters must still finish. The final case adds 0xFF, which counts as a
// character but not as a digit.
TEST(Like, PathologicalPatternsFinish) {
    std::string text(20000, 'a');
    std::string pattern;
    for (int k = 0; k < 200; ++k) pattern += "*a";
    EXPECT_TRUE(rt::Like(text, pattern));
    EXPECT_FALSE(rt::Like(text, pattern + "b"));
    EXPECT_FALSE(rt::Like(text + "\xff", pattern + "#"));  // invalid byte counts as one character
}

}  // namespace
