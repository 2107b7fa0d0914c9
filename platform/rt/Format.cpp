// Format: named formats, numeric digit-place patterns and date patterns.
#include "rt/Format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/NoCase.h"
#include "rt/Convert.h"
#include "rt/DateTime.h"
#include "rt/Error.h"
#include "rt/Text.h"

namespace rt {

namespace {

// Decimal digits of |value| rounded half away from zero to `decimals` places, read from its 15
// significant digits as the language does (so 2.675 counts as 2.675, not as its binary neighbour).
void RoundedDigits(double value, int decimals, std::string& whole, std::string& fraction) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string digits;
    for (const char* p = buffer; *p && *p != 'e'; ++p)
        if (*p != '.') digits.push_back(*p);
    int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
    // digits[k] has weight 10^(exponent - k); keep those of weight >= 10^-decimals.
    int keep = exponent + 1 + decimals;
    if (value == 0.0 || keep < 0) {
        whole.clear();
        fraction.assign(static_cast<size_t>(decimals), '0');
        return;
    }
    bool up = static_cast<size_t>(keep) < digits.size() && digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep), '0');
    int pointAt = exponent + 1;  // digits before the decimal point
    if (up) {
        int k = keep - 1;
        for (; k >= 0 && digits[static_cast<size_t>(k)] == '9'; --k) digits[static_cast<size_t>(k)] = '0';
        if (k >= 0) {
            ++digits[static_cast<size_t>(k)];
        } else {
            digits.insert(digits.begin(), '1');
            ++pointAt;
        }
    }
    if (pointAt <= 0) {
        digits.insert(0, static_cast<size_t>(-pointAt), '0');
        pointAt = 0;
    }
    whole = digits.substr(0, static_cast<size_t>(pointAt));
    fraction = digits.substr(static_cast<size_t>(pointAt));
    fraction.resize(static_cast<size_t>(decimals), '0');
    size_t first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? std::string() : whole.substr(first);
}

// One section of a numeric pattern, split into its parts.
struct NumberPattern {
    std::vector<std::string>
        intLiterals;         // literal text before integer place k (k = 0 .. places), last = after
    std::string intPlaces;   // "0" and "#" of the whole part
    std::string fracPlaces;  // "0" and "#" after the point
    std::vector<std::string> fracLiterals;  // literal text after fraction place k
    bool point = false, grouping = false, percent = false;
    bool exponent = false, exponentPlus = false;
    char exponentLetter = 'E';
    int exponentDigits = 0;
    std::string suffix;  // literals after the exponent
};

NumberPattern ParseNumberPattern(std::string_view s) {
    NumberPattern p;
    p.intLiterals.emplace_back();
    std::string* literal = &p.intLiterals.back();
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos) close = s.size();
            literal->append(s.substr(i + 1, close - i - 1));
            i = close;
        } else if (c == '\\') {
            if (i + 1 < s.size()) literal->push_back(s[++i]);
        } else if ((c == '0' || c == '#') && !p.exponent) {
            if (p.point) {
                p.fracPlaces.push_back(c);
                p.fracLiterals.emplace_back();
                literal = &p.fracLiterals.back();
            } else {
                p.intPlaces.push_back(c);
                p.intLiterals.emplace_back();
                literal = &p.intLiterals.back();
            }
        } else if (c == '.' && !p.point && !p.exponent) {
            p.point = true;
            // Literals after the point come before the first fraction place.
            p.fracLiterals.emplace_back();
            literal = &p.fracLiterals.back();
        } else if (c == ',' && !p.point && !p.intPlaces.empty()) {
            p.grouping = true;
        } else if (c == '%') {
            p.percent = true;
            literal->push_back(c);
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-') &&
                   !p.exponent) {
            p.exponent = true;
            p.exponentLetter = c;
            p.exponentPlus = s[i + 1] == '+';
            i += 2;
            while (i < s.size() && (s[i] == '0' || s[i] == '#')) {
                ++p.exponentDigits;
                ++i;
            }
            --i;
            literal = &p.suffix;
        } else {
            literal->push_back(c);
        }
    }
    return p;
}

