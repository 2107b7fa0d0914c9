/*
 * Builds a version-information block as little-endian bytes, and converts version numbers between
 * text and four 16-bit parts. BuildBlock nests PutNode calls through callbacks, so each node's
 * children go into the same buffer before that node's length is patched in. ParseVersion and
 * FormatVersion stand alone.
 */
#include "version/VersionBlock.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "core/Bstr.h"

namespace platform::version {
namespace {

// Only the low 16 bits of v are kept, low byte first.
void PutWord(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low word first, so 0x00010000 becomes the bytes 00 00 01 00.
void PutDword(std::vector<uint8_t>& out, uint32_t v) {
    PutWord(out, v & 0xFFFF);
    PutWord(out, v >> 16);
}

void PadTo4(std::vector<uint8_t>& out, size_t blockStart) {
    while ((out.size() - blockStart) % 4) out.push_back(0);
}

void PutText(std::vector<uint8_t>& out, const std::u16string& s) {
    for (char16_t c : s) PutWord(out, c);
    PutWord(out, 0);
}

// One node: wLength, wValueLength, wType, szKey, padding, value, padding, children. Offsets are padded
// relative to the block's start, which is where the reader measures them.
void PutNode(std::vector<uint8_t>& out, size_t blockStart, const std::string& key, WORD type,
             const std::vector<uint8_t>& value, WORD valueLength, const std::function<void()>& children) {
    size_t start = out.size();
    // A zero wLength placeholder, patched once the value and the children are written.
    PutWord(out, 0);
    PutWord(out, valueLength);
    PutWord(out, type);
    PutText(out, platform::Utf8ToUtf16(key));
    PadTo4(out, blockStart);
    out.insert(out.end(), value.begin(), value.end());
    if (children) {
        PadTo4(out, blockStart);
        children();
    }
    // The length stops before the trailing padding, which is the gap before the next sibling; past
    // 0xFFFF it cannot fit the 16-bit field.
    size_t length = out.size() - start;
    if (length > 0xFFFF) throw std::length_error("version block larger than 64 KB");
    out[start] = static_cast<uint8_t>(length);
    out[start + 1] = static_cast<uint8_t>(length >> 8);
    PadTo4(out, blockStart);
}

// {1, 0, 0, 10} gives High 0x00010000 and Low 0x0000000A.
DWORD High(const std::array<uint16_t, 4>& v) {
    return DWORD(v[0]) << 16 | v[1];
}
DWORD Low(const std::array<uint16_t, 4>& v) {
    return DWORD(v[2]) << 16 | v[3];
}

}  // namespace

std::vector<uint8_t> BuildBlock(const VersionInfo& info) {
    std::vector<uint8_t> fixed;
    // Thirteen DWORDs, 52 bytes, in VS_FIXEDFILEINFO order; the two zeros are the file date.
    for (DWORD v :
         {DWORD(VS_FFI_SIGNATURE), DWORD(VS_FFI_STRUCVERSION), High(info.fileVersion), Low(info.fileVersion),
          High(info.productVersion), Low(info.productVersion), DWORD(VS_FFI_FILEFLAGSMASK), info.fileFlags,
          info.fileOS, info.fileType, info.fileSubtype, DWORD(0), DWORD(0)})
        PutDword(fixed, v);

    char table[9];
    // Eight hex digits and a NUL fill the nine bytes; the defaults 0x0409 and 1200 give
    // "040904B0".
    std::snprintf(table, sizeof table, "%04X%04X", info.language, info.codePage);
    std::vector<uint8_t> translation;
    // Language first, so the defaults read as one little-endian DWORD give 0x04B00409.
    PutWord(translation, info.language);
    PutWord(translation, info.codePage);

    std::vector<uint8_t> out;
    PutNode(out, 0, "VS_VERSION_INFO", 0, fixed, static_cast<WORD>(fixed.size()), [&] {
        PutNode(out, 0, "StringFileInfo", 1, {}, 0, [&] {
            PutNode(out, 0, table, 1, {}, 0, [&] {
                for (const auto& [name, value] : info.strings) {
                    std::vector<uint8_t> text;
                    std::u16string wide = platform::Utf8ToUtf16(value);
                    PutText(text, wide);
                    // wValueLength of a text counts its characters with the terminating NUL.
                    PutNode(out, 0, name, 1, text, static_cast<WORD>(wide.size() + 1), nullptr);
                }
            });
        });
        PutNode(out, 0, "VarFileInfo", 1, {}, 0, [&] {
            PutNode(out, 0, "Translation", 0, translation, static_cast<WORD>(translation.size()), nullptr);
        });
    });
    return out;
}

bool ParseVersion(const std::string& text, std::array<uint16_t, 4>& out) {
    // Cleared first so that parts which are absent read as 0; on failure, out may still hold the
    // parts read before the bad one.
    out = {};
    const char* p = text.data();
    const char* end = p + text.size();
    for (size_t i = 0; i < 4; ++i) {
        uint16_t part = 0;
        // from_chars into uint16_t refuses a sign, a leading space and anything above 65535.
        auto [next, ec] = std::from_chars(p, end, part);
        if (ec != std::errc() || next == p) return false;
        out[i] = part;
        p = next;
        // Text may end after any part, so "3" yields {3, 0, 0, 0}.
        if (p == end) return true;
        if (*p != '.') return false;
        ++p;
    }
    // Reached only when a dot follows the fourth part, as in "1.2.3.4.5".
    return false;
}

std::string FormatVersion(const std::array<uint16_t, 4>& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

}  // namespace platform::version
