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

}  // namespace platform::version
