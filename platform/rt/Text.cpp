// String functions over UTF-8: characters are decoded one by one, an invalid byte standing for one
// character (U+FFFD), so no input can make a function crash, loop or cut a character in two.
#include "rt/Text.h"

#include <algorithm>

#include "core/Bstr.h"
#include "core/Encoding.h"
#include "rt/Error.h"

namespace rt {

namespace {

// Decodes the character at byte i and moves i past it; an invalid or cut sequence is one byte long.
char32_t Decode(std::string_view s, size_t& i) {
    const platform::Utf8Char c = platform::DecodeUtf8(s, i);
    // A valid sequence advances by its length and an invalid byte by one, so every loop over
    // Decode always progresses.
    i += c.valid ? c.length : 1;
    return c.cp;
}

std::string EncodeOne(char32_t cp) {
    std::string s;
    platform::AppendUtf8(s, cp);
    return s;
}

// Byte offset of the character with 0-based index `chars`, or the text's size when it has fewer.
size_t OffsetOf(std::string_view s, int64_t chars) {
    // A count of zero or less gives offset 0. For example, in "aé" (three bytes), chars 2 gives 3.
    size_t i = 0;
    for (; i < s.size() && chars > 0; --chars) Decode(s, i);
    return i;
}

// Folds ASCII, blocks where the two cases sit 32 or 80 apart (with single code points left out),
// and Latin Extended-A pairs. For example, 0x41 gives 0x61, and 0x100 | 1 gives 0x101.
char32_t Lower(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c == 0x178) return 0xFF;
    if (c == 0x130) return 'i';
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    // In these ranges the capital is odd: 0x139 gives 0x13A.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    return c;
}

char32_t Upper(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c == 0xFF) return 0x178;
    // Lower and Upper are not exact inverses: Lower(0x130) is 'i', and Upper('i') is 'I'. 0x131 is
    // kept out of the even/odd pairing.
    if ((c >= 0x100 && c <= 0x137 && c != 0x131) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    return c;
}

// Decoded text: code points (folded to lower case for text compare) and the byte offset of each, so a
// match found on code points maps back to the original bytes.
struct Chars {
    std::u32string cps;
    // There are cps.size() + 1 offsets, so Slice may end at cps.size().
    std::vector<size_t> offsets;  // one per character, plus the end
};

// Under vbTextCompare the code points are folded to lower case, so the search ignores case, while
// offsets still point into the original bytes, so the results keep their case.
Chars Decoded(std::string_view s, VbCompareMethod compare) {
    Chars c;
    size_t i = 0;
    while (i < s.size()) {
        c.offsets.push_back(i);
        char32_t cp = Decode(s, i);
        c.cps.push_back(compare == vbTextCompare ? Lower(cp) : cp);
    }
    c.offsets.push_back(s.size());
    return c;
}

// First match of find in text at or after character index `from`, or npos.
size_t FindChars(const Chars& text, const Chars& find, size_t from) {
    if (from > text.cps.size()) return std::u32string::npos;
    return text.cps.find(find.cps, from);
}

// Requires from <= to <= cps.size().
std::string_view Slice(std::string_view s, const Chars& c, size_t from, size_t to) {
    return s.substr(c.offsets[from], c.offsets[to] - c.offsets[from]);
}

// cp1252's characters 0x80..0x9F, the Western code page's own part beyond Latin-1.
const char16_t kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                  0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};

}  // namespace

std::string SanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each invalid byte becomes the three-byte encoding of U+FFFD, so the output can be longer
    // than the reserve.
    for (size_t i = 0; i < text.size();) platform::AppendUtf8(out, Decode(text, i));
    return out;
}

std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out.push_back(Decode(text, i));
    return out;
}

int32_t Len(std::string_view text) {
    int32_t n = 0;
    // Each invalid byte counts as one character; "é" (two bytes) gives 1.
    for (size_t i = 0; i < text.size(); ++n) Decode(text, i);
    return n;
}

std::string Left(std::string_view text, int32_t length) {
    if (length < 0) Raise(errInvalidProcedureCall);
    // A length past the end gives the whole text, because OffsetOf stops at its size.
    return std::string(text.substr(0, OffsetOf(text, length)));
}

