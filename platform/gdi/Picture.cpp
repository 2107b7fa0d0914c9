// Bounds-checked reader of .bmp, .ico and .cur files into GDI bitmaps and icons.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <iterator>
#include <string>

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
    const size_t step = size_t(dib.bpp / 8);
    // Every index a row can hold: one past a short palette shows black rather than reading beyond it.
    uint32_t colours[256];
    for (size_t i = 0; dib.bpp <= 8 && i < 256; ++i)
        colours[i] = i < dib.palette.size() ? dib.palette[i] : kBlack;
    for (int y = 0; y < dib.height; ++y) {
        const uint8_t* row = r.at(size_t(dib.pixelOffset + dib.stride * uint64_t(y)));
        uint32_t* to = &out.at(0, dib.topDown ? y : dib.height - 1 - y);
        // The depth decides per row, not per pixel: a picture's rows are read at every load.
        if (dib.bpp >= 24) {
            for (int x = 0; x < dib.width; ++x, row += step)
                to[x] = kBlack | (uint32_t(row[2]) << 16) | (uint32_t(row[1]) << 8) | row[0];
            continue;
        }
        if (dib.bpp == 8) {
            for (int x = 0; x < dib.width; ++x) to[x] = colours[row[x]];
            continue;
        }
        for (int x = 0; x < dib.width; ++x) {
            int bit = x * dib.bpp;
            to[x] = colours[(row[bit / 8] >> (8 - dib.bpp - bit % 8)) & ((1u << dib.bpp) - 1)];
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
    // ReadPixels writes every pixel.
    auto data = detail::MakeBitmapData(dib.width, dib.height, 32, false);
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
    auto colour = detail::MakeBitmapData(dib.width, dib.height, 32, false);  // ReadPixels writes it whole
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

namespace {

// What identifies the contents of a file without reading it: a file written again gets a new time stamp.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};

// A decoded picture kept for reading again: its own copies, never handed out, so what a caller draws
// into its handle cannot reach the next caller.
struct Decoded {
    std::string path;
    int desiredSize = 0;
    FileStamp stamp;
    int type = 0, width = 0, height = 0;
    detail::Icon icon;
    std::shared_ptr<BitmapData> bitmap;
};

// The same few icon files stand for many products, and decoding costs far more than a look-up.
constexpr size_t kDecodedFiles = 16;
constexpr int kDecodedMaxSide = 256;

std::deque<Decoded>& DecodedFiles() {
    static std::deque<Decoded> files;
    return files;
}

std::shared_ptr<BitmapData> CopyOf(const std::shared_ptr<BitmapData>& from) {
    if (!from) return nullptr;
    auto copy = std::make_shared<BitmapData>(*from);
    copy->selectedIn = 0;
    return copy;
}

detail::Icon CopyOf(const detail::Icon& from) {
    detail::Icon copy = from;
    if (from.mask) copy.mask = std::make_shared<detail::MaskBits>(*from.mask);
    copy.color = CopyOf(from.color);
    return copy;
}

bool HandOut(const Decoded& d, LoadedPicture& out, std::string* error) {
    out = LoadedPicture{};
    out.type = d.type;
    out.width = d.width;
    out.height = d.height;
    if (d.type == kPictureIcon) {
        out.icon = detail::NewIconHandle(CopyOf(d.icon));
        return out.icon != nullptr || Fail(error, "out of handles");
    }
    out.bitmap = detail::NewBitmapHandle(CopyOf(d.bitmap));
    return out.bitmap != nullptr || Fail(error, "out of handles");
}

void Keep(const std::string& path, int desiredSize, const FileStamp& stamp, const LoadedPicture& loaded) {
    if (loaded.width > kDecodedMaxSide || loaded.height > kDecodedMaxSide) return;
    Decoded d{path, desiredSize, stamp, loaded.type, loaded.width, loaded.height, {}, {}};
    if (loaded.type == kPictureIcon) {
        const detail::Object* o = detail::Find(loaded.icon, detail::Kind::Icon);
        if (!o) return;
        d.icon = CopyOf(o->icon);
    } else {
        const detail::Object* o = detail::Find(loaded.bitmap, detail::Kind::Bitmap);
        if (!o) return;
        d.bitmap = CopyOf(o->bitmap);
    }
    auto& files = DecodedFiles();
    if (files.size() == kDecodedFiles) files.pop_back();
    files.push_front(std::move(d));
}

}  // namespace

bool LoadPictureFile(const std::string& path, int desiredSize, LoadedPicture& out, std::string* error) {
    out = LoadedPicture{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        return Fail(error, "cannot open file");
    }
    const FileStamp stamp{st.st_dev, st.st_ino, st.st_size,
                          int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    {
        detail::Lock lock(detail::Mutex());
        auto& files = DecodedFiles();
        for (auto it = files.begin(); it != files.end(); ++it)
            if (it->stamp == stamp && it->desiredSize == desiredSize && it->path == path) {
                ::close(fd);
                if (it != files.begin()) std::rotate(files.begin(), it, it + 1);
                return HandOut(files.front(), out, error);
            }
    }
    // Read in blocks to the end: the size the file had a moment ago is only a hint.
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(std::min<off_t>(st.st_size, off_t(1) << 24)));
    uint8_t block[16384];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return Fail(error, "cannot read file");
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), block, block + got);
    }
    ::close(fd);
    if (!LoadPictureBytes(bytes.data(), bytes.size(), desiredSize, out, error)) return false;
    // What was read must be what the stamp names: a file written meanwhile is read afresh next time.
    struct stat after {};
    if (::stat(path.c_str(), &after) == 0 && after.st_ino == st.st_ino && after.st_size == st.st_size &&
        after.st_mtim.tv_sec == st.st_mtim.tv_sec && after.st_mtim.tv_nsec == st.st_mtim.tv_nsec &&
        bytes.size() == size_t(st.st_size)) {
        detail::Lock lock(detail::Mutex());
        Keep(path, desiredSize, stamp, out);
    }
    return true;
}

}  // namespace platform::gdi