std::string Grouped(const std::string& digits) {
    std::string out;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (k && (digits.size() - k) % 3 == 0) out.push_back(',');
        out.push_back(digits[k]);
    }
    return out;
}

// Formats |value| (the sign is the caller's) with one section.
std::string FormatSection(double value, const NumberPattern& p) {
    if (p.percent) value *= 100.0;
    int decimals = static_cast<int>(p.fracPlaces.size());
    int exponent = 0;
    if (p.exponent && value != 0.0) {
        int places = std::max<int>(1, static_cast<int>(p.intPlaces.size()));
        exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)))) - (places - 1);
        double mantissa = value / std::pow(10.0, exponent);
        std::string w, f;
        RoundedDigits(mantissa, decimals, w, f);
        if (static_cast<int>(w.size()) > places) ++exponent;  // 9.99 rounded up to 10.0
        value = value / std::pow(10.0, exponent);
    }
    std::string whole, fraction;
    RoundedDigits(value, decimals, whole, fraction);

    std::string out;
    // Whole part: places filled from the right; the leftmost place takes any extra digits.
    size_t places = p.intPlaces.size();
    if (p.grouping) {
        size_t zeros = std::count(p.intPlaces.begin(), p.intPlaces.end(), '0');
        std::string digits = whole;
        if (digits.size() < zeros) digits.insert(0, zeros - digits.size(), '0');
        out += p.intLiterals.front() + Grouped(digits);
        for (size_t k = 1; k < p.intLiterals.size(); ++k) out += p.intLiterals[k];
    } else {
        std::vector<std::string> cell(places);
        for (size_t r = 0; r < places; ++r) {
            size_t k = places - 1 - r;
            if (r < whole.size())
                cell[k] = whole[whole.size() - 1 - r];
            else if (p.intPlaces[k] == '0')
                cell[k] = "0";
        }
        if (places > 0 && whole.size() > places) cell[0] = whole.substr(0, whole.size() - places) + cell[0];
        if (places == 0) out += whole;  // a pattern with no whole places still shows the whole part
        for (size_t k = 0; k < places; ++k) out += p.intLiterals[k] + cell[k];
        out += p.intLiterals.back();
    }
    if (p.point) {
        size_t lastZero = p.fracPlaces.find_last_of('0');
        size_t shown = fraction.find_last_not_of('0');
        shown = shown == std::string::npos ? 0 : shown + 1;
        if (lastZero != std::string::npos) shown = std::max(shown, lastZero + 1);
        out += ".";
        out += p.fracLiterals.front();
        for (size_t k = 0; k < p.fracPlaces.size(); ++k) {
            if (k < shown) out.push_back(fraction[k]);
            out += p.fracLiterals[k + 1];
        }
    }
    if (p.exponent) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%c%s%0*d", p.exponentLetter,
                      exponent < 0 ? "-" : (p.exponentPlus ? "+" : ""), p.exponentDigits, std::abs(exponent));
        out += buffer;
        out += p.suffix;
    }
    return out;
}

std::vector<std::string_view> Sections(std::string_view pattern) {
    std::vector<std::string_view> sections;
    size_t from = 0;
    bool quoted = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '"')
            quoted = !quoted;
        else if (pattern[i] == '\\')
            ++i;
        else if (pattern[i] == ';' && !quoted) {
            sections.push_back(pattern.substr(from, i - from));
            from = i + 1;
        }
    }
    sections.push_back(pattern.substr(std::min(from, pattern.size())));
    return sections;
}

