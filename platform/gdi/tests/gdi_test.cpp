// Pixel rules of the GDI layer, checked exactly on in-memory bitmaps.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/tests/PixelReader.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A memory DC holding a bitmap of the given depth, filled with one colour.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    // The size is kept so that Fill and the readers can cover the whole bitmap.
    int w, h;
    // bpp 32 makes a screen-compatible colour bitmap; any other value makes a 1-bit monochrome
    // one. Either way the whole bitmap is filled, so each test starts from a known colour rather
    // than the black of a new bitmap.
    Canvas(int width, int height, COLORREF fill = kWhite, int bpp = 32) : w(width), h(height) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bmp = bpp == 32 ? CreateCompatibleBitmap(screen, w, h) : CreateBitmap(w, h, 1, 1, nullptr);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bmp);
        Fill(fill);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    void Fill(COLORREF c) {
        // A temporary brush, deleted straight after the fill.
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    // Reads one pixel as a COLORREF, so results compare directly with RGB values.
    COLORREF At(int x, int y) const { return gditest::PixelAt(bmp, x, y); }
    // Pixels that differ from `bg`, as "x,y" strings, row by row.
    std::vector<std::string> Painted(COLORREF bg) const {
        const gditest::PixelReader pixels(bmp);
        std::vector<std::string> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixels.At(x, y) != bg) out.push_back(std::to_string(x) + "," + std::to_string(y));
        return out;
    }
    // Rows as text: '#' where the pixel is `ink`, '.' otherwise.
    std::vector<std::string> Rows(COLORREF ink) const {
        const gditest::PixelReader pixels(bmp);
        std::vector<std::string> out;
        for (int y = 0; y < h; ++y) {
            std::string row;
            // A pixel counts as ink only when it is exactly that colour. Any other colour shows as
            // '.', so two calls with different inks can each check their own colour.
            for (int x = 0; x < w; ++x) row += pixels.At(x, y) == ink ? '#' : '.';
            out.push_back(row);
        }
        return out;
    }
};

TEST(GdiObjects, HandlesAreSmallPositiveNumbers) {
    HBRUSH b = CreateSolidBrush(kRed);
    // The handle is read as a number to check its range.
    uintptr_t n = reinterpret_cast<uintptr_t>(b);
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 0x7FFFFFFFu);
    EXPECT_TRUE(DeleteObject(b));
    // The second delete of the same handle must fail.
    EXPECT_FALSE(DeleteObject(b)) << "a deleted handle is refused";
}

