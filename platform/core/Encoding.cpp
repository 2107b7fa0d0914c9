/*
 * Writes code points as UTF-8, finds where a text stops being valid UTF-8 by walking it with the
 * header's DecodeUtf8, and percent-encodes bytes; each function stands alone and shares no state.
 */
#include "core/Encoding.h"

#include <algorithm>
#include <iterator>

namespace platform {

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t InvalidUtf8At(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8(text, i);
        // The offset returned is where the broken sequence starts, not its bad byte: for the bytes
        // 61 E2 28 it is 1.
        if (!c.valid) return i;
        i += c.length;
    }
    return std::string_view::npos;
}

std::string PercentEncode(std::string_view bytes, std::string_view kept) {
    static const char kHex[] = "0123456789ABCDEF";
    // A short text (a product code in an address) looks each byte up in `kept`; a longer one builds the
    // table once.
    constexpr size_t kLookedUp = 16;
    bool keep[256];
    if (bytes.size() >= kLookedUp) {
        std::fill(std::begin(keep), std::end(keep), false);
        // A NUL listed in `kept` is left false, so NUL is encoded either way; below 16 bytes the
        // table is never filled nor read.
        for (unsigned char c : kept) keep[c] = c != 0;
    }
    auto keeps = [&](unsigned char c) {
        return bytes.size() >= kLookedUp ? keep[c] : c != 0 && kept.find(static_cast<char>(c)) != kept.npos;
    };
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (keeps(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace platform