std::string FormatNumber(double value, std::string_view pattern) {
    std::vector<std::string_view> sections = Sections(pattern);
    bool negative = value < 0;
    std::string_view section = sections[0];
    bool signInPattern = false;
    if (negative && sections.size() > 1 && !sections[1].empty()) {
        section = sections[1];
        signInPattern = true;  // the negative section writes its own sign or parentheses
    }
    NumberPattern p = ParseNumberPattern(section);
    std::string text = FormatSection(std::fabs(value), p);
    bool zero = text.find_first_of("123456789") == std::string::npos;
    if ((value == 0.0 || (zero && !p.exponent)) && sections.size() > 2 && !sections[2].empty())
        return FormatSection(0.0, ParseNumberPattern(sections[2]));
    // A value that rounds to zero loses its sign: "-0" is never written.
    if (negative && !signInPattern && !zero) text = "-" + text;
    return text;
}

// --- dates --------------------------------------------------------------------------------------------

std::string Two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string FormatDate(double date, std::string_view s);

std::string FormatDateToken(double date, std::string_view token, bool minute, bool twelveHour) {
    int y = Year(date), mo = Month(date), d = Day(date), h = Hour(date), n = Minute(date), sec = Second(date);
    int hour = twelveHour ? (h % 12 == 0 ? 12 : h % 12) : h;
    char c = platform::LowerAscii(token[0]);
    size_t len = token.size();
    switch (c) {
        case 'd':
            if (len == 1) return std::to_string(d);
            if (len == 2) return Two(d);
            if (len == 3) return WeekdayName(Weekday(date), true);
            if (len == 4) return WeekdayName(Weekday(date));
            if (len == 5) return FormatDate(date, "m/d/yyyy");
            return FormatDate(date, "dddd, mmmm d, yyyy");
        case 'm':
            if (minute) return len == 1 ? std::to_string(n) : Two(n);
            if (len == 1) return std::to_string(mo);
            if (len == 2) return Two(mo);
            return MonthName(mo, len == 3);
        case 'y':
            if (len == 1) return std::to_string(static_cast<int>(date - DateSerial(y, 1, 1)) + 1);
            if (len == 2) return Two(y % 100);
            return std::to_string(y);
        case 'h':
            return len == 1 ? std::to_string(hour) : Two(hour);
        case 'n':
            return len == 1 ? std::to_string(n) : Two(n);
        case 's':
            return len == 1 ? std::to_string(sec) : Two(sec);
        case 'w':
            if (len == 1) return std::to_string(Weekday(date));
            return std::to_string(DateDiff("ww", DateSerial(y, 1, 1), date) + 1);
        case 'q':
            return std::to_string((mo - 1) / 3 + 1);
        case 't':
            return FormatDate(date, "h:mm:ss AM/PM");
        case 'c':
            return DateText(date);
        default:
            return std::string(token);
    }
}

// The length of the AM/PM marker ("am/pm", "a/p" or "ampm", in any case) the text starts with, or 0.
size_t AmPmLength(std::string_view text) {
    for (std::string_view marker : {"am/pm", "a/p", "ampm"})
        if (platform::StartsWithNoCase(text, marker)) return marker.size();
    return 0;
}

bool IsDateLetter(char c) {
    c = platform::LowerAscii(c);
    return c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 'n' || c == 's' || c == 'w' || c == 'q' ||
           c == 't' || c == 'c';
}

