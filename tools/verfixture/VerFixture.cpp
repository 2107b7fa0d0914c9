/*
 * Builds small PE and ELF images in memory that carry a version block, or C++ source that embeds
 * one. MakeFile picks MakePe or MakeElf by format. Both write little-endian fields into an Image
 * buffer at fixed offsets, and the buffer grows and zero-fills as needed. MakeEmbeddingSource
 * turns the block into an array initializer, and WriteFile stores any result on disk. No state is
 * shared between calls.
 */
#include "VerFixture.h"

#include <cstdio>
#include <fstream>

namespace verfixture {
namespace {

// Writes little-endian fields at fixed offsets of a zero-filled image.
struct Image {
    // The image bytes; any gap left by a write past the end stays zero.
    std::vector<uint8_t> b;
    // Grows the buffer to cover the field, then stores the low bytes of v, lowest first; Put(4,
    // 0x1234, 2) sets byte 4 to 0x34 and byte 5 to 0x12. At most 8 bytes of v are written, and any
    // extra width stays zero.
    void Put(size_t off, uint64_t v, size_t width) {
        if (b.size() < off + width) b.resize(off + width);
        for (size_t i = 0; i < width && i < 8; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void Put16(size_t off, uint64_t v) { Put(off, v, 2); }
    void Put32(size_t off, uint64_t v) { Put(off, v, 4); }
    void Put64(size_t off, uint64_t v) { Put(off, v, 8); }
    void PutBytes(size_t off, std::span<const uint8_t> bytes) {
        if (b.size() < off + bytes.size()) b.resize(off + bytes.size());
        std::copy(bytes.begin(), bytes.end(), b.begin() + off);
    }
};

// Rounds v up to a multiple of a, which must not be zero; AlignUp(0x201, 0x200) is 0x400, while
// AlignUp(0x200, 0x200) stays 0x200.
size_t AlignUp(size_t v, size_t a) {
    return (v + a - 1) / a * a;
}

std::vector<uint8_t> MakePe(bool pe64, std::span<const uint8_t> block, uint32_t resourceType) {
    // Headers start at 0x40, right after the DOS area whose field at 0x3C points here; the
    // optional header follows the 4-byte signature and the 20-byte file header.
    constexpr size_t kPe = 0x40;
    constexpr size_t kOpt = kPe + 24;
    const size_t optSize = pe64 ? 240 : 224;
    // Offset of the data directory array inside the optional header; the count of directories sits
    // in the 4 bytes just before it.
    const size_t dirs = kOpt + (pe64 ? 112 : 96);
    const size_t sectionTable = kOpt + optSize;
    constexpr size_t kRsrc = kPeResourceOffset;
    constexpr uint32_t kRva = kPeResourceRva;

    Image img;
    img.PutBytes(0, std::vector<uint8_t>{'M', 'Z'});
    img.Put32(0x3C, kPe);
    img.PutBytes(kPe, std::vector<uint8_t>{'P', 'E', 0, 0});
    img.Put16(kPe + 4, pe64 ? 0x8664 : 0x14C);  // x86-64 or i386
    img.Put16(kPe + 6, 1);                      // one section
    img.Put16(kPe + 20, optSize);
    img.Put16(kPe + 22, pe64 ? 0x2022 : 0x2102);  // DLL, executable image
    img.Put16(kOpt, pe64 ? 0x20B : 0x10B);
    img.Put32(kOpt + 32, 0x1000);  // section alignment
    img.Put32(kOpt + 36, 0x200);   // file alignment
    img.Put32(kOpt + 60, kRsrc);   // size of headers
    img.Put16(kOpt + 68, 2);       // GUI subsystem
    img.Put32(dirs - 4, 16);       // number of data directories

    // Resource section: root -> type -> name 1 -> language 0x409 -> data entry -> block.
    Image rsrc;
    // With an empty block the resource section stays empty and the resource directory entry stays
    // zero, so the file has no resources. Each directory is 16 bytes with one ID entry: its count
    // sits at +14, its ID at +16 and its offset at +20. The high bit on an offset marks a
    // subdirectory, while 0x48 has no high bit and points to the data entry.
    if (!block.empty()) {
        rsrc.Put16(14, 1);
        rsrc.Put32(16, resourceType);
        rsrc.Put32(20, 0x80000000u | 0x18);
        rsrc.Put16(0x18 + 14, 1);
        rsrc.Put32(0x18 + 16, 1);
        rsrc.Put32(0x18 + 20, 0x80000000u | 0x30);
        rsrc.Put16(0x30 + 14, 1);
        rsrc.Put32(0x30 + 16, 0x409);
        rsrc.Put32(0x30 + 20, 0x48);
        // The data entry holds an RVA, not a file offset: the section's RVA plus the block's place
        // in the section.
        rsrc.Put32(0x48, kRva + 0x58);
        rsrc.Put32(0x48 + 4, block.size());
        rsrc.PutBytes(0x58, block);
        // The resource directory is the third 8-byte entry of the data directory array, hence dirs
        // + 16.
        img.Put32(dirs + 16, kRva);
        img.Put32(dirs + 20, rsrc.b.size());
    }
    // Raw size is never zero, so an empty section still takes 0x200 bytes. For a 100-byte block,
    // rsrc is 0x58 + 100 = 188 bytes, raw is 0x200 and the image size is 0x2000.
    const size_t raw = AlignUp(std::max<size_t>(rsrc.b.size(), 1), 0x200);
    img.Put32(kOpt + 56, kRva + AlignUp(raw, 0x1000));  // size of image
    img.PutBytes(sectionTable, std::vector<uint8_t>{'.', 'r', 's', 'r', 'c'});
    // The virtual size is the unpadded length, while the raw size is the padded one.
    img.Put32(sectionTable + 8, rsrc.b.size());
    img.Put32(sectionTable + 12, kRva);
    img.Put32(sectionTable + 16, raw);
    img.Put32(sectionTable + 20, kRsrc);
    img.Put32(sectionTable + 36, 0x40000040);  // initialised data, readable
    // Pads the section to its raw size, so the file ends exactly at kRsrc + raw.
    rsrc.b.resize(raw);
    img.PutBytes(kRsrc, rsrc.b);
    return img.b;
}

std::vector<uint8_t> MakeElf(bool is64, std::span<const uint8_t> block) {
    // The string table: offset 0 is the empty name, 1 is ".kesmo_version" and 16 is ".shstrtab".
    // Its sizeof counts the implicit final null, 26 bytes in all.
    static const char kNames[] = "\0.kesmo_version\0.shstrtab";
    const size_t header = is64 ? 64 : 52;
    const size_t entSize = is64 ? 64 : 40;
    // The layout is the header, the block at an 8-aligned offset, then the names, then the section
    // headers. For ELF64 with a 100-byte block: data at 64, names at 168, table at 200, file
    // length 392.
    const size_t dataOff = AlignUp(header, 8);
    const size_t namesOff = dataOff + AlignUp(block.size(), 8);
    const size_t shoff = AlignUp(namesOff + sizeof kNames, 8);
    const bool withBlock = !block.empty();
    const size_t count = withBlock ? 3 : 2;

    Image img;
    // Class 2 or 1 gives 64 or 32 bits, followed by little-endian data and ident version 1.
    img.PutBytes(0, std::vector<uint8_t>{0x7F, 'E', 'L', 'F', uint8_t(is64 ? 2 : 1), 1, 1});
    img.Put16(16, 3);              // shared object
    img.Put16(18, is64 ? 62 : 3);  // x86-64 or i386
    img.Put32(20, 1);
    if (is64) {
        img.Put64(0x28, shoff);
        img.Put16(0x34, header);
        img.Put16(0x3A, entSize);
        img.Put16(0x3C, count);
        // The string table section is always the last one, so its index is count - 1.
        img.Put16(0x3E, count - 1);
    } else {
        img.Put32(0x20, shoff);
        img.Put16(0x28, header);
        img.Put16(0x2E, entSize);
        img.Put16(0x30, count);
        img.Put16(0x32, count - 1);
    }
    img.PutBytes(dataOff, block);
    img.PutBytes(namesOff, std::span(reinterpret_cast<const uint8_t*>(kNames), sizeof kNames));

    // Section 0 stays null; then the block (if any), then the names.
    auto section = [&](size_t index, uint32_t name, uint32_t type, uint64_t flags, size_t off, size_t size) {
        size_t at = shoff + index * entSize;
        img.Put32(at, name);
        img.Put32(at + 4, type);
        if (is64) {
            img.Put64(at + 8, flags);
            img.Put64(at + 0x18, off);
            img.Put64(at + 0x20, size);
            img.Put64(at + 0x30, 1);
        } else {
            img.Put32(at + 8, flags);
            img.Put32(at + 0x10, off);
            img.Put32(at + 0x14, size);
            img.Put32(at + 0x20, 1);
        }
    };
    // Sizes the file to end at the last header and leaves entry 0 as the all-zero null section.
    img.b.resize(shoff + count * entSize);
    if (withBlock) section(1, 1, 1 /*PROGBITS*/, 2 /*ALLOC*/, dataOff, block.size());
    section(count - 1, 16, 3 /*STRTAB*/, 0, namesOff, sizeof kNames);
    return img.b;
}

}  // namespace

std::vector<uint8_t> MakeFile(Format format, std::span<const uint8_t> block, uint32_t resourceType) {
    switch (format) {
        case Format::Pe32:
            return MakePe(false, block, resourceType);
        case Format::Pe64:
            return MakePe(true, block, resourceType);
        case Format::Elf32:
            return MakeElf(false, block);
        case Format::Elf64:
            return MakeElf(true, block);
    }
    // Reached only for a value outside the enum, and returns an empty vector.
    return {};
}

std::string MakeEmbeddingSource(std::span<const uint8_t> block) {
    std::string out =
        "// Generated by verfixture at build time: this binary's version block.\n"
        "namespace {\n"
        "alignas(4) __attribute__((section(\".kesmo_version\"), used, retain)) const unsigned char "
        "kVersionBlock[] = {";
    for (size_t i = 0; i < block.size(); ++i) {
        char hex[16];
        // Starts a new indented line before byte 0 and before every 16th byte after it, and uses
        // ", " elsewhere.
        const char* gap = i == 0 ? "\n    " : i % 16 ? ", " : ",\n    ";
        std::snprintf(hex, sizeof hex, "%s0x%02x", gap, block[i]);
        out += hex;
    }
    out += "};\n}  // namespace\n";
    return out;
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The result reflects the stream state after flushing, so a failure to open, write or flush
    // returns false.
    return static_cast<bool>(out.flush());
}

}  // namespace verfixture
