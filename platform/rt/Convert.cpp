// Conversions between text and numbers as the language does them.
#include "rt/Convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "rt/DateTime.h"
#include "rt/Error.h"

namespace rt {

namespace {

// Plain ASCII test; it serves as the predicate for std::all_of in Val's fast path and drives every
// digit run in both readers.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Gives a digit's value in any base up to 16, or -1. Callers also reject a value at or past their
// radix, so '8' ends an &O number and 'g' ends any number.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An &H or &O number's bits as two's complement: 16-bit when `longSuffix` is false and they fit in 16
// bits (&HFFFF is -1, &H10000 is 65536), else 32-bit (&HFFFF& is 65535).
double RadixValue(uint32_t raw, bool longSuffix) {
    // With either flag, raw 0xFFFFFFFF comes out of the 32-bit path as -1. ParseNumber always
    // passes true, so only Val ever gets the 16-bit reading.
    if (raw <= 0xFFFFu && !longSuffix) return static_cast<int16_t>(static_cast<uint16_t>(raw));
    return static_cast<int32_t>(raw);
}

double ToDouble(const std::string& clean) {
    // Val hands over only sign, digits, point and an 'e' exponent, so strtod reads the whole
    // string. A huge exponent such as e400 yields infinity, which is raised as an overflow instead
    // of returned.
    double value = std::strtod(clean.c_str(), nullptr);
    if (!std::isfinite(value)) Raise(errOverflow);
    return value;
}

}  // namespace

double Val(std::string_view text) {
    // Digits alone, the usual text (a status code, a count), are read in place: below 10^15 the number is
    // exact, as the general reading below would give it.
    if (!text.empty() && text.size() <= 15 && std::all_of(text.begin(), text.end(), IsDigit)) {
        double value = 0;
        for (char c : text) value = value * 10 + (c - '0');
        return value;
    }
    // The language drops blanks, tabs and line feeds wherever they stand before reading.
    std::string s;
    // The cleaned text is never longer than the input, so one reservation is enough.
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') s.push_back(c);

    size_t i = 0;
    // The prefix is tested after blanks are dropped, so "& H 1F" reads the same as &H1F.
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        int radix = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        uint64_t raw = 0;
        for (i = 2; i < s.size(); ++i) {
            int d = HexDigit(s[i]);
            if (d < 0 || d >= radix) break;
            raw = raw * radix + static_cast<uint64_t>(d);
            // The check runs after each digit, so raw never grows far past 32 bits and the cast
            // below keeps every bit; nine hex digits raise an overflow.
            if (raw > 0xFFFFFFFFu) Raise(errOverflow);
        }
        // Val reads a literal as the language writes it: the Long suffix "&" keeps &HFFFF& at 65535.
        return RadixValue(static_cast<uint32_t>(raw), i < s.size() && s[i] == '&');
    }

    std::string clean;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean.push_back(s[i++]);
    while (i < s.size() && IsDigit(s[i])) clean.push_back(s[i++]);
    if (i < s.size() && s[i] == '.') {
        clean.push_back(s[i++]);
        while (i < s.size() && IsDigit(s[i])) clean.push_back(s[i++]);
    }
    // A lone sign or point, or text that starts with a letter, gives 0 here without reaching
    // strtod.
    if (clean.find_first_of("0123456789") == std::string::npos) return 0.0;
    // The exponent is kept only when digits follow its letter, so "1e" and "1e+" read as 1. A D is
    // written as 'e' because strtod knows no D.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent.push_back(s[j++]);
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) exponent.push_back(s[j++]);
            clean += exponent;
        }
    }
    return ToDouble(clean);
}

