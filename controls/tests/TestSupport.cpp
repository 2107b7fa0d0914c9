/*
 * Registers the test program's application details, gives an empty string for the component
 * globals, and implements Canvas. Canvas creates a memory DC and a bitmap, both compatible with
 * the screen, selects the bitmap in and fills it when constructed. Rows, Bounds and Count read
 * that bitmap back through gditest::PixelReader. The destructor undoes these steps in reverse
 * order.
 */
#include "TestSupport.h"

#include <rt/App.h>

#include <algorithm>

#include "errortrap/Trap.h"

RT_DEFINE_APP(.Title = "Kesmo Marlop Wizard", .Major = 1, .Minor = 0, .Revision = 15, .EXEName = "Marlop")

// The wizard's shared module-level variables are not part of this test program.
std::string qltComponentGlobals() {
    return {};
}

namespace controlstest {

Canvas::Canvas(int width, int height, COLORREF fill) : mWidth(width), mHeight(height) {
    HDC screen = GetDC(nullptr);
    mDC = CreateCompatibleDC(screen);
    mBitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    // mOld keeps the DC's original bitmap so the destructor can select it back before deleting
    // mBitmap, which must not be deleted while still selected.
    mOld = SelectObject(mDC, mBitmap);
    Fill(fill);
}

Canvas::~Canvas() {
    SelectObject(mDC, mOld);
    DeleteObject(mBitmap);
    DeleteDC(mDC);
}

void Canvas::Fill(COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r{0, 0, mWidth, mHeight};
    FillRect(mDC, &r, brush);
    DeleteObject(brush);
}

std::vector<std::string> Canvas::Rows(const std::map<COLORREF, char>& legend, COLORREF background) const {
    const gditest::PixelReader pixels(mBitmap);
    std::vector<std::string> rows;
    for (int y = 0; y < mHeight; ++y) {
        std::string row;
        for (int x = 0; x < mWidth; ++x) {
            COLORREF c = pixels.At(x, y);
            auto found = legend.find(c);
            // The legend is looked up first, so a background colour that is also in the legend
            // prints as its letter, not '.'.
            row += found != legend.end() ? found->second : (c == background ? '.' : '?');
        }
        rows.push_back(row);
    }
    return rows;
}

RECT Canvas::Bounds(COLORREF background) const {
    const gditest::PixelReader pixels(mBitmap);
    // Starting inverted makes the first differing pixel set all four sides; a lone differing pixel
    // at (3, 2) gives {3, 2, 4, 3}.
    RECT r{mWidth, mHeight, -1, -1};
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
            if (pixels.At(x, y) != background) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    // right is still -1 only when no pixel differed.
    if (r.right < 0) return RECT{};
    return r;
}

int Canvas::Count(COLORREF colour) const {
    const gditest::PixelReader pixels(mBitmap);
    int n = 0;
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x) n += pixels.At(x, y) == colour;
    return n;
}

}  // namespace controlstest
