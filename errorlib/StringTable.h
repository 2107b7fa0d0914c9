// The library's string table, ids 101 to 171, texts exactly as the windows and messages show them.
#pragma once
#include <cstdint>

namespace strings {

constexpr int32_t kFirstId = 101;
constexpr int32_t kLastId = 171;

// The text of `id`, or nullptr when the table has none.
const char* Lookup(int32_t id) noexcept;

}  // namespace strings
