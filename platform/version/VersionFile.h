// Finding the VS_VERSIONINFO block inside a PE or ELF file (internal to the platform library).
#pragma once
#include <windef.h>

#include <cstdint>
#include <vector>

namespace platform::version {

// The largest block there can be: its length is a 16-bit field.
inline constexpr size_t kMaxBlock = 0xFFFF;

// Reads the file's block, cut to its own wLength. False with a platform error code when the file is
// missing or unreadable (ERROR_FILE_NOT_FOUND, ...) or carries no sound block (ERROR_RESOURCE_*).
bool ReadVersionBlock(const char* path, std::vector<uint8_t>& block, DWORD& error);

// The same, handing a block found to `use` (once, with `context`) where it lies: a block kept from an
// earlier read of the file is not copied on the way.
using BlockUse = void (*)(const uint8_t* data, size_t size, void* context);
bool ReadVersionBlock(const char* path, BlockUse use, void* context, DWORD& error);

}  // namespace platform::version
