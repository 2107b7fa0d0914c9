// Like: the pattern is compiled to one-character tests and stars, then matched with the greedy-star
// method, which backs up only to the last star and so never takes exponential time.
#include "rt/Like.h"

#include <string>
#include <vector>

#include "core/Encoding.h"
#include "rt/Error.h"
#include "rt/Text.h"

namespace rt {

namespace {

// One inclusive span of code points in a set; a single listed character is stored with from equal
// to to.
struct Range {
    char32_t from, to;
};

// One compiled pattern element: ch is used only by Char, and negate and ranges only by Set.
struct Item {
    enum Kind { Star, Any, Digit, Char, Set, Nothing } kind;
    explicit Item(Kind k) : kind(k) {}
    char32_t ch = 0;
    bool negate = false;
    std::vector<Range> ranges;

    bool Matches(char32_t c) const {
        switch (kind) {
            case Any:
                return true;
            case Digit:
                return c >= '0' && c <= '9';
            case Char:
                return c == ch;
            case Set: {
                bool in = false;
                // A character inside any range counts as in the set, and negate then flips the
                // answer, so "[!a-z]" matches 'Q'.
                for (const Range& r : ranges) in = in || (c >= r.from && c <= r.to);
                return in != negate;
            }
            default:
                return false;
        }
    }
};

// Turns the code points into items, raising 93 for a "[" with no later "]" or for a range written
// high to low such as "[z-a]".
std::vector<Item> Compile(const std::u32string& p) {
    std::vector<Item> items;
    for (size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        if (c == '*') {
            // Consecutive stars fold into one item, so "a**b" compiles the same as "a*b".
            if (items.empty() || items.back().kind != Item::Star) items.push_back(Item(Item::Star));
        } else if (c == '?') {
            items.push_back(Item(Item::Any));
        } else if (c == '#') {
            items.push_back(Item(Item::Digit));
        } else if (c == '[') {
            size_t close = p.find(U']', i + 1);
            if (close == std::u32string::npos) Raise(93);
            Item set(Item::Set);
            size_t k = i + 1;
            // "[!]" leaves a negated set with no ranges, which matches any one character.
            if (k < close && p[k] == '!') {
                set.negate = true;
                ++k;
            }
            if (k == close && !set.negate) {
                items.push_back(Item(Item::Nothing));  // "[]" matches the empty string
                i = close;
                continue;
            }
            for (; k < close; ++k) {
                // A "-" is a range only with a character on each side, so in "[a-]" both 'a' and
                // '-' are plain members.
                if (k + 2 < close && p[k + 1] == '-') {
                    if (p[k] > p[k + 2]) Raise(93);
                    set.ranges.push_back({p[k], p[k + 2]});
                    k += 2;
                } else {
                    set.ranges.push_back({p[k], p[k]});
                }
            }
            items.push_back(std::move(set));
            i = close;
        } else {
            Item literal(Item::Char);
            literal.ch = c;
            items.push_back(literal);
        }
    }
    // Nothing items are dropped after compiling, so "a[]b" matches "ab".
    std::erase_if(items, [](const Item& item) { return item.kind == Item::Nothing; });
    return items;
}

// The greedy-star match of `length` characters against `count` pattern items.
template <class IsStar, class Matches>
bool GreedyMatch(size_t length, size_t count, IsStar isStar, Matches matches) {
    // starItem and starText record the last star seen and the text position it began absorbing
    // from; npos means no star yet.
    size_t ti = 0, pi = 0;
    size_t starItem = std::string::npos, starText = 0;
    while (ti < length) {
        if (pi < count && isStar(pi)) {
            starItem = pi++;
            starText = ti;
        } else if (pi < count && matches(pi, ti)) {
            ++pi;
            ++ti;
        } else if (starItem != std::string::npos) {
            pi = starItem + 1;
            ti = ++starText;
        } else {
            return false;
        }
    }
    while (pi < count && isStar(pi)) ++pi;
    return pi == count;
}

}  // namespace

bool Like(std::string_view text, std::string_view pattern) {
    // ASCII text and a pattern without a set, the usual case ("2*"), match straight on the bytes: each byte
    // is its own character, and a run of stars acts as one.
    if (pattern.find('[') == std::string_view::npos && platform::IsAscii(pattern) && platform::IsAscii(text))
        return GreedyMatch(
            text.size(), pattern.size(), [&](size_t p) { return pattern[p] == '*'; },
            [&](size_t p, size_t t) {
                // In this byte path "?" matches any byte and "#" only an ASCII digit; every other
                // byte must be equal.
                const char c = pattern[p];
                return c == '?' || (c == '#' ? text[t] >= '0' && text[t] <= '9' : c == text[t]);
            });
    // Sets or non-ASCII input go through code points, so a multi-byte character counts as one
    // position.
    const std::vector<Item> items = Compile(CodePoints(pattern));
    const std::u32string t = CodePoints(text);
    return GreedyMatch(
        t.size(), items.size(), [&](size_t p) { return items[p].kind == Item::Star; },
        [&](size_t p, size_t i) { return items[p].Matches(t[i]); });
}

}  // namespace rt
