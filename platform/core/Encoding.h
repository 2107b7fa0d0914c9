// Byte encodings every part of the system reads and writes: UTF-8 to and from code points,
// percent-encoding for addresses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Whether every byte is below 0x80. Whole words at a time: a byte of 0x80 or more is the one with its top
// bit set. A text shorter than a word is read as two words of half its size or so, overlapping, so no byte
// is looked at alone and none past the end.
inline bool IsAscii(std::string_view text) {
    const char* at = text.data();
    const size_t size = text.size();
    const auto high = [](const char* from, auto word) {
        std::memcpy(&word, from, sizeof word);
        return (word & static_cast<decltype(word)>(0x8080808080808080ull)) != 0;
    };
    if (size >= 8) {
        for (size_t i = 0; i + 8 <= size; i += 8)
            if (high(at + i, uint64_t())) return false;
        return !high(at + size - 8, uint64_t());
    }
    if (size >= 4) return !high(at, uint32_t()) && !high(at + size - 4, uint32_t());
    if (size >= 2) return !high(at, uint16_t()) && !high(at + size - 2, uint16_t());
    return size == 0 || static_cast<unsigned char>(*at) < 0x80;
}

// One character read from UTF-8.
struct Utf8Char {
    char32_t cp;     // the code point; U+FFFD when the bytes are not valid UTF-8
    uint8_t length;  // the bytes read: the whole sequence, or for broken bytes the longest start of a
                     // valid sequence there (at least 1), so that one U+FFFD stands for it
    bool valid;
};

// Reads the character that starts at text[at] (at < text.size()). Valid are the sequences of Unicode's
// table of well-formed UTF-8: overlong forms, surrogates (U+D800..U+DFFF), values above U+10FFFF, stray
// continuation bytes and sequences cut short by the end of the text or by another byte are not.
constexpr Utf8Char DecodeUtf8(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1, true};
    uint8_t length;
    char32_t cp;
    // The second byte's range is narrower after a few leads: what lies outside it would be overlong, a
    // surrogate or above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {kReplacementCharacter, 1, false};
    }
    for (uint8_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) return {kReplacementCharacter, k, false};
        const auto b = static_cast<unsigned char>(text[at + k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {kReplacementCharacter, k, false};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length, true};
}

// Where the first byte that is not part of valid UTF-8 is, or npos.
size_t InvalidUtf8At(std::string_view text);

// Appends the UTF-8 form of one code point; a surrogate or a value above U+10FFFF is written as U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// Percent-encodes every byte not in `kept`, in upper-case hexadecimal:
// PercentEncode("a b/é", kUnreserved) is "a%20b%2F%C3%A9". Bytes, not characters, so the result never
// depends on the locale; NUL is always encoded.
std::string PercentEncode(std::string_view bytes, std::string_view kept);

// What an address keeps as it is (RFC 3986's unreserved characters).
inline constexpr std::string_view kUnreserved =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
// ASCII letters and digits only.
inline constexpr std::string_view kLettersAndDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// What the libraries' EncodeString keeps: every byte from 'A' to 'z' (the six marks between the cases
// too) and '='; digits do not stay.
inline constexpr std::string_view kEncodeStringKept =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz=";

}  // namespace platform