bool ParseNumber(std::string_view text, double& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // Only the ends are trimmed, unlike Val, so a blank inside the text leaves characters over and
    // fails the final check.
    if (text.empty()) return false;

    // Needs at least one digit after the prefix, so "&H" alone is not a number; '&' followed by
    // any other letter is rejected rather than read as decimal.
    if (text.size() >= 3 && text[0] == '&') {
        int radix = (text[1] == 'H' || text[1] == 'h') ? 16 : (text[1] == 'O' || text[1] == 'o') ? 8 : 0;
        if (radix == 0) return false;
        uint64_t raw = 0;
        for (char c : text.substr(2)) {
            int d = HexDigit(c);
            if (d < 0 || d >= radix) return false;
            raw = raw * radix + static_cast<uint64_t>(d);
            // Unlike Val, too many digits make the text not a number rather than raising an error.
            if (raw > 0xFFFFFFFFu) return false;
        }
        // The coercions read the digits as a 32-bit number: CLng("&HF000") is 61440, "&HFFFFFFFF" is -1.
        value = RadixValue(static_cast<uint32_t>(raw), true);
        return true;
    }

    std::string clean;
    size_t i = 0;
    if (text[i] == '+' || text[i] == '-') clean.push_back(text[i++]);
    // digits guards the comma. A comma before any digit, as in ",5", ends the loop and then fails
    // the end check. Commas after a digit are dropped, so "1,,0" reads as 10.
    bool digits = false;
    // Thousands separators are accepted between digits of the whole part, as in "1,000".
    while (i < text.size() && (IsDigit(text[i]) || (text[i] == ',' && digits))) {
        if (text[i] != ',') {
            clean.push_back(text[i]);
            digits = true;
        }
        ++i;
    }
    // A fraction may stand without a whole part, as in ".5"; its digits alone satisfy the digit
    // check.
    if (i < text.size() && text[i] == '.') {
        clean.push_back(text[i++]);
        while (i < text.size() && IsDigit(text[i])) {
            clean.push_back(text[i++]);
            digits = true;
        }
    }
    if (!digits) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        clean.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean.push_back(text[i++]);
        // An exponent letter must be followed by digits, so "1e" is not a number here, though Val
        // reads it as 1.
        if (i >= text.size() || !IsDigit(text[i])) return false;
        while (i < text.size() && IsDigit(text[i])) clean.push_back(text[i++]);
    }
    // Any leftover character rejects the whole text, so "12abc" fails here where Val gives 12.
    if (i != text.size()) return false;
    double parsed = std::strtod(clean.c_str(), nullptr);
    if (!std::isfinite(parsed)) return false;
    // A parsed -0 becomes +0, so "-0" gives plain zero.
    value = parsed == 0.0 ? 0.0 : parsed;
    return true;
}

std::string NumberText(double value, int digits) {
    if (std::isnan(value)) return "-1.#IND";
    if (std::isinf(value)) return value > 0 ? "1.#INF" : "-1.#INF";
    // Both zeros, -0.0 included, take this branch.
    if (value == 0.0) return "0";
    char buffer[64];
    // %.*e rounds to `digits` significant digits first, and the digits are then taken apart from
    // that text. For example, 1234.5 with 15 digits gives mantissa "12345" after the trailing
    // zeros go, and exponent 3.
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
    std::string s = buffer;
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    size_t e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string mantissa;
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') mantissa.push_back(s[i]);
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

    std::string out = negative ? "-" : "";
    // Scientific form applies when the exponent is below -4 or reaches the digit count. For
    // example, 0.00001 has exponent -5 and mantissa "1", giving "1E-05"; %02d keeps at least two
    // exponent digits.
    if (exponent < -4 || exponent >= digits) {
        out += mantissa[0];
        if (mantissa.size() > 1) {
            out += '.';
            out.append(mantissa, 1, std::string::npos);
        }
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp;
    } else if (exponent < 0) {
        // For 0.0123 the exponent is -2, so one zero goes between the point and mantissa "123",
        // giving "0.0123".
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
    } else {
        // The whole part takes exponent + 1 digits. A shorter mantissa is padded with zeros, so
        // 1.5E14 becomes "150000000000000"; a longer one is split by a point, so 1234.5 becomes
        // "1234" "." "5".
        size_t whole = static_cast<size_t>(exponent) + 1;
        if (mantissa.size() <= whole) {
            out += mantissa + std::string(whole - mantissa.size(), '0');
        } else {
            out += mantissa.substr(0, whole) + "." + mantissa.substr(whole);
        }
    }
    return out;
}

// These conversions hand over to Variant's own coercions, so rounding, ranges and errors are
// Variant's.
std::string CStr(const Variant& value) {
    return value.AsString();
}
int32_t CLng(const Variant& value) {
    return value.AsLong();
}
int16_t CInt(const Variant& value) {
    return value.AsInteger();
}
bool CBool(const Variant& value) {
    return value.AsBoolean();
}
double CDate(const Variant& value) {
    return value.AsDate();
}
bool IsDate(const Variant& value) {
    // A date value always counts, and text counts when ParseDate accepts it. Every other kind,
    // numbers included, is not a date.
    if (value.Kind() == vbDate) return true;
    if (value.Kind() != vbString) return false;
    double ignored;
    return ParseDate(value.AsString(), ignored);
}

}  // namespace rt
