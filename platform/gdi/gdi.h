// C++ side of the GDI layer: pixel access for the form toolkit and the picture file reader.
#pragma once
#include <windows.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>

namespace platform::gdi {

// A surface shown on a screen of device pixel ratio r holds r device pixels a logical pixel, so that what is
// drawn on it is as sharp as the window system's own drawing; callers keep working in logical pixels. Each
// logical edge maps to its device edge by rounding, the same way everywhere, so rectangles that meet at 1
// still meet at any ratio, and at 1 every coordinate stays as it is.
inline int64_t DeviceEdge(int64_t logical, double ratio) {
    if (ratio == 1.0) return logical;
    return static_cast<int64_t>(std::floor(static_cast<double>(logical) * ratio + 0.5));
}

// The logical pixel whose device span holds device pixel `device`.
inline int64_t LogicalPixel(int64_t device, double ratio) {
    if (ratio == 1.0) return device;
    return static_cast<int64_t>(std::ceil((static_cast<double>(device) + 0.5) / ratio)) - 1;
}

// A bitmap's pixels: always 32-bit words 0xFFRRGGBB (QImage::Format_RGB32 layout), rows of `stride`
// bytes, top row first. A 1-bpp bitmap (bpp == 1) holds only black (bit 0) and white (bit 1) words. The
// sizes are in device pixels, `ratio` of them a logical pixel (1 but for surfaces shown at a larger ratio).
struct PixelView {
    int width = 0;
    int height = 0;
    int bpp = 0;
    int stride = 0;
    uint32_t* pixels = nullptr;
    double ratio = 1.0;
};

// Stores `count` copies of `pixel` from `at` with the C library's wide fill, which is vectorised (wchar_t is
// 32 bits here, as a pixel), where a loop stores one pixel at a time.
inline void FillPixels(uint32_t* at, size_t count, uint32_t pixel) {
    static_assert(sizeof(wchar_t) == sizeof(uint32_t));
    std::wmemset(reinterpret_cast<wchar_t*>(at), static_cast<wchar_t>(pixel), count);
}

// The pixels of a bitmap made by this layer; an empty view for anything else. Valid until the bitmap is
// deleted.
PixelView BitmapPixels(HBITMAP bitmap);

// A 32-bit bitmap like CreateBitmap's whose pixels are left unset, for a caller that writes every one of
// them (through BitmapPixels) before the bitmap is selected or read. Null for a side below 1 or too large.
// With a `ratio` above 1 it holds that many device pixels a logical pixel (the image of a window on a
// screen of that ratio), and the drawing calls on it still take logical pixels.
HBITMAP CreateUnsetBitmap(int width, int height, double ratio = 1.0);

// The same with every pixel `pixel` (0xFFRRGGBB). Its pixels are written only when something is drawn on it
// or they are read: until then SolidPixel gives its colour, for a caller that can show it as a plain fill.
HBITMAP CreateFilledBitmap(int width, int height, double ratio, uint32_t pixel);
bool SolidPixel(HBITMAP bitmap, uint32_t& pixel);

// Lets GetDC(hwnd) of a non-null window draw into the bitmap that the form toolkit keeps for it (its
// persistent image). The resolver returns 0 for windows it does not know.
void SetWindowBitmapResolver(std::function<HBITMAP(HWND)> resolver);

// A picture read from a file: a bitmap (Type 1) or an icon (Type 3), sizes in pixels. The caller owns
// the handle (DeleteObject for bitmaps, DestroyIcon for icons).
struct LoadedPicture {
    int type = 0;
    HBITMAP bitmap = nullptr;
    HICON icon = nullptr;
    int width = 0;
    int height = 0;
};

constexpr int kPictureBitmap = 1;
constexpr int kPictureIcon = 3;

// Reads a .bmp (1, 4, 8, 24, 32 bpp, uncompressed, either row order), .ico or .cur. For icons and
// cursors `desiredSize` picks the square image of that size when the file has one; 0 picks the largest.
// Returns false with `error` set for anything malformed, truncated, compressed or too large.
bool LoadPictureBytes(const uint8_t* data, size_t size, int desiredSize, LoadedPicture& out,
                      std::string* error = nullptr);
bool LoadPictureFile(const std::string& path, int desiredSize, LoadedPicture& out,
                     std::string* error = nullptr);

}  // namespace platform::gdi
