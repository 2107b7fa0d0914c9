// A component's resource block: bitmaps, icons and cursors (their .bmp, .ico and .cur file bytes) and
// strings, each under a number or a name. The build embeds one block per program or shared library in
// its section ".kesmo_resources" (cmake/Resources.cmake); the form toolkit's LoadResPicture and
// LoadResString read it.
//
// Layout (little-endian): "KRES", u32 entry count, then per entry u16 type, u16 0, u32 number (0 for a
// named entry), u32 name offset, u32 name length, u32 data offset, u32 data length; offsets count from
// the block's start. Names are kept upper-case and match without regard to ASCII letter case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::resources {

// Resource types, numbered as the platform numbers them.
constexpr uint16_t kCursor = 1;
constexpr uint16_t kBitmap = 2;
constexpr uint16_t kIcon = 3;
constexpr uint16_t kString = 6;

struct Entry {
    uint16_t type = 0;
    uint32_t number = 0;  // 0 for a named entry
    std::string name;     // empty for a numbered entry
    std::string data;
};

// The block of some entries.
std::vector<unsigned char> Build(const std::vector<Entry>& entries);

// The data of the entry of this type and number (or name, when `name` is not empty); false when the block
// has none or is not sound (every offset and length is checked against the block's size).
bool Find(const unsigned char* block, size_t size, uint16_t type, uint32_t number, std::string_view name,
          std::string_view& data);

}  // namespace platform::resources