TEST(GdiObjects, ForeignAndZeroHandlesAreRefused) {
    // This value lies within the range of handle numbers but was never issued. Each call below
    // must refuse it with its own failure value: CLR_INVALID, FALSE, 0 or nullptr.
    HDC bogus = reinterpret_cast<HDC>(uintptr_t(0x7FFFFFF0));
    RECT r{0, 0, 4, 4};
    EXPECT_EQ(SetPixel(nullptr, 0, 0, kRed), CLR_INVALID);
    EXPECT_EQ(SetPixel(bogus, 0, 0, kRed), CLR_INVALID);
    EXPECT_FALSE(BitBlt(bogus, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    EXPECT_EQ(FillRect(bogus, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_EQ(SelectObject(bogus, GetStockObject(BLACK_PEN)), nullptr);
    EXPECT_FALSE(DeleteDC(nullptr));
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_EQ(GetObjectA(bogus, 0, nullptr), 0);
    EXPECT_FALSE(DrawStateA(bogus, nullptr, nullptr, 0, 0, 0, 0, 0, 0, DST_ICON));
    EXPECT_EQ(DrawTextA(bogus, "x", -1, &r, 0), 0);
    // A handle of the wrong kind is refused too.
    Canvas c(4, 4);
    // A real handle of the wrong type, here a bitmap passed as a brush or an icon, must be refused
    // in the same way.
    EXPECT_EQ(FillRect(c.dc, &r, reinterpret_cast<HBRUSH>(c.bmp)), 0);
    EXPECT_FALSE(DrawIcon(c.dc, 0, 0, reinterpret_cast<HICON>(c.bmp)));
    // A number above 2^31-1 in the low 32 bits is never one of ours.
    EXPECT_EQ(SetPixel(reinterpret_cast<HDC>(uintptr_t(0x80000001u)), 0, 0, kRed), CLR_INVALID);
}

TEST(GdiObjects, HugeBitmapsGiveNoHandle) {
    HDC screen = GetDC(nullptr);
    // A side of 16385 is refused on its own, whatever the other side is.
    EXPECT_EQ(CreateCompatibleBitmap(screen, 16385, 10), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(screen, 10, 16385), nullptr);
    // 16384 x 16384 pixels at 4 bytes each is 1 GiB.
    EXPECT_EQ(CreateCompatibleBitmap(screen, 16384, 16384), nullptr) << "1 GiB is over the 256 MiB cap";
    // A negative width, a depth of 8, and 2 planes are each refused.
    EXPECT_EQ(CreateBitmap(-1, 4, 1, 32, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr) << "only 1 and 32 bpp";
    EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr);
    // 8192 x 8192 pixels at 4 bytes each is 268435456 bytes.
    HBITMAP ok = CreateCompatibleBitmap(screen, 8192, 8192);  // exactly 256 MiB
    EXPECT_NE(ok, nullptr);
    DeleteObject(ok);
    ReleaseDC(nullptr, screen);
}

TEST(GdiObjects, NewMemoryDcHoldsOneByOneMonoBitmap) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP own = CreateCompatibleBitmap(screen, 5, 3);
    // Selecting into a new memory DC returns the bitmap it started with, which is then inspected.
    HGDIOBJ first = SelectObject(mem, own);
    BITMAP bm{};
    // GetObjectA returns the number of bytes it wrote, which is the whole BITMAP.
    ASSERT_EQ(GetObjectA(first, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // A bitmap compatible with a fresh memory DC is monochrome; with the screen it is colour.
    HDC fresh = CreateCompatibleDC(screen);
    HBITMAP mono = CreateCompatibleBitmap(fresh, 4, 4);
    ASSERT_EQ(GetObjectA(mono, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Four 1-bit pixels take half a byte, but each row is padded to 2 bytes.
    EXPECT_EQ(bm.bmWidthBytes, 2);
    ASSERT_EQ(GetObjectA(own, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmHeight, 3);
    // Five 32-bit pixels give 20 bytes per row, with no padding.
    EXPECT_EQ(bm.bmWidthBytes, 20);
    // A selected bitmap cannot be deleted nor selected into a second DC.
    EXPECT_FALSE(DeleteObject(own));
    EXPECT_EQ(SelectObject(fresh, own), nullptr);
    // Selecting the original bitmap back returns own and releases it, which is why the
    // DeleteObject that follows succeeds.
    EXPECT_EQ(SelectObject(mem, first), own);
    EXPECT_TRUE(DeleteObject(own));
    DeleteObject(mono);
    DeleteDC(fresh);
    DeleteDC(mem);
    // Releasing the screen DC returns 1.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST(GdiObjects, DefaultsOfNewDcAndStockObjects) {
    Canvas c(2, 2);
    EXPECT_EQ(GetTextColor(c.dc), kBlack);
    EXPECT_EQ(GetBkColor(c.dc), kWhite);
    // SetBkMode returns the previous mode, so this checks that a new DC starts opaque.
    EXPECT_EQ(SetBkMode(c.dc, OPAQUE), OPAQUE);
    // SetBkColor likewise returns the previous colour, which is white on a new DC.
    EXPECT_EQ(SetBkColor(c.dc, kRed), kWhite);
    EXPECT_EQ(GetBkColor(c.dc), kRed);
    for (int stock :
         {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, BLACK_PEN, WHITE_PEN, NULL_PEN, DEFAULT_GUI_FONT}) {
        HGDIOBJ h = GetStockObject(stock);
        EXPECT_NE(h, nullptr) << stock;
        EXPECT_EQ(GetStockObject(stock), h) << "stock objects are shared";
        // Deleting a stock object still reports success.
        EXPECT_TRUE(DeleteObject(h));
        EXPECT_NE(GetObjectA(h, 0, nullptr), 0) << "deleting a stock object leaves it alive";
    }
    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectA(GetStockObject(BLACK_BRUSH), sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbColor, kBlack);
    LOGPEN lp{};
    ASSERT_EQ(GetObjectA(GetStockObject(NULL_PEN), sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_NULL));
}

// A bitmap of one colour keeps its pixels unwritten (SolidPixel answers) while fills of its colour or of the
// whole bitmap come; anything else writes them out first, so every reader sees what was drawn.
TEST(GdiBitmaps, OneColourBitmapsShowEveryChangeWhetherWrittenOutOrNot) {
    const auto Fill = [](HDC dc, RECT r, COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
    };
    // Gives the single colour as a pixel word while the bitmap's pixels are still unwritten, and
    // nullopt once they have been written out.
    const auto Solid = [](HBITMAP bmp) {
        uint32_t pixel = 0;
        return platform::gdi::SolidPixel(bmp, pixel) ? std::optional(pixel) : std::nullopt;
    };
    // A 6x4 bitmap that starts in one colour, with no pixels written yet.
    HBITMAP bmp = platform::gdi::CreateFilledBitmap(6, 4, 1.0, 0xFF102030u);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    EXPECT_EQ(Solid(bmp), 0xFF102030u);
    // RGB(0x10, 0x20, 0x30) is the same colour as the bitmap's 0xFF102030 word.
    Fill(dc, {1, 1, 3, 3}, RGB(0x10, 0x20, 0x30));  // its own colour: nothing to write
    EXPECT_EQ(Solid(bmp), 0xFF102030u);
    Fill(dc, {-5, -5, 50, 50}, kRed);  // over the whole bitmap: only the colour changes
    EXPECT_EQ(Solid(bmp), 0xFFFF0000u);
    // The rectangle 1,1-3,2 covers columns 1 and 2 of row 1 only, which gives "rbbrrr".
    Fill(dc, {1, 1, 3, 2}, kBlue);  // part of it: written out, then drawn
    EXPECT_EQ(Solid(bmp), std::nullopt);
    {
        // The reader is kept inside this block, so it lasts only for this check.
        const gditest::PixelReader pixels(bmp);
        std::vector<std::string> rows;
        for (int y = 0; y < 4; ++y) {
            std::string row;
            for (int x = 0; x < 6; ++x)
                row += pixels.At(x, y) == kBlue ? 'b' : pixels.At(x, y) == kRed ? 'r' : '?';
            rows.push_back(row);
        }
        EXPECT_EQ(rows, (std::vector<std::string>{"rrrrrr", "rbbrrr", "rrrrrr", "rrrrrr"}));
    }
    // A pointer to the pixels handed out sees later changes, a whole fill among them.
    const platform::gdi::PixelView view = platform::gdi::BitmapPixels(bmp);
    // A fill of the whole bitmap after the view was handed out must still reach the pixels that
    // the view points to. Index 23 is the last of the 6 x 4 pixels.
    Fill(dc, {0, 0, 6, 4}, kGreen);
    EXPECT_EQ(view.pixels[0], 0xFF00FF00u);
    EXPECT_EQ(view.pixels[23], 0xFF00FF00u);
    SelectObject(dc, old);
    DeleteObject(bmp);

    // A new bitmap is black until drawn on; what is copied from, tiled from or drawn over one colour
    // carries that colour.
    HDC screen = GetDC(nullptr);
    HBITMAP source = CreateCompatibleBitmap(screen, 4, 3);
    ReleaseDC(nullptr, screen);
    // A new compatible bitmap reads as one colour, black, before anything is drawn on it.
    EXPECT_EQ(Solid(source), 0xFF000000u);
    HDC sdc = CreateCompatibleDC(nullptr);
    HGDIOBJ sold = SelectObject(sdc, source);
    Fill(sdc, {0, 0, 4, 3}, kGreen);
    Canvas target(6, 3);
    // The 4-pixel-wide copy lands on columns 1 to 4 of the 6-wide target; columns 0 and 5 keep the
    // white fill.
    BitBlt(target.dc, 1, 0, 4, 3, sdc, 0, 0, SRCCOPY);
    EXPECT_EQ(target.Rows(kGreen), (std::vector<std::string>{".####.", ".####.", ".####."}));
    // A pattern brush made from the one-colour green source must tile pure green across the
    // target.
    HBRUSH tiles = CreatePatternBrush(source);
    RECT all{0, 0, 6, 3};
    FillRect(target.dc, &all, tiles);
    EXPECT_EQ(target.Painted(kGreen).size(), 0u);
    DeleteObject(tiles);
    MoveToEx(sdc, 0, 1, nullptr);
    // The DC's pen, never changed here, draws row 1 in black. Doing so forces the source out of
    // its one-colour state, while row 0 keeps green.
    LineTo(sdc, 4, 1);  // a line on a bitmap still one colour
    EXPECT_EQ(Solid(source), std::nullopt);
    EXPECT_EQ(gditest::PixelAt(source, 2, 1), kBlack);
    EXPECT_EQ(gditest::PixelAt(source, 2, 0), kGreen);
    SelectObject(sdc, sold);
    DeleteObject(source);
    DeleteDC(sdc);
    DeleteDC(dc);
}

TEST(GdiDrawing, FillRectLeavesRightAndBottomEdges) {
    Canvas c(6, 5);
    HBRUSH b = CreateSolidBrush(kRed);
    // Right and bottom are exclusive, so 1,1-4,3 fills columns 1 to 3 of rows 1 and 2: 6 pixels.
    RECT r{1, 1, 4, 3};
    FillRect(c.dc, &r, b);
    EXPECT_EQ(c.Rows(kRed), (std::vector<std::string>{"......", ".###..", ".###..", "......", "......"}));
    RECT empty{3, 3, 3, 5}, inverted{4, 4, 2, 2};
    // The zero-width and the inverted rectangle both draw nothing, so the count stays at 6.
    FillRect(c.dc, &empty, b);
    FillRect(c.dc, &inverted, b);
    EXPECT_EQ(c.Painted(kWhite).size(), 6u);
    RECT outside{-10, -10, 100, 1};
    // The part inside the bitmap is row 0, which is filled right across.
    EXPECT_EQ(FillRect(c.dc, &outside, b), 1) << "clipped to the bitmap";
    EXPECT_EQ(c.Rows(kRed)[0], "######");
    DeleteObject(b);
}

TEST(GdiDrawing, RoundRectWithoutCornersEdgesExclusiveAndNullPenRule) {
    Canvas c(7, 6);
    HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
    HBRUSH brush = CreateSolidBrush(kGreen);
    HGDIOBJ oldPen = SelectObject(c.dc, pen), oldBrush = SelectObject(c.dc, brush);
    // The pen outlines columns 1 to 4 and rows 1 to 4, and the brush fills only the inner 2x2.
    RoundRect(c.dc, 1, 1, 5, 5, 0, 0);
    EXPECT_EQ(c.Rows(kBlue),
              (std::vector<std::string>{".......", ".####..", ".#..#..", ".#..#..", ".####..", "......."}));
    EXPECT_EQ(c.Rows(kGreen)[2], "..##...");
    // Without a pen the filled area is one pixel smaller each way.
    c.Fill(kWhite);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    // With the null pen the fill covers columns and rows 1 to 3, as Rule's penWidth 0 also gives.
    RoundRect(c.dc, 1, 1, 5, 5, 0, 0);
    EXPECT_EQ(c.Rows(kGreen),
              (std::vector<std::string>{".......", ".###...", ".###...", ".###...", ".......", "......."}));
    SelectObject(c.dc, oldPen);
    SelectObject(c.dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(GdiDrawing, LineToSkipsItsLastPoint) {
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::string> rows;
    };
    // Each line stops one pixel short of its end point. 0,1 to 5,1 draws columns 0 to 4, the
    // reverse draws 5 down to 1, and a line of no length draws nothing yet still succeeds.
    const Case cases[] = {
        {0, 1, 5, 1, {"......", "#####.", "......", "......", "......", "......"}},
        {5, 1, 0, 1, {"......", ".#####", "......", "......", "......", "......"}},
        {2, 0, 2, 4, {"..#...", "..#...", "..#...", "..#...", "......", "......"}},
        {0, 0, 5, 5, {"#.....", ".#....", "..#...", "...#..", "....#.", "......"}},
        {5, 0, 0, 5, {".....#", "....#.", "...#..", "..#...", ".#....", "......"}},
        {3, 3, 3, 3, {"......", "......", "......", "......", "......", "......"}},
    };
    for (const Case& k : cases) {
        Canvas c(6, 6);
        HPEN pen = CreatePen(PS_SOLID, 1, kRed);
        HGDIOBJ old = SelectObject(c.dc, pen);
        POINT prev{};
        MoveToEx(c.dc, k.x0, k.y0, &prev);
        EXPECT_TRUE(LineTo(c.dc, k.x1, k.y1));
        EXPECT_EQ(c.Rows(kRed), k.rows) << k.x0 << "," << k.y0 << " to " << k.x1 << "," << k.y1;
        // The current position moved to the end point.
        MoveToEx(c.dc, 0, 0, &prev);
        EXPECT_EQ(prev.x, k.x1);
        EXPECT_EQ(prev.y, k.y1);
        SelectObject(c.dc, old);
        DeleteObject(pen);
    }
}

TEST(GdiDrawing, OutlineByFourLinesCoversAllCorners) {
    // The box outline that callers draw: four lines, each ending one short, close the square.
    Canvas c(5, 5);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ old = SelectObject(c.dc, pen);
    // Traced: (2,0)-(0,0) draws (2,0) and (1,0); (0,0)-(0,2) draws (0,0) and (0,1); (0,2)-(2,2)
    // draws (0,2) and (1,2); the last line draws (2,2), (2,1) and (2,0).
    MoveToEx(c.dc, 2, 0, nullptr);
    LineTo(c.dc, 0, 0);
    LineTo(c.dc, 0, 2);
    LineTo(c.dc, 2, 2);
    LineTo(c.dc, 2, -1);
    EXPECT_EQ(c.Rows(kRed), (std::vector<std::string>{"###..", "#.#..", "###..", ".....", "....."}));
    SelectObject(c.dc, old);
    DeleteObject(pen);
}

TEST(GdiDrawing, HugeCoordinatesDrawOnlyTheVisiblePart) {
    Canvas c(4, 3);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ old = SelectObject(c.dc, pen);
    // The endpoints are 4000000000 apart, more than an int can hold, yet the line must still cover
    // the whole visible row.
    MoveToEx(c.dc, -2000000000, 1, nullptr);
    EXPECT_TRUE(LineTo(c.dc, 2000000000, 1));
    EXPECT_EQ(c.Rows(kRed), (std::vector<std::string>{"....", "####", "...."}));
    SelectObject(c.dc, old);
    DeleteObject(pen);
}

TEST(GdiDrawing, DottedAndNullPens) {
    Canvas c(8, 2);
    HPEN dot = CreatePen(PS_DOT, 1, kRed);
    HGDIOBJ old = SelectObject(c.dc, dot);
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 8, 0);
    // The dot pattern starts drawn at the first pixel and then alternates, one pixel on and one
    // off.
    EXPECT_EQ(c.Rows(kRed)[0], "#.#.#.#.");
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    MoveToEx(c.dc, 0, 1, nullptr);
    LineTo(c.dc, 8, 1);
    // With the null pen the whole row stays white.
    EXPECT_EQ(c.Rows(kWhite)[1], "########");
    SelectObject(c.dc, old);
    DeleteObject(dot);
}

TEST(GdiDrawing, RoundRectCornerRule) {
    // Corners are quarter ellipses through the outermost pixel centres; a pixel belongs when its centre
    // lies on or inside the outline.
    Canvas c(10, 10);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ oldPen = SelectObject(c.dc, pen), oldBrush = SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    // A 10x10 box with a corner of 6 gives semi-axes of 3. Pixel (3,0) lies straight above the
    // ellipse centre, so it belongs; (2,0) lies outside the quarter ellipse, so it does not.
    RoundRect(c.dc, 0, 0, 10, 10, 6, 6);
    EXPECT_EQ(c.Rows(kRed), (std::vector<std::string>{"...####...", ".##....##.", ".#......#.", "#........#",
                                                      "#........#", "#........#", "#........#", ".#......#.",
                                                      ".##....##.", "...####..."}));
    // With no corner size it is a plain rectangle.
    c.Fill(kWhite);
    // A corner size of 0 gives square corners: a 4x3 outline with a hollow middle row.
    RoundRect(c.dc, 0, 0, 4, 3, 0, 0);
    EXPECT_EQ(c.Rows(kRed)[0], "####......");
    EXPECT_EQ(c.Rows(kRed)[1], "#..#......");
    SelectObject(c.dc, oldPen);
    SelectObject(c.dc, oldBrush);
    DeleteObject(pen);
}

TEST(GdiBrushes, HatchPatternsRepeatFromTheSurfaceOrigin) {
    struct Case {
        int hatch;
        const char* row0;
        const char* row1;
    };
    // Each pattern repeats every 8 pixels from the surface origin, so columns 0 and 8 match on
    // every row.
    const Case cases[] = {
        {HS_HORIZONTAL, "##########", ".........."}, {HS_VERTICAL, "#.......#.", "#.......#."},
        {HS_FDIAGONAL, "#.......#.", ".#.......#"},  {HS_BDIAGONAL, ".......#..", "......#..."},
        {HS_CROSS, "##########", "#.......#."},      {HS_DIAGCROSS, "#......##.", ".#....#..#"},
    };
    for (const Case& k : cases) {
        Canvas c(10, 2);
        HBRUSH b = CreateHatchBrush(k.hatch, kBlue);
        RECT r{0, 0, 10, 2};
        // Transparent mode leaves the gaps white, so only the hatch lines show as ink.
        SetBkMode(c.dc, TRANSPARENT);
        FillRect(c.dc, &r, b);
        EXPECT_EQ(c.Rows(kBlue)[0], k.row0) << k.hatch;
        EXPECT_EQ(c.Rows(kBlue)[1], k.row1) << k.hatch;
        DeleteObject(b);
    }
    // An opaque DC paints the gaps in its background colour; the phase is the surface's, not the rectangle's.
    Canvas c(10, 1);
    HBRUSH b = CreateHatchBrush(HS_VERTICAL, kBlue);
    SetBkColor(c.dc, kRed);
    // The rectangle starts at column 3, yet the vertical line falls at column 8 rather than 3. The
    // gaps take the red background colour, because a new DC is opaque.
    RECT r{3, 0, 10, 1};
    FillRect(c.dc, &r, b);
    EXPECT_EQ(c.Rows(kBlue)[0], "........#.");
    EXPECT_EQ(c.Rows(kRed)[0], "...#####.#");
    // Hatch styles run from 0 to 5, so 6 is refused.
    EXPECT_EQ(CreateHatchBrush(6, kBlue), nullptr);
    DeleteObject(b);
}

// The picture painter's checkerboard: a 16x8 mono bitmap from four &HAAAA5555 words, 2 bytes a row.
HBRUSH CheckerBrush() {
    int32_t bits[4];
    for (int32_t& v : bits) v = int32_t(0xAAAA5555u);
    // Fields in order: type 0, 16 wide, 8 high, 2 bytes per row, 1 plane, 1 bit per pixel. The
    // four 32-bit words hold 16 bytes, that is 8 rows of 2.
    BITMAP bm{0, 16, 8, 2, 1, 1, bits};
    HBITMAP hbm = CreateBitmapIndirect(&bm);
    HBRUSH brush = CreatePatternBrush(hbm);
    DeleteObject(hbm);  // the brush keeps its own copy
    return brush;
}

TEST(GdiBrushes, MonoPatternUsesTextAndBackgroundColours) {
    Canvas c(6, 3);
    HBRUSH checker = CheckerBrush();
    ASSERT_NE(checker, nullptr);
    HGDIOBJ old = SelectObject(c.dc, checker);
    SetTextColor(c.dc, kRed);  // clear bits
    SetBkColor(c.dc, kGreen);  // set bits
    // In the pattern, clear bits take the text colour and set bits the background colour, so row 0
    // alternates red and green from column 0.
    PatBlt(c.dc, 0, 0, 6, 3, PATCOPY);
    EXPECT_EQ(c.Rows(kRed), (std::vector<std::string>{"#.#.#.", ".#.#.#", "#.#.#."}));
    EXPECT_EQ(c.Rows(kGreen), (std::vector<std::string>{".#.#.#", "#.#.#.", ".#.#.#"}));
    // The phase is the surface's, not the rectangle's.
    c.Fill(kWhite);
    // Column 1 is green and column 2 red, the same as in the full fill, so the pattern follows the
    // surface, not the rectangle's own corner.
    PatBlt(c.dc, 1, 0, 2, 1, PATCOPY);
    EXPECT_EQ(c.Rows(kGreen)[0], ".#....");
    EXPECT_EQ(c.Rows(kRed)[0], "..#...");
    SelectObject(c.dc, old);
    DeleteObject(checker);
}

TEST(GdiBrushes, PatBltOperations) {
    struct Case {
        DWORD rop;
        COLORREF before, after;
    };
    // Brush red over a green-blue background.
    const Case cases[] = {
        {PATCOPY, RGB(0, 200, 100), kRed},
        {PATINVERT, RGB(0, 200, 100), RGB(255, 200, 100)},
        {DSTINVERT, RGB(0, 200, 100), RGB(255, 55, 155)},
        {BLACKNESS, RGB(0, 200, 100), kBlack},
        {WHITENESS, RGB(0, 200, 100), kWhite},
    };
    for (const Case& k : cases) {
        Canvas c(3, 3, k.before);
        HBRUSH b = CreateSolidBrush(kRed);
        HGDIOBJ old = SelectObject(c.dc, b);
        // A width and height of -2 from (2,2) cover columns and rows 0 to 1, so (2,2) itself is
        // left alone.
        EXPECT_TRUE(PatBlt(c.dc, 2, 2, -2, -2, k.rop)) << std::hex << k.rop;
        EXPECT_EQ(c.At(0, 0), k.after) << std::hex << k.rop;
        EXPECT_EQ(c.At(1, 1), k.after) << std::hex << k.rop;
        EXPECT_EQ(c.At(2, 2), k.before) << "negative extents count back from the corner";
        // A raster operation that needs a source is refused by PatBlt.
        EXPECT_FALSE(PatBlt(c.dc, 0, 0, 1, 1, SRCCOPY)) << "PatBlt takes no source";
        SelectObject(c.dc, old);
        DeleteObject(b);
    }
}

TEST(GdiRaster, TernaryOperationsOnColour) {
    // Source 0xF0F0F0-ish and destination chosen so each operation gives a distinct colour.
    const COLORREF S = RGB(0xF0, 0xCC, 0x0F), D = RGB(0x3C, 0xAA, 0x55), P = RGB(0x0F, 0x33, 0xFF);
    // ~ also sets the unused top byte, so rgb keeps only the low 24 bits. The channel order does
    // not matter to bitwise operations, so COLORREFs combine directly.
    auto rgb = [](uint32_t v) { return COLORREF(v & 0xFFFFFF); };
    auto bgr = [](COLORREF c) { return c; };
    struct Case {
        DWORD rop;
        COLORREF expect;
    };
    const Case cases[] = {
        {SRCCOPY, S},
        {SRCAND, rgb(bgr(S) & bgr(D))},
        {SRCPAINT, rgb(bgr(S) | bgr(D))},
        {SRCINVERT, rgb(bgr(S) ^ bgr(D))},
        {SRCERASE, rgb(bgr(S) & ~bgr(D))},
        {NOTSRCCOPY, rgb(~bgr(S))},
        {NOTSRCERASE, rgb(~(bgr(S) | bgr(D)))},
        {MERGEPAINT, rgb(~bgr(S) | bgr(D))},
        {MERGECOPY, rgb(bgr(S) & bgr(P))},
        {0x00220326, rgb(bgr(D) & ~bgr(S))},
        {0x00B8074A, rgb((bgr(S) & bgr(D)) | (~bgr(S) & bgr(P)))},
        {PATCOPY, P},
        {PATPAINT, rgb(bgr(P) | ~bgr(S) | bgr(D))},
        {BLACKNESS, kBlack},
        {WHITENESS, kWhite},
    };
    // One source is shared by all cases. Each case gets a new destination, so results never build
    // up from one operation to the next.
    Canvas src(2, 2, S);
    for (const Case& k : cases) {
        Canvas dst(2, 2, D);
        HBRUSH b = CreateSolidBrush(P);
        HGDIOBJ old = SelectObject(dst.dc, b);
        EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, k.rop)) << std::hex << k.rop;
        EXPECT_EQ(dst.At(1, 1), k.expect) << std::hex << k.rop;
        SelectObject(dst.dc, old);
        DeleteObject(b);
    }
}

TEST(GdiRaster, EveryCodeFollowsItsTruthTable) {
    // One-bit inputs on a mono surface: the result for (P, S, D) is bit P*4+S*2+D of the code.
    Canvas src(8, 1, kWhite, 1), dst(8, 1, kWhite, 1);
    for (int i = 0; i < 8; ++i) {
        SetPixel(src.dc, i, 0, (i & 2) ? kWhite : kBlack);
    }
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (int code = 0; code < 256; ++code) {
        // The destination is reset for every code, so each result starts from the known D bits.
        for (int i = 0; i < 8; ++i) SetPixel(dst.dc, i, 0, (i & 1) ? kWhite : kBlack);
        // Pattern bit 1 for the upper four columns: draw those with a white brush, the others black.
        HGDIOBJ old = SelectObject(dst.dc, black);
        // The code goes in bits 16 to 23 of the raster operation, where BitBlt takes its index.
        BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, DWORD(code) << 16);
        SelectObject(dst.dc, white);
        // The right half copies source columns 4 to 7, so the source bit still follows the column.
        BitBlt(dst.dc, 4, 0, 4, 1, src.dc, 4, 0, DWORD(code) << 16);
        SelectObject(dst.dc, old);
        for (int i = 0; i < 8; ++i) {
            bool expect = (code >> i) & 1;
            ASSERT_EQ(dst.At(i, 0), expect ? kWhite : kBlack) << "code " << code << " index " << i;
        }
    }
}

TEST(GdiRaster, ColourToMonoUsesTheSourceBackground) {
    Canvas colour(3, 1);
    SetPixel(colour.dc, 0, 0, RGB(255, 0, 255));
    SetPixel(colour.dc, 1, 0, kRed);
    SetPixel(colour.dc, 2, 0, kWhite);
    SetBkColor(colour.dc, RGB(255, 0, 255));
    Canvas mask(3, 1, kBlack, 1);
    SetBkColor(mask.dc, kRed);  // the destination's colours play no part here
    // Source pixels equal to the source's background colour, magenta, become 1 (white); all others
    // become 0.
    BitBlt(mask.dc, 0, 0, 3, 1, colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(mask.Rows(kWhite)[0], "#..");
}

TEST(GdiRaster, MonoToColourUsesTheDestinationColours) {
    Canvas mask(2, 1, kBlack, 1);
    SetPixel(mask.dc, 1, 0, kWhite);
    SetTextColor(mask.dc, kGreen);  // the source's colours play no part
    Canvas colour(2, 1);
    SetTextColor(colour.dc, kRed);
    SetBkColor(colour.dc, kBlue);
    // Mask 0 pixels take the destination's text colour and mask 1 pixels its background colour.
    BitBlt(colour.dc, 0, 0, 2, 1, mask.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(colour.At(0, 0), kRed) << "0 bits take the text colour";
    EXPECT_EQ(colour.At(1, 0), kBlue) << "1 bits take the background colour";
}

TEST(GdiRaster, MaskedCopyThroughAMonoMask) {
    // The transparent painter's sequence: mask from the mask colour, holes, then OR.
    const COLORREF magenta = RGB(255, 0, 255);
    Canvas picture(3, 1);
    SetPixel(picture.dc, 0, 0, magenta);
    SetPixel(picture.dc, 1, 0, kRed);
    SetPixel(picture.dc, 2, 0, magenta);
    Canvas target(3, 1, kGreen);
    Canvas mask(3, 1, kBlack, 1);
    SetBkColor(picture.dc, magenta);
    // The mask gets 1 where the picture is magenta and 0 elsewhere.
    BitBlt(mask.dc, 0, 0, 3, 1, picture.dc, 0, 0, SRCCOPY);
    SetTextColor(picture.dc, kBlack);
    SetBkColor(picture.dc, kWhite);
    // Mask 1 maps to white, and D & ~S then turns the magenta pixels black while the red pixel
    // stays red.
    BitBlt(picture.dc, 0, 0, 3, 1, mask.dc, 0, 0, 0x00220326);
    EXPECT_EQ(picture.At(0, 0), kBlack);
    // On the target, mask 0 maps to the default black text colour and 1 to the white background.
    // The AND blacks out the red pixel's place and keeps green elsewhere; the OR then adds the
    // picture, whose magenta pixels are now black.
    BitBlt(target.dc, 0, 0, 3, 1, mask.dc, 0, 0, SRCAND);
    BitBlt(target.dc, 0, 0, 3, 1, picture.dc, 0, 0, SRCPAINT);
    EXPECT_EQ(target.At(0, 0), kGreen);
    EXPECT_EQ(target.At(1, 0), kRed);
    EXPECT_EQ(target.At(2, 0), kGreen);
}

TEST(GdiRaster, BlitClipsAndTiles) {
    // A 3x2 tile repeated over 7x4 from the top-left, cut at the right and bottom edges.
    Canvas tile(3, 2, kRed);
    SetPixel(tile.dc, 0, 0, kBlue);
    Canvas big(8, 5);
    // The tiles sit at x 0, 3 and 6 with widths 3, 3 and 1, and at y 0, 2 and 4 with heights 2, 2
    // and 0. Row 4 and column 7 are therefore never painted.
    for (int x = 0; x <= 7; x += 3)
        for (int y = 0; y <= 4; y += 2)
            BitBlt(big.dc, x, y, std::min(3, 7 - x), std::min(2, 4 - y), tile.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(big.Rows(kBlue),
              (std::vector<std::string>{"#..#..#.", "........", "#..#..#.", "........", "........"}));
    EXPECT_EQ(big.Rows(kWhite)[4], "########");
    EXPECT_EQ(big.Rows(kWhite)[0].substr(7), "#");
    // Parts outside either bitmap are skipped; zero sizes paint nothing and succeed.
    EXPECT_TRUE(BitBlt(big.dc, -2, -1, 5, 5, tile.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(big.At(0, 0), kRed);
    // A zero width paints nothing and succeeds; a null source DC fails.
    EXPECT_TRUE(BitBlt(big.dc, 0, 0, 0, 5, tile.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(big.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
}

// A plain copy takes each destination pixel from the same offset in the source, whatever part of either
// lies outside, and a copy within one bitmap reads the pixels as they were before it.
TEST(GdiRaster, CopiesTakeTheSourcePixelAtTheSameOffset) {
    // (destination x, y, width, height, source x, y, same bitmap)
    const std::vector<std::tuple<int, int, int, int, int, int, bool>> cases = {
        {0, 0, 6, 3, 0, 0, false},   {2, 1, 6, 3, 0, 0, false}, {-2, 0, 9, 4, 1, 1, false},
        {1, 0, 6, 4, -3, -1, false}, {0, 0, 6, 4, 4, 2, false}, {3, 0, 4, 3, 0, 0, false},
        {2, 1, 5, 3, 0, 0, true},    {0, 0, 5, 3, 2, 1, true},  {-1, 0, 8, 4, -2, 1, true},
    };
    for (const auto& [x, y, w, h, sx, sy, same] : cases) {
        SCOPED_TRACE(testing::Message() << x << "," << y << " " << w << "x" << h << " from " << sx << ","
                                        << sy << (same ? " same" : ""));
        Canvas src(6, 4), dst(7, 4, kGreen);
        // Every source pixel gets its own colour, so a pixel copied from the wrong place cannot
        // match.
        auto colour = [](int px, int py) { return RGB(px * 40, py * 60, 7); };
        for (int py = 0; py < 4; ++py)
            for (int px = 0; px < 6; ++px) SetPixel(src.dc, px, py, colour(px, py));
        Canvas& target = same ? src : dst;
        const int tw = same ? 6 : 7;
        std::vector<COLORREF> expected;
        for (int py = 0; py < 4; ++py)
            for (int px = 0; px < tw; ++px) {
                // The destination pixel (px,py) takes source (px - x + sx, py - y + sy). When that
                // falls outside either bitmap or the blit rectangle, the target keeps what it had.
                const int fx = px - x + sx, fy = py - y + sy;
                const bool inside =
                    px >= x && px < x + w && py >= y && py < y + h && fx >= 0 && fx < 6 && fy >= 0 && fy < 4;
                // The expected values are read before the copy, so in the same-bitmap cases the
                // test requires the source pixels as they were before the copy.
                expected.push_back(inside ? colour(fx, fy) : target.At(px, py));
            }
        EXPECT_TRUE(BitBlt(target.dc, x, y, w, h, src.dc, sx, sy, SRCCOPY));
        std::vector<COLORREF> actual;
        for (int py = 0; py < 4; ++py)
            for (int px = 0; px < tw; ++px) actual.push_back(target.At(px, py));
        EXPECT_EQ(actual, expected);
    }
}

TEST(GdiRaster, StretchBltNearestPixel) {
    Canvas src(2, 1);
    SetPixel(src.dc, 0, 0, kRed);
    SetPixel(src.dc, 1, 0, kBlue);
    Canvas dst(4, 2);
    // Doubling both ways turns each source pixel into a 2x2 block: red on columns 0 and 1, blue on
    // 2 and 3.
    EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(dst.Rows(kRed), (std::vector<std::string>{"##..", "##.."}));
}

// A 4x4 icon: a red 2x2 square in the middle, the rest transparent, one inverting pixel at (0, 0).
HICON TestIcon() {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP colour = CreateCompatibleBitmap(screen, 4, 4);
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(mem, mask);
    // The mask is 1 (white) everywhere except the black 2x2 middle, where the colour image shows.
    PatBlt(mem, 0, 0, 4, 4, WHITENESS);
    PatBlt(mem, 1, 1, 2, 2, BLACKNESS);
    SelectObject(mem, colour);
    PatBlt(mem, 0, 0, 4, 4, BLACKNESS);
    SetPixel(mem, 1, 1, kRed);
    SetPixel(mem, 2, 1, kRed);
    SetPixel(mem, 1, 2, kRed);
    SetPixel(mem, 2, 2, kRed);
    // Where the mask is 1, a white image pixel inverts the background and a black one leaves it as
    // it is.
    SetPixel(mem, 0, 0, kWhite);
    SelectObject(mem, old);
    ICONINFO ii{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&ii);
    // The bitmaps are deleted right after creation. The test that follows draws with the icon and
    // gets its bitmaps back from GetIconInfo.
    DeleteObject(mask);
    DeleteObject(colour);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return icon;
}

TEST(GdiIcons, DrawIconExAppliesTheMask) {
    HICON icon = TestIcon();
    ASSERT_NE(icon, nullptr);
    Canvas c(6, 6, kGreen);
    // A width and height of 0 draw the icon at its own 4x4 size. At offset 1,1 the red square
    // lands on columns and rows 2 and 3.
    EXPECT_TRUE(DrawIconEx(c.dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.Rows(kRed),
              (std::vector<std::string>{"......", "......", "..##..", "..##..", "......", "......"}));
    // Green inverted gives magenta.
    EXPECT_EQ(c.At(1, 1), RGB(255, 0, 255)) << "mask 1 with a white image inverts the background";
    // Four red pixels plus the one inverted pixel make 5.
    EXPECT_EQ(c.Painted(kGreen).size(), 5u);
    // Partly outside the left and top edges: the part inside is the icon's lower right.
    Canvas edge(4, 4, kGreen);
    // At -1,-1 the red square lands on columns and rows 0 and 1, and the inverting pixel falls off
    // the surface.
    EXPECT_TRUE(DrawIconEx(edge.dc, -1, -1, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(edge.Rows(kRed), (std::vector<std::string>{"##..", "##..", "....", "...."}));
    EXPECT_EQ(edge.At(3, 3), kGreen);
    // DrawIcon stretches to the system icon size, 32x32.
    Canvas big(40, 40, kGreen);
    // Stretching 4 to 32 scales each pixel by 8, so the red rows and columns run from 8 to 23.
    EXPECT_TRUE(DrawIcon(big.dc, 0, 0, icon));
    EXPECT_EQ(big.At(8, 8), kRed);
    EXPECT_EQ(big.At(23, 23), kRed);
    EXPECT_EQ(big.At(24, 24), kGreen);
    ICONINFO ii{};
    // GetIconInfo hands back bitmaps that the caller deletes.
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    BITMAP bm{};
    GetObjectA(ii.hbmMask, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_TRUE(DeleteObject(ii.hbmMask));
    EXPECT_TRUE(DeleteObject(ii.hbmColor));
    EXPECT_TRUE(DestroyIcon(icon));
    // Destroying the same icon twice fails the second time.
    EXPECT_FALSE(DestroyIcon(icon));
}

TEST(GdiIcons, DrawStateStates) {
    HICON icon = TestIcon();
    // Normal: as DrawIconEx, clipped to the given size.
    {
        Canvas c(6, 6, kGreen);
        // Clipped to 2x2, only red (1,1) shows in red; (0,0) is the inverting pixel.
        DrawStateA(c.dc, nullptr, nullptr, LPARAM(icon), 0, 0, 0, 2, 2, DST_ICON | DSS_NORMAL);
        EXPECT_EQ(c.Rows(kRed),
                  (std::vector<std::string>{"......", ".#....", "......", "......", "......", "......"}));
    }
    // Mono: the shape (everything not white over white) in the brush.
    {
        Canvas c(6, 6, kGreen);
        HBRUSH b = CreateSolidBrush(kBlue);
        // The inverting pixel counts as part of the shape, so the brush covers (0,0) and the red
        // square.
        DrawStateA(c.dc, b, nullptr, LPARAM(icon), 0, 0, 0, 0, 0, DST_ICON | DSS_MONO);
        EXPECT_EQ(c.Rows(kBlue),
                  (std::vector<std::string>{"#.....", ".##...", ".##...", "......", "......", "......"}));
        DeleteObject(b);
    }
    // Disabled: highlight shape one pixel down-right, shadow shape over it.
    {
        Canvas c(6, 6, kGreen);
        DrawStateA(c.dc, nullptr, nullptr, LPARAM(icon), 0, 0, 0, 0, 0, DST_ICON | DSS_DISABLED);
        // The shadow covers the shape, (0,0) and the square. The highlight, shifted by one, stays
        // visible only at (3,2), (2,3) and (3,3).
        EXPECT_EQ(c.Rows(RGB(128, 128, 128)),
                  (std::vector<std::string>{"#.....", ".##...", ".##...", "......", "......", "......"}));
        EXPECT_EQ(c.Rows(kWhite),
                  (std::vector<std::string>{"......", "......", "...#..", "..##..", "......", "......"}));
    }
    // Union: the image, then the brush on the shape's pixels where x + y is even.
    {
        Canvas c(6, 6, kGreen);
        HBRUSH b = CreateSolidBrush(kBlue);
        // Of the shape's pixels, (0,0), (1,1) and (2,2) have an even x + y and take the brush;
        // (2,1) and (1,2) keep red.
        DrawStateA(c.dc, b, nullptr, LPARAM(icon), 0, 0, 0, 4, 4, DST_ICON | DSS_UNION);
        EXPECT_EQ(c.Rows(kBlue),
                  (std::vector<std::string>{"#.....", ".#....", "..#...", "......", "......", "......"}));
        EXPECT_EQ(c.Rows(kRed),
                  (std::vector<std::string>{"......", "..#...", ".#....", "......", "......", "......"}));
        DeleteObject(b);
    }
    DestroyIcon(icon);
}

TEST(GdiIcons, DrawStateBitmapOnWhiteGround) {
    // A bitmap with white ground: mono paints its non-white pixels, at the bitmap's own size.
    Canvas img(3, 2, kWhite);
    SetPixel(img.dc, 1, 0, kRed);
    SetPixel(img.dc, 2, 1, kBlack);
    // DrawStateA takes a bitmap handle, so the picture is copied from img into a bitmap of its
    // own.
    HBITMAP bmp = CreateCompatibleBitmap(img.dc, 3, 2);
    HDC mem = CreateCompatibleDC(img.dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, 3, 2, img.dc, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    Canvas c(4, 3, kGreen);
    HBRUSH b = CreateSolidBrush(kBlue);
    // Drawn at (1,1): the red pixel lands at (2,1) and the black one at (3,2).
    EXPECT_TRUE(DrawStateA(c.dc, b, nullptr, LPARAM(bmp), 0, 1, 1, 0, 0, DST_BITMAP | DSS_MONO));
    EXPECT_EQ(c.Rows(kBlue), (std::vector<std::string>{"....", "..#.", "...#"}));
    c.Fill(kGreen);
    EXPECT_TRUE(DrawStateA(c.dc, nullptr, nullptr, LPARAM(bmp), 0, 1, 1, 0, 0, DST_BITMAP));
    // Without the mono flag the bitmap is drawn as it is, so its white ground shows at (1,1),
    // (3,1), (1,2) and (2,2).
    EXPECT_EQ(c.Rows(kWhite), (std::vector<std::string>{"....", ".#.#", ".##."}));
    DeleteObject(b);
    DeleteObject(bmp);
}

TEST(GdiPixels, AccessorSharesTheBitmap) {
    Canvas c(3, 2, kRed);
    platform::gdi::PixelView v = platform::gdi::BitmapPixels(c.bmp);
    ASSERT_NE(v.pixels, nullptr);
    EXPECT_EQ(v.width, 3);
    EXPECT_EQ(v.height, 2);
    EXPECT_EQ(v.bpp, 32);
    // The view stores red at bits 16 to 23 with the alpha set.
    EXPECT_EQ(v.pixels[0], 0xFFFF0000u);
    // Index 4 is x 1, y 1 in a 3-wide row, and the write must show through a normal pixel read.
    v.pixels[4] = 0xFF0000FFu;
    EXPECT_EQ(c.At(1, 1), kBlue);
    EXPECT_EQ(platform::gdi::BitmapPixels(nullptr).pixels, nullptr);
}

TEST(GdiObjects, SetRectAndPalettes) {
    RECT r;
    EXPECT_TRUE(SetRect(&r, 10, 20, 14, 26));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 14);
    EXPECT_EQ(r.bottom, 26);
    EXPECT_FALSE(SetRect(nullptr, 0, 0, 1, 1));
    HDC screen = GetDC(nullptr);
    HPALETTE pal = CreateHalftonePalette(screen);
    ASSERT_NE(pal, nullptr);
    Canvas c(1, 1);
    // The first selection returns the DC's previous palette, and selecting that back returns the
    // halftone palette.
    HPALETTE old = SelectPalette(c.dc, pal, TRUE);
    EXPECT_NE(old, nullptr);
    // RealizePalette maps no entries on this memory DC.
    EXPECT_EQ(RealizePalette(c.dc), 0u);
    EXPECT_EQ(SelectPalette(c.dc, old, TRUE), pal);
    EXPECT_TRUE(DeleteObject(pal));
    ReleaseDC(nullptr, screen);
}

}  // namespace
