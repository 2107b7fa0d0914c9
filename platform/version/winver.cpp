// The three version-resource calls. The buffer GetFileVersionInfoA fills is the block itself, then a
// trailer and a conversion area where VerQueryValueA puts the UTF-8 form of a queried text: the text
// whose UTF-16 value starts at block offset v goes to area offset 2 * v, which never overlaps another
// text (UTF-8 needs at most 1.5 times the UTF-16 bytes) and makes repeated queries idempotent.
#include <winbase.h>
#include <winver.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Bstr.h"
#include "version/VersionFile.h"

namespace {

constexpr DWORD kTrailerMagic = 0x3141564B;  // "KVA1"
constexpr size_t kTrailer = 8;

size_t Align4(size_t v) {
    return (v + 3) & ~size_t(3);
}
size_t AreaSize(size_t length) {
    return 2 * length + 4;
}
size_t BufferSize(size_t length) {
    return Align4(length) + kTrailer + AreaSize(length);
}

WORD Word(const uint8_t* b, size_t off) {
    return static_cast<WORD>(b[off] | b[off + 1] << 8);
}

DWORD Dword(const uint8_t* b, size_t off) {
    return DWORD(b[off]) | DWORD(b[off + 1]) << 8 | DWORD(b[off + 2]) << 16 | DWORD(b[off + 3]) << 24;
}

void PutDword(uint8_t* b, DWORD v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Node {
    size_t end;
    WORD type;
    size_t key, keyLength;  // the key's UTF-16 units in the block: offset and count
    size_t value, valueBytes;
    size_t children;
};

// One node at off, wholly inside [off, limit); lengths that reach outside make it unreadable.
std::optional<Node> ParseNode(const uint8_t* b, size_t off, size_t limit) {
    if (off + 6 > limit) return std::nullopt;
    size_t length = Word(b, off);
    if (length < 6 || length > limit - off) return std::nullopt;
    Node n{off + length, Word(b, off + 4), off + 6, 0, 0, 0, 0};
    size_t p = off + 6;
    for (;; p += 2) {
        if (p + 2 > n.end) return std::nullopt;
        if (Word(b, p) == 0) break;
    }
    n.keyLength = (p - n.key) / 2;
    n.value = std::min(Align4(p + 2), n.end);
    size_t declared = n.type == 1 ? size_t(Word(b, off + 2)) * 2 : Word(b, off + 2);
    n.valueBytes = std::min(declared, n.end - n.value);
    n.children = std::min(Align4(n.value + n.valueBytes), n.end);
    return n;
}

char16_t Fold(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

// The node's key (read from the block where it lies) against a wanted one.
bool SameKey(const uint8_t* b, const Node& n, std::u16string_view want) {
    if (n.keyLength != want.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
        if (Fold(Word(b, n.key + 2 * i)) != Fold(want[i])) return false;
    return true;
}

std::optional<Node> FindChild(const uint8_t* b, const Node& parent, std::u16string_view key) {
    for (size_t pos = parent.children; pos + 6 <= parent.end;) {
        auto child = ParseNode(b, pos, parent.end);
        if (!child) return std::nullopt;
        if (SameKey(b, *child, key)) return child;
        pos = Align4(child->end);
    }
    return std::nullopt;
}

// The UTF-8 copy of a text value in the conversion area; nullptr when the buffer has no area.
const char* ConvertText(uint8_t* b, const Node& n, UINT& len) {
    size_t length = Word(b, 0);
    size_t trailer = Align4(length);
    if (Dword(b, trailer) != kTrailerMagic || Dword(b, trailer + 4) != AreaSize(length)) return nullptr;
    std::u16string wide;
    for (size_t p = n.value; p + 2 <= n.value + n.valueBytes; p += 2) {
        char16_t c = Word(b, p);
        if (c == 0) break;
        wide.push_back(c);
    }
    std::string text = platform::Utf16ToUtf8(wide);
    size_t at = 2 * n.value;
    if (at + text.size() + 1 > AreaSize(length)) return nullptr;
    char* out = reinterpret_cast<char*>(b + trailer + kTrailer + at);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    len = n.valueBytes == 0 ? 0 : static_cast<UINT>(text.size() + 1);
    return out;
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle) *lpdwHandle = 0;
    size_t length = 0;
    const auto measure = [](const uint8_t*, size_t size, void* context) {
        *static_cast<size_t*>(context) = size;
    };
    DWORD error = 0;
    if (!platform::version::ReadVersionBlock(lptstrFilename, measure, &length, error)) {
        SetLastError(error);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(BufferSize(length));
}

namespace {
// The caller's buffer, filled with the block, its trailer and an empty conversion area when it has room.
struct Filled {
    uint8_t* out;
    DWORD room;
    bool fits = false;
};

void Fill(const uint8_t* block, size_t size, void* context) {
    Filled& f = *static_cast<Filled*>(context);
    const size_t need = BufferSize(size);
    // A short buffer would leave a block whose lengths point past its end; refuse it whole.
    f.fits = f.room >= need;
    if (!f.fits) return;
    std::memcpy(f.out, block, size);
    std::memset(f.out + size, 0, need - size);
    PutDword(f.out + Align4(size), kTrailerMagic);
    PutDword(f.out + Align4(size) + 4, static_cast<DWORD>(AreaSize(size)));
}
}  // namespace

// The block is copied once, from where the version reader keeps it into the caller's buffer.
BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD /*dwHandle*/, DWORD dwLen, LPVOID lpData) {
    if (!lpData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Filled filled{static_cast<uint8_t*>(lpData), dwLen};
    DWORD error = 0;
    if (!platform::version::ReadVersionBlock(lptstrFilename, Fill, &filled, error)) {
        SetLastError(error);
        return FALSE;
    }
    if (!filled.fits) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
    if (lplpBuffer) *lplpBuffer = nullptr;
    if (puLen) *puLen = 0;
    if (!pBlock || !lpSubBlock || !lplpBuffer || !puLen) return FALSE;
    // The platform writes the converted texts into the caller's buffer, hence the cast.
    auto* b = static_cast<uint8_t*>(const_cast<void*>(pBlock));
    size_t length = Word(b, 0);
    auto node = ParseNode(b, 0, length);
    if (!node) return FALSE;

    // A path of separators alone (the fixed block's is one) names the root: nothing to convert or look for.
    const char* named = lpSubBlock;
    while (*named == '\\') ++named;
    const std::u16string path = *named ? platform::Utf8ToUtf16(lpSubBlock) : std::u16string();
    bool root = true;
    for (size_t pos = 0; *named && pos <= path.size();) {
        size_t cut = path.find(u'\\', pos);
        if (cut == std::u16string::npos) cut = path.size();
        if (cut > pos) {
            node = FindChild(b, *node, std::u16string_view(path).substr(pos, cut - pos));
            if (!node) return FALSE;
            root = false;
        }
        pos = cut + 1;
    }

    if (root) {
        if (node->valueBytes < sizeof(VS_FIXEDFILEINFO) || Dword(b, node->value) != VS_FFI_SIGNATURE)
            return FALSE;
        *lplpBuffer = b + node->value;
        *puLen = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    if (node->type == 1) {
        UINT len = 0;
        const char* text = ConvertText(b, *node, len);
        if (!text) return FALSE;
        *lplpBuffer = const_cast<char*>(text);
        *puLen = len;
        return TRUE;
    }
    *lplpBuffer = b + node->value;
    *puLen = static_cast<UINT>(node->valueBytes);
    return TRUE;
}