std::string FormatDate(double date, std::string_view s) {
    struct Token {
        std::string text;
        bool field;
    };
    std::vector<Token> tokens;
    bool twelveHour = false;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == '"') {
            size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos) close = s.size();
            tokens.push_back({std::string(s.substr(i + 1, close - i - 1)), false});
            i = close + 1;
        } else if (c == '\\') {
            if (i + 1 < s.size()) tokens.push_back({std::string(1, s[i + 1]), false});
            i += 2;
        } else if (const size_t len = AmPmLength(s.substr(i))) {
            tokens.push_back({std::string(s.substr(i, len)), true});
            twelveHour = true;
            i += len;
        } else if (IsDateLetter(c)) {
            size_t j = i;
            while (j < s.size() && platform::LowerAscii(s[j]) == platform::LowerAscii(c)) ++j;
            tokens.push_back({std::string(s.substr(i, j - i)), true});
            i = j;
        } else {
            tokens.push_back({std::string(1, c), false});
            ++i;
        }
    }
    std::string out;
    bool afterHour = false;
    int h = Hour(date);
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (!t.field) {
            out += t.text;
            continue;
        }
        char c = platform::LowerAscii(t.text[0]);
        if (c == 'a' && t.text.size() > 1 && (t.text[1] == '/' || t.text.size() == 4 || t.text[2] == '/')) {
            bool pm = h >= 12;
            if (t.text.size() == 3)
                out += pm ? (t.text[2] == 'p' ? "p" : "P") : (t.text[0] == 'a' ? "a" : "A");
            else if (t.text.size() == 4)
                out += pm ? "PM" : "AM";
            else
                out += pm ? t.text.substr(3, 2) : t.text.substr(0, 2);
            continue;
        }
        bool minute = false;
        if (c == 'm' && t.text.size() <= 2) {
            minute = afterHour;
            for (size_t j = k + 1; j < tokens.size() && !minute; ++j)
                if (tokens[j].field) {
                    minute = platform::LowerAscii(tokens[j].text[0]) == 's';
                    break;
                }
        }
        out += FormatDateToken(date, t.text, minute, twelveHour);
        afterHour = c == 'h';
    }
    return out;
}

bool IsDatePattern(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') {
            size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (s[i] == '\\') {
            ++i;
        } else if ((s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            ++i;
        } else if (IsDateLetter(s[i]) || s[i] == '/' || s[i] == ':') {
            return true;
        }
    }
    return false;
}

std::string_view Named(std::string_view pattern, bool& isDate) {
    struct NamedFormat {
        const char* name;
        const char* pattern;
        bool date;
    };
    static const NamedFormat names[] = {
        {"Currency", "$#,##0.00;($#,##0.00)", false},
        {"Fixed", "0.00", false},
        {"Standard", "#,##0.00", false},
        {"Percent", "0.00%", false},
        {"Scientific", "0.00E+00", false},
        {"Long Date", "dddd, mmmm d, yyyy", true},
        {"Medium Date", "dd-mmm-yy", true},
        {"Short Date", "m/d/yyyy", true},
        {"Long Time", "h:mm:ss AM/PM", true},
        {"Medium Time", "hh:mm AM/PM", true},
        {"Short Time", "hh:mm", true},
    };
    for (const NamedFormat& n : names)
        if (StrComp(pattern, n.name, vbTextCompare) == 0) {
            isDate = n.date;
            return n.pattern;
        }
    return {};
}

}  // namespace

std::string Format(const Variant& value, std::string_view pattern) {
    if (value.IsNull()) return {};
    if (pattern.empty()) return value.IsEmpty() ? std::string() : value.AsString();

    bool yesNo = StrComp(pattern, "Yes/No", vbTextCompare) == 0;
    bool trueFalse = StrComp(pattern, "True/False", vbTextCompare) == 0;
    bool onOff = StrComp(pattern, "On/Off", vbTextCompare) == 0;
    if (yesNo || trueFalse || onOff) {
        if (!value.IsNumeric()) return value.AsString();
        bool on = value.AsDouble() != 0.0;
        return yesNo ? (on ? "Yes" : "No") : trueFalse ? (on ? "True" : "False") : (on ? "On" : "Off");
    }
    if (StrComp(pattern, "General Number", vbTextCompare) == 0)
        return value.IsNumeric() ? NumberText(value.AsDouble()) : value.AsString();
    if (StrComp(pattern, "General Date", vbTextCompare) == 0) return DateText(value.AsDate());

    bool isDate = false;
    std::string_view named = Named(pattern, isDate);
    if (!named.empty())
        pattern = named;
    else
        isDate = IsDatePattern(pattern);

    if (isDate) {
        if (value.Kind() == vbString && !IsDate(value) && !value.IsNumeric()) return value.AsString();
        return FormatDate(value.AsDate(), pattern);
    }
    if (value.Kind() == vbDate) return FormatNumber(value.AsDouble(), pattern);
    if (!value.IsNumeric()) return value.AsString();
    return FormatNumber(value.AsDouble(), pattern);
}

}  // namespace rt
