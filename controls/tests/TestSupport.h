// Shared by the controls' tests: an in-memory canvas read back pixel by pixel.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "controls/Handles.h"
#include "gdi/tests/PixelReader.h"

// Rectangles compare and print field by field in the tests.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace controlstest {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A memory DC holding a 32-bit bitmap, filled with one colour.
class Canvas {
  public:
    Canvas(int width, int height, COLORREF fill = kWhite);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int32_t dc() const { return controls::HandleValue(mDC); }
    HDC hdc() const { return mDC; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    void Fill(COLORREF colour);
    COLORREF At(int x, int y) const { return gditest::PixelAt(mBitmap, x, y); }
    // Rows as text: each pixel is the letter `legend` gives its colour, '.' for the background colour and
    // '?' for any other colour.
    std::vector<std::string> Rows(const std::map<COLORREF, char>& legend, COLORREF background = kWhite) const;
    // The smallest rectangle holding every pixel that differs from `background` (all zero when none).
    RECT Bounds(COLORREF background = kWhite) const;
    // How many pixels have exactly this colour.
    int Count(COLORREF colour) const;

  private:
    HDC mDC = nullptr;
    HBITMAP mBitmap = nullptr;
    HGDIOBJ mOld = nullptr;
    int mWidth;
    int mHeight;
};

// A 32-bit bitmap whose pixel (x, y) is `pixel(x, y)`; the caller owns it.
template <class F>
HBITMAP MakeBitmap(int width, int height, F pixel) {
    std::vector<uint8_t> bits(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = pixel(x, y);
            uint8_t* p = &bits[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
            p[3] = 0;
        }
    return CreateBitmap(width, height, 1, 32, bits.data());
}

// An icon of `size` x `size` whose colour image is `pixel(x, y)` and whose mask is opaque everywhere.
template <class F>
HICON MakeIcon(int size, F pixel) {
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = MakeBitmap(size, size, pixel);
    info.hbmMask = CreateBitmap(size, size, 1, 1, nullptr);
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return icon;
}

}  // namespace controlstest
