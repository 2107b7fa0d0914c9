// Small PE and ELF files carrying a given version block, and the C++ source that embeds a block in one
// of our own binaries. Used by the verfixture command, the version tests and the build.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace verfixture {

enum class Format { Pe32, Pe64, Elf32, Elf64 };

// The PE files have one section, ".rsrc", whose file data starts here with the resource root directory,
// followed by the name directory (0x18), the language directory (0x30), the data entry (0x48) and the
// block (0x58).
inline constexpr size_t kPeResourceOffset = 0x200;
inline constexpr uint32_t kPeResourceRva = 0x1000;

// A file of the given format whose version resource (PE: resource of type resourceType, normally
// RT_VERSION 16; ELF: section ".kesmo_version") holds block. An empty block gives a file without one.
std::vector<uint8_t> MakeFile(Format format, std::span<const uint8_t> block, uint32_t resourceType = 16);

// A C++ source that places block in the section ".kesmo_version" of the binary it is linked into.
std::string MakeEmbeddingSource(std::span<const uint8_t> block);

// Writes bytes to path; false on failure.
bool WriteFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace verfixture
