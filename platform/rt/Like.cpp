// Like: the pattern is compiled to one-character tests and stars, then matched with the greedy-star
// method, which backs up only to the last star and so never takes exponential time.
#include "rt/Like.h"

#include <string>
#include <vector>

#include "rt/Error.h"
#include "rt/Text.h"

namespace rt {

namespace {

struct Range {
    char32_t from, to;
};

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
                for (const Range& r : ranges) in = in || (c >= r.from && c <= r.to);
                return in != negate;
            }
            default:
                return false;
        }
    }
};

std::vector<Item> Compile(const std::u32string& p) {
    std::vector<Item> items;
    for (size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        if (c == '*') {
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
    std::erase_if(items, [](const Item& item) { return item.kind == Item::Nothing; });
    return items;
}

}  // namespace

bool Like(std::string_view text, std::string_view pattern) {
    std::vector<Item> items = Compile(CodePoints(pattern));
    std::u32string t = CodePoints(text);
    size_t ti = 0, pi = 0;
    size_t starItem = std::string::npos, starText = 0;
    while (ti < t.size()) {
        if (pi < items.size() && items[pi].kind == Item::Star) {
            starItem = pi++;
            starText = ti;
        } else if (pi < items.size() && items[pi].Matches(t[ti])) {
            ++pi;
            ++ti;
        } else if (starItem != std::string::npos) {
            pi = starItem + 1;
            ti = ++starText;
        } else {
            return false;
        }
    }
    while (pi < items.size() && items[pi].kind == Item::Star) ++pi;
    return pi == items.size();
}

}  // namespace rt
