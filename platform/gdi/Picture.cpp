// Bounds-checked reader of .bmp, .ico and .cur files into GDI bitmaps and icons.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "gdi/GdiState.h"
#include "gdi/gdi.h"

namespace platform::gdi {
namespace {

using detail::BitmapData;
using detail::kBlack;

// Reads little-endian fields; every read is checked against the end of the data.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool has(uint64_t offset, uint64_t len) const { return offset <= size_ && len <= size_ - offset; }
    uint16_t u16(size_t off) const { return uint16_t(data_[off] | (data_[off + 1] << 8)); }
    uint32_t u32(size_t off) const { return uint32_t(u16(off)) | (uint32_t(u16(off + 2)) << 16); }
    int32_t i32(size_t off) const { return int32_t(u32(off)); }
    const uint8_t* at(size_t off) const { return data_ + off; }
    size_t size() const { return size_; }

  private:
    const uint8_t* data_;
    size_t size_;
};

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

struct Dib {
    int width = 0, height = 0;
    bool topDown = false;
    int bpp = 0;
    std::vector<uint32_t> palette;
    uint64_t pixelOffset = 0;  // where the rows start
    uint64_t stride = 0;
};

// Parses a DIB header at `off`; `heightScale` is 2 inside icons (image and mask share the height).
bool ParseDib(const Reader& r, uint64_t off, int heightScale, Dib& dib, std::string* error) {
    if (!r.has(off, 4)) return Fail(error, "truncated header");
    uint32_t hsize = r.u32(size_t(off));
    bool core = hsize == 12;
    if (!core && (hsize < 40 || hsize > 1024)) return Fail(error, "unknown header");
    if (!r.has(off, hsize)) return Fail(error, "truncated header");
    int64_t w, h;
    uint32_t planes, compression = 0, colours = 0;
    size_t o = size_t(off);
    if (core) {
        w = r.u16(o + 4);
        h = int16_t(r.u16(o + 6));
        planes = r.u16(o + 8);
        dib.bpp = r.u16(o + 10);
    } else {
        w = r.i32(o + 4);
        h = r.i32(o + 8);
        planes = r.u16(o + 12);
        dib.bpp = r.u16(o + 14);
        compression = r.u32(o + 16);
        colours = r.u32(o + 32);
    }
    if (planes != 1) return Fail(error, "bad planes");
    if (compression != BI_RGB) return Fail(error, "compressed images are not supported");
    if (dib.bpp != 1 && dib.bpp != 4 && dib.bpp != 8 && dib.bpp != 24 && dib.bpp != 32)
        return Fail(error, "unsupported bit depth");
    dib.topDown = h < 0;
    if (dib.topDown) h = -h;
    if (heightScale == 2 && dib.topDown) return Fail(error, "bad icon height");
    h /= heightScale;
    if (w <= 0 || h <= 0 || w > detail::kMaxSide || h > detail::kMaxSide) return Fail(error, "bad size");
    if (uint64_t(w) * uint64_t(h) * 4 > detail::kMaxBytes) return Fail(error, "image too large");
    dib.width = int(w);
    dib.height = int(h);
    uint64_t palOff = off + hsize;
    if (dib.bpp <= 8) {
        uint64_t maxColours = 1ull << dib.bpp;
        uint64_t n = colours ? colours : maxColours;
        if (n > maxColours) return Fail(error, "bad palette size");
        int entry = core ? 3 : 4;
        if (!r.has(palOff, n * entry)) return Fail(error, "truncated palette");
        dib.palette.resize(size_t(n));
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* p = r.at(size_t(palOff + i * entry));
            dib.palette[i] = kBlack | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        palOff += n * entry;
    }
    dib.pixelOffset = palOff;
    dib.stride = ((uint64_t(dib.width) * dib.bpp + 31) / 32) * 4;
    return true;
}

// The rows the header declares are all in the file. Asked before anything is allocated, so what a picture
// takes in memory is bounded by what its file holds, not by what its header claims.
bool PixelsPresent(const Reader& r, const Dib& dib) {
    return r.has(dib.pixelOffset, dib.stride * uint64_t(dib.height));
}

bool ReadPixels(const Reader& r, const Dib& dib, BitmapData& out, std::string* error) {
    if (!PixelsPresent(r, dib)) return Fail(error, "truncated pixels");
    for (int y = 0; y < dib.height; ++y) {
        const uint8_t* row = r.at(size_t(dib.pixelOffset + dib.stride * uint64_t(y)));
        int dy = dib.topDown ? y : dib.height - 1 - y;
        for (int x = 0; x < dib.width; ++x) {
            uint32_t v;
            if (dib.bpp >= 24) {
                const uint8_t* p = row + size_t(x) * size_t(dib.bpp / 8);
                v = kBlack | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
            } else {
                int bit = x * dib.bpp;
                unsigned index = (row[bit / 8] >> (8 - dib.bpp - bit % 8)) & ((1u << dib.bpp) - 1);
                // An index past a short palette shows black rather than reading beyond it.
                v = index < dib.palette.size() ? dib.palette[index] : kBlack;
            }
            out.at(x, dy) = v;
        }
    }
    return true;
}

bool LoadBmp(const Reader& r, LoadedPicture& out, std::string* error) {
    if (!r.has(0, 14)) return Fail(error, "truncated file header");
    Dib dib;
    if (!ParseDib(r, 14, 1, dib, error)) return false;
    uint32_t bits = r.u32(10);
    if (bits) dib.pixelOffset = bits;  // the file header says where the rows are
    if (!PixelsPresent(r, dib)) return Fail(error, "truncated pixels");
    auto data = detail::MakeBitmapData(dib.width, dib.height, 32);
    if (!data) return Fail(error, "image too large");
    if (!ReadPixels(r, dib, *data, error)) return false;
    out.type = kPictureBitmap;
    out.width = dib.width;
    out.height = dib.height;
    out.bitmap = detail::NewBitmapHandle(std::move(data));
    return out.bitmap != nullptr || Fail(error, "out of handles");
}

bool LoadIcon(const Reader& r, int desiredSize, LoadedPicture& out, std::string* error) {
    if (!r.has(0, 6)) return Fail(error, "truncated directory");
    uint16_t type = r.u16(2), count = r.u16(4);
    if (count == 0) return Fail(error, "empty directory");
    if (!r.has(6, uint64_t(count) * 16)) return Fail(error, "truncated directory");
    // Pick: the square entry of the asked size (deepest colour first), else the largest.
    int best = -1;
    int64_t bestScore = -1;
    for (int i = 0; i < count; ++i) {
        size_t e = 6 + size_t(i) * 16;
        int w = r.at(e)[0] ? r.at(e)[0] : 256, h = r.at(e + 1)[0] ? r.at(e + 1)[0] : 256;
        int depth = type == 1 ? r.u16(e + 6) : 0;
        int64_t score = int64_t(w) * h * 64 + depth;
        if (desiredSize > 0 && w == desiredSize && h == desiredSize) score += int64_t(1) << 40;
        if (score > bestScore) bestScore = score, best = i;
    }
    size_t e = 6 + size_t(best) * 16;
    uint32_t bytes = r.u32(e + 8), offset = r.u32(e + 12);
    if (!r.has(offset, bytes)) return Fail(error, "truncated image");
    Reader img(r.at(offset), bytes);
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (img.has(0, 8) && std::equal(kPng, kPng + 8, img.at(0)))
        return Fail(error, "PNG-compressed icons are not supported");
    Dib dib;
    if (!ParseDib(img, 0, 2, dib, error)) return false;
    if (!PixelsPresent(img, dib)) return Fail(error, "truncated pixels");
    uint64_t maskOff = dib.pixelOffset + dib.stride * uint64_t(dib.height);
    uint64_t maskStride = ((uint64_t(dib.width) + 31) / 32) * 4;
    if (!img.has(maskOff, maskStride * uint64_t(dib.height))) return Fail(error, "truncated mask");
    auto colour = detail::MakeBitmapData(dib.width, dib.height, 32);
    auto mask = detail::MakeMask(dib.width, dib.height);
    if (!colour || !mask) return Fail(error, "image too large");
    if (!ReadPixels(img, dib, *colour, error)) return false;
    bool hasAlpha = false;
    for (uint64_t i = 0; dib.bpp == 32 && i < dib.stride * uint64_t(dib.height) && !hasAlpha; i += 4)
        hasAlpha = img.at(size_t(dib.pixelOffset + i))[3] != 0;
    for (int y = 0; y < dib.height; ++y) {
        const uint8_t* row = img.at(size_t(maskOff + maskStride * uint64_t(y)));
        int dy = dib.height - 1 - y;
        for (int x = 0; x < dib.width; ++x) {
            bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
            // 32-bit images with an alpha channel: a mostly transparent pixel counts as masked.
            if (hasAlpha &&
                img.at(size_t(dib.pixelOffset + dib.stride * uint64_t(y) + uint64_t(x) * 4))[3] < 128)
                transparent = true;
            mask->set(x, dy, transparent);
            if (transparent) colour->at(x, dy) = kBlack;  // so the XOR step leaves the background alone
        }
    }
    detail::Icon ic;
    ic.mask = mask;
    ic.color = colour;
    ic.fIcon = type == 1 ? TRUE : FALSE;
    if (type == 2) {
        ic.xHotspot = r.u16(e + 4);
        ic.yHotspot = r.u16(e + 6);
    }
    out.type = kPictureIcon;
    out.width = dib.width;
    out.height = dib.height;
    out.icon = detail::NewIconHandle(std::move(ic));
    return out.icon != nullptr || Fail(error, "out of handles");
}

}  // namespace

bool LoadPictureBytes(const uint8_t* data, size_t size, int desiredSize, LoadedPicture& out,
                      std::string* error) {
    out = LoadedPicture{};
    Reader r(data, data ? size : 0);
    if (r.has(0, 2) && data[0] == 'B' && data[1] == 'M') return LoadBmp(r, out, error);
    if (r.has(0, 4) && r.u16(0) == 0 && (r.u16(2) == 1 || r.u16(2) == 2))
        return LoadIcon(r, desiredSize, out, error);
    return Fail(error, "not a bitmap, icon or cursor");
}

bool LoadPictureFile(const std::string& path, int desiredSize, LoadedPicture& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out = LoadedPicture{};
        return Fail(error, "cannot open file");
    }
    // Read in blocks: a byte at a time through stream iterators costs more than decoding the picture.
    std::vector<uint8_t> bytes;
    char block[16384];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.insert(bytes.end(), block, block + in.gcount());
    return LoadPictureBytes(bytes.data(), bytes.size(), desiredSize, out, error);
}

}  // namespace platform::gdi