std::string Right(std::string_view text, int32_t length) {
    if (length < 0) Raise(errInvalidProcedureCall);
    int32_t total = Len(text);
    if (length >= total) return std::string(text);
    // For "héllo" with length 2, total is 5 and the cut falls at character 3, giving "lo".
    return std::string(text.substr(OffsetOf(text, total - length)));
}

std::string Chr(int32_t code) {
    if (code < 0 || code > 255) Raise(errInvalidProcedureCall);
    // Codes 0x80..0x9F come from kCp1252High (Chr(0x80) gives kCp1252High[0]); others are taken as
    // code points, so Chr(0x41) gives "A".
    if (code >= 0x80 && code < 0xA0) return EncodeOne(kCp1252High[code - 0x80]);
    return EncodeOne(static_cast<char32_t>(code));
}

std::string LCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t from = i;
        char32_t c = Decode(text, i);
        // This also matches a genuine U+FFFD, whose copied bytes are the same as its re-encoding.
        if (c == platform::kReplacementCharacter)
            out.append(text.substr(from, i - from));  // invalid bytes pass unchanged
        else
            platform::AppendUtf8(out, Lower(c));
    }
    return out;
}

std::string UCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t from = i;
        char32_t c = Decode(text, i);
        if (c == platform::kReplacementCharacter)
            out.append(text.substr(from, i - from));
        else
            platform::AppendUtf8(out, Upper(c));
    }
    return out;
}

std::string Trim(std::string_view text) {
    // Only the space character is trimmed; text that is empty or all spaces gives "". The space
    // byte never occurs inside a multi-byte sequence.
    size_t from = text.find_first_not_of(' ');
    if (from == std::string_view::npos) return std::string();
    return std::string(text.substr(from, text.find_last_not_of(' ') - from + 1));
}

std::string Replace(std::string_view text, std::string_view find, std::string_view replacement, int32_t start,
                    int32_t count, VbCompareMethod compare) {
    // start is a 1-based character index, and the result begins there, dropping the text before
    // it; count -1 means every match.
    if (start < 1 || count < -1) Raise(errInvalidProcedureCall);
    Chars t = Decoded(text, compare);
    if (static_cast<size_t>(start) > t.cps.size()) return {};
    size_t pos = static_cast<size_t>(start - 1);
    if (find.empty() || count == 0) return std::string(Slice(text, t, pos, t.cps.size()));
    Chars f = Decoded(find, compare);
    std::string out;
    for (int32_t done = 0; count == -1 || done < count; ++done) {
        size_t at = FindChars(t, f, pos);
        if (at == std::u32string::npos) break;
        out.append(Slice(text, t, pos, at));
        out.append(replacement);
        // The search resumes after the replaced match, so matches never overlap: Replace("aXbX",
        // "x", "-", 1, -1, vbTextCompare) gives "a-b-".
        pos = at + f.cps.size();
    }
    out.append(Slice(text, t, pos, t.cps.size()));
    return out;
}

std::vector<std::string> SplitToVector(std::string_view text, std::string_view delimiter, int32_t count,
                                       VbCompareMethod compare) {
    if (count < -1) Raise(errInvalidProcedureCall);
    std::vector<std::string> parts;
    if (text.empty() || count == 0) return parts;
    if (delimiter.empty() || count == 1) return {std::string(text)};
    Chars t = Decoded(text, compare);
    Chars d = Decoded(delimiter, compare);
    size_t pos = 0;
    // count limits the number of parts, the last one keeping the rest: "a,b,c" split on "," with
    // count 2 gives "a" and "b,c".
    while (count == -1 || static_cast<int32_t>(parts.size()) < count - 1) {
        size_t at = FindChars(t, d, pos);
        if (at == std::u32string::npos) break;
        parts.emplace_back(Slice(text, t, pos, at));
        pos = at + d.cps.size();
    }
    parts.emplace_back(Slice(text, t, pos, t.cps.size()));
    return parts;
}

Array Split(std::string_view text, std::string_view delimiter, int32_t count, VbCompareMethod compare) {
    std::vector<Variant> values;
    for (std::string& part : SplitToVector(text, delimiter, count, compare))
        values.emplace_back(std::move(part));
    return Array::FromValues(vbString, std::move(values));
}

int32_t StrComp(std::string_view a, std::string_view b, VbCompareMethod compare) {
    int c =
        compare == vbTextCompare ? Decoded(a, compare).cps.compare(Decoded(b, compare).cps) : a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace rt
