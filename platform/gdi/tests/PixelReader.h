// Tests read what was drawn straight from a bitmap's pixels, as colours.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "gdi/gdi.h"

namespace gditest {

// A bitmap's pixels as they are when the reader is made: text drawn on the bitmap is in them by then.
class PixelReader {
  public:
    explicit PixelReader(HBITMAP bitmap) : view_(platform::gdi::BitmapPixels(bitmap)) {}
    int width() const { return view_.width; }
    int height() const { return view_.height; }
    // The colour at (x, y); CLR_INVALID outside the bitmap or for anything that is not one of ours.
    COLORREF At(int x, int y) const {
        if (!view_.pixels || x < 0 || y < 0 || x >= view_.width || y >= view_.height) return CLR_INVALID;
        const uint32_t p = view_.pixels[size_t(y) * size_t(view_.stride / 4) + size_t(x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

  private:
    platform::gdi::PixelView view_;
};

// One pixel, read afresh.
inline COLORREF PixelAt(HBITMAP bitmap, int x, int y) {
    return PixelReader(bitmap).At(x, y);
}

}  // namespace gditest
