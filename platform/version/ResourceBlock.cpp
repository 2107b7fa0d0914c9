// Resource blocks: written by the build, read by the toolkit, every field checked before use.
#include "version/ResourceBlock.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace platform::resources {

namespace {

// The header is the four-byte "KRES" plus the u32 count. Each entry is 2 + 2 + 5 × 4 = 24 bytes.
constexpr size_t kHeader = 8;
constexpr size_t kEntry = 24;

// These helpers write and read the layout's little-endian order, low byte first.
void Put16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
uint32_t Get32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// Names are stored and compared upper-case, so a lookup ignores letter case.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::vector<unsigned char> Build(const std::vector<Entry>& entries) {
    std::vector<unsigned char> out{'K', 'R', 'E', 'S'};
    Put32(out, static_cast<uint32_t>(entries.size()));
    // The payload begins right after the entry table; for example, two entries put it at 8 + 2 ×
    // 24 = 56.
    size_t offset = kHeader + kEntry * entries.size();
    std::string payload;
    for (const Entry& e : entries) {
        const std::string name = Upper(e.name);
        // This is checked before the entry is written, so every offset and length fits in a u32
        // and nothing is truncated.
        if (offset + payload.size() + name.size() + e.data.size() > UINT32_MAX)
            throw std::length_error("resource block above 4 GB");
        Put16(out, e.type);
        Put16(out, 0);
        Put32(out, e.number);
        Put32(out, static_cast<uint32_t>(offset + payload.size()));
        Put32(out, static_cast<uint32_t>(name.size()));
        // The name's offset is taken before the name is appended and the data's offset after it,
        // so the data lies straight behind its name.
        payload += name;
        Put32(out, static_cast<uint32_t>(offset + payload.size()));
        Put32(out, static_cast<uint32_t>(e.data.size()));
        payload += e.data;
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool Find(const unsigned char* block, size_t size, uint16_t type, uint32_t number, std::string_view name,
          std::string_view& data) {
    if (!block || size < kHeader || std::string_view(reinterpret_cast<const char*>(block), 4) != "KRES")
        return false;
    const uint32_t count = Get32(block + 4);
    // Dividing rather than multiplying count by kEntry cannot overflow; a count too large for the
    // block's size ends the lookup.
    if (count > (size - kHeader) / kEntry) return false;
    const std::string wanted = Upper(name);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = block + kHeader + size_t(i) * kEntry;
        const uint32_t nameOffset = Get32(e + 8), nameLength = Get32(e + 12);
        const uint32_t dataOffset = Get32(e + 16), dataLength = Get32(e + 20);
        // Each length is compared against size minus its offset, so offset + length cannot wrap.
        // This runs for every entry reached, so one unsound entry before the match fails the whole
        // lookup.
        if (nameOffset > size || nameLength > size - nameOffset || dataOffset > size ||
            dataLength > size - dataOffset)
            return false;
        if (Get16(e) != type) continue;
        const std::string_view entryName(reinterpret_cast<const char*>(block) + nameOffset, nameLength);
        // With no name given, only an unnamed entry with that number matches. With a name given,
        // the number is ignored: Find(b, n, kString, 0, "title", d) matches an entry stored as
        // "TITLE".
        if (wanted.empty() ? (nameLength != 0 || Get32(e + 4) != number) : entryName != wanted) continue;
        data = std::string_view(reinterpret_cast<const char*>(block) + dataOffset, dataLength);
        return true;
    }
    return false;
}

}  // namespace platform::resources
