// BSTR allocation: a 32-bit byte count just before the characters, which end with a NUL character.
#include "core/Bstr.h"

#include "core/Encoding.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kPrefix = sizeof(DWORD);

// Room for the prefix, the bytes and a NUL character; NULL when `bytes` cannot be held in the prefix.
BSTR allocateBytes(size_t bytes) {
    if (bytes > std::numeric_limits<DWORD>::max() - kPrefix - sizeof(OLECHAR)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR) + 1));
    if (!block) return nullptr;
    DWORD count = static_cast<DWORD>(bytes);
    std::memcpy(block, &count, kPrefix);
    // Two NUL bytes after the data whatever its parity, so an odd byte count still ends in a NUL character.
    std::memset(block + kPrefix + bytes, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

unsigned char* blockOf(BSTR text) {
    return reinterpret_cast<unsigned char*>(text) - kPrefix;
}

}  // namespace

extern "C" {

// Keeps SysAllocString: a copy up to the first NUL; NULL in, NULL out.
BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    size_t n = 0;
    while (psz[n]) ++n;
    return SysAllocStringLen(psz, static_cast<UINT>(n));
}

// Keeps SysAllocStringLen: `ui` characters copied (NULs included), or left zeroed when strIn is NULL.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    BSTR text = allocateBytes(size_t{ui} * sizeof(OLECHAR));
    if (!text) return nullptr;
    if (strIn)
        std::memcpy(text, strIn, size_t{ui} * sizeof(OLECHAR));
    else
        std::memset(text, 0, size_t{ui} * sizeof(OLECHAR));
    return text;
}

// Keeps SysAllocStringByteLen: `len` raw bytes, not converted, followed by a NUL.
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
    BSTR text = allocateBytes(len);
    if (!text) return nullptr;
    if (psz)
        std::memcpy(text, psz, len);
    else
        std::memset(text, 0, len);
    return text;
}

// Keeps SysStringLen: characters from the prefix; 0 for NULL.
UINT SysStringLen(BSTR pbstr) {
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}

// Keeps SysStringByteLen: the byte count of the prefix; 0 for NULL.
UINT SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    DWORD count;
    std::memcpy(&count, blockOf(bstr), kPrefix);
    return count;
}

// Keeps SysFreeString: NULL is allowed.
void SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(blockOf(bstrString));
}

}  // extern "C"

namespace platform {

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // A broken sequence yields one U+FFFD for its valid start; decoding resumes at the offending byte.
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8(text, i);
        i += c.length;
        if (c.cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c.cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c.cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c.cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacementCharacter;
        }
        AppendUtf8(out, c);
    }
    return out;
}

BSTR Utf8ToBstr(std::string_view text) {
    std::u16string wide = Utf8ToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string BstrToUtf8(BSTR text) {
    if (!text) return {};
    return Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

}  // namespace platform
