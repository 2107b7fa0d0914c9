// C++ side of the GDI layer: pixel access for the form toolkit and the picture file reader.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>

namespace platform::gdi {

// A bitmap's pixels: always 32-bit words 0xFFRRGGBB (QImage::Format_RGB32 layout), rows of `stride`
// bytes, top row first. A 1-bpp bitmap (bpp == 1) holds only black (bit 0) and white (bit 1) words.
struct PixelView {
    int width = 0;
    int height = 0;
    int bpp = 0;
    int stride = 0;
    uint32_t* pixels = nullptr;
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
HBITMAP CreateUnsetBitmap(int width, int height);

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
