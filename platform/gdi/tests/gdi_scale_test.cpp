// Surfaces of a device pixel ratio above 1: the calls take logical pixels, shapes and images land on whole
// device spans of their logical pixels, and text is drawn by Qt at device resolution.
#include <gdi/LineShape.h>
#include <gdi/gdi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::gdi::DeviceEdge;
using platform::gdi::LogicalPixel;

// A memory DC on a window-like image of `ratio` device pixels a logical pixel, white.
struct Surface {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    Surface(int width, int height, double ratio) {
        dc = CreateCompatibleDC(nullptr);
        bmp = platform::gdi::CreateUnsetBitmap(width, height, ratio);
        old = SelectObject(dc, bmp);
        PatBlt(dc, 0, 0, width, height, WHITENESS);
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    QImage Image() const {
        const auto v = platform::gdi::BitmapPixels(bmp);
        QImage image = QImage(reinterpret_cast<const uchar*>(v.pixels), v.width, v.height, v.stride,
                              QImage::Format_RGB32)
                           .copy();
        image.setDevicePixelRatio(v.ratio);
        return image;
    }
};

TEST(GdiScale, SizesAreLogicalAndPixelsAreDevice) {
    // (ratio, logical side, device side)
    const struct {
        double ratio;
        int logical, device;
    } cases[] = {{1, 33, 33}, {2, 33, 66}, {1.5, 33, 50}, {1.25, 10, 13}, {3, 7, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        Surface s(c.logical, c.logical, c.ratio);
        BITMAP bm{};
        ASSERT_EQ(GetObjectA(s.bmp, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, c.logical);
        EXPECT_EQ(bm.bmHeight, c.logical);
        auto v = platform::gdi::BitmapPixels(s.bmp);
        EXPECT_EQ(v.width, c.device);
        EXPECT_EQ(v.height, c.device);
        EXPECT_EQ(v.ratio, c.ratio);
        // A bitmap made compatible with the surface is of its ratio; one of the screen is not.
        HBITMAP same = CreateCompatibleBitmap(s.dc, c.logical, 5);
        ASSERT_EQ(GetObjectA(same, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, c.logical);
        EXPECT_EQ(platform::gdi::BitmapPixels(same).width, c.device);
        EXPECT_EQ(platform::gdi::BitmapPixels(same).ratio, c.ratio);
        DeleteObject(same);
        HDC screen = GetDC(nullptr);
        HBITMAP plain = CreateCompatibleBitmap(screen, c.logical, 5);
        EXPECT_EQ(platform::gdi::BitmapPixels(plain).ratio, 1.0);
        DeleteObject(plain);
        ReleaseDC(nullptr, screen);
        // Pixels are set and read in logical pixels.
        EXPECT_EQ(SetPixel(s.dc, c.logical - 1, 2, RGB(1, 2, 3)), RGB(1, 2, 3));
        EXPECT_EQ(SetPixel(s.dc, c.logical, 2, RGB(1, 2, 3)), CLR_INVALID);
        const QImage image = s.Image();
        for (int y = 0; y < c.device; ++y)
            for (int x = 0; x < c.device; ++x) {
                const bool set = LogicalPixel(x, c.ratio) == c.logical - 1 && LogicalPixel(y, c.ratio) == 2;
                EXPECT_EQ(image.pixel(x, y), set ? qRgb(1, 2, 3) : qRgb(255, 255, 255)) << x << "," << y;
            }
    }
    // Too many device pixels give no bitmap, whatever the logical size.
    EXPECT_EQ(platform::gdi::CreateUnsetBitmap(9000, 10, 2.0), nullptr);
    EXPECT_NE(platform::gdi::CreateUnsetBitmap(9000, 10, 1.0), nullptr);
}

// Everything but text, through the logical calls: fills, hatches, pattern brushes, pens, shapes, pixels,
// blits from bitmaps of ratio 1 (plain, stretched, with raster operations, colour to mono and back),
// copies within the surface and from a bitmap of its own ratio, icons and state drawing. Copies between
// surfaces of one ratio move device pixels, by whole logical spans only at a whole ratio: `copies` leaves
// them out.
void Scene(HDC dc, bool copies) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{3, 4, 40, 20};
    FillRect(dc, &r, red);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
    SetBkColor(dc, RGB(255, 255, 0));
    HGDIOBJ oldBrush = SelectObject(dc, hatch);
    PatBlt(dc, 42, 2, 27, 29, PATCOPY);
    SetBkMode(dc, TRANSPARENT);
    PatBlt(dc, 1, 60, 30, 9, PATINVERT);
    SetBkMode(dc, OPAQUE);
    // A pattern brush of a 1-bpp checkerboard.
    const uint16_t rows[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    HBITMAP checker = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH pattern = CreatePatternBrush(checker);
    SelectObject(dc, pattern);
    SetTextColor(dc, RGB(0, 128, 0));
    PatBlt(dc, 70, 40, 21, 13, PATCOPY);
    // Pens and shapes.
    HPEN thin = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(128, 0, 128));
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 128, 128));
    HGDIOBJ oldPen = SelectObject(dc, thin);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, 5, 25, 60, 50, 0, 0);
    SelectObject(dc, red);
    SelectObject(dc, wide);
    RoundRect(dc, 62, 55, 99, 79, 14, 10);
    SelectObject(dc, dotted);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 97, 37);
    SelectObject(dc, thin);
    MoveToEx(dc, 2, 78, nullptr);
    LineTo(dc, 60, 70);
    for (int i = 0; i < 6; ++i) SetPixel(dc, 90 + i, 2 + i, RGB(10 * i, 200, 30));
    // A ratio-1 image: plain, stretched, inverted onto what is there, and through a 1-bpp bitmap.
    std::vector<uint32_t> bits(8 * 6);
    for (int i = 0; i < 48; ++i) bits[size_t(i)] = (i * 37 % 255) << 8 | (i * 91 % 255) | 0xFF000000u;
    HBITMAP small = CreateBitmap(8, 6, 1, 32, bits.data());
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ oldSrc = SelectObject(src, small);
    BitBlt(dc, 10, 52, 8, 6, src, 0, 0, SRCCOPY);
    StretchBlt(dc, 20, 52, 16, 9, src, 1, 1, 6, 4, SRCCOPY);
    BitBlt(dc, 44, 20, 8, 6, src, 0, 0, SRCINVERT);
    HBITMAP mono = CreateBitmap(8, 6, 1, 1, nullptr);
    HDC monoDc = CreateCompatibleDC(dc);
    HGDIOBJ oldMono = SelectObject(monoDc, mono);
    SetBkColor(src, bits[3] & 0xFFFFFF);
    BitBlt(monoDc, 0, 0, 8, 6, src, 0, 0, SRCCOPY);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    BitBlt(dc, 80, 20, 8, 6, monoDc, 0, 0, SRCAND);
    // Within the surface, overlapping; and from a bitmap made compatible with it.
    if (copies) BitBlt(dc, 6, 8, 30, 20, dc, 2, 3, SRCCOPY);
    HBITMAP twin = CreateCompatibleBitmap(dc, 12, 7);
    HDC twinDc = CreateCompatibleDC(dc);
    HGDIOBJ oldTwin = SelectObject(twinDc, twin);
    PatBlt(twinDc, 0, 0, 12, 7, WHITENESS);
    SelectObject(twinDc, thin);
    SelectObject(twinDc, GetStockObject(GRAY_BRUSH));
    RoundRect(twinDc, 1, 1, 11, 6, 0, 0);
    if (copies) BitBlt(dc, 30, 70, 12, 7, twinDc, 0, 0, SRCCOPY);
    // An icon at its own size and stretched, and state drawing of the ratio-1 image.
    std::vector<uint32_t> maskBits(8 * 8, 0xFFFFFFFFu);
    for (int y = 2; y < 6; ++y)
        for (int x = 1; x < 7; ++x) maskBits[size_t(y * 8 + x)] = 0xFF000000u;
    HBITMAP maskBmp = CreateBitmap(8, 8, 1, 32, maskBits.data());
    std::vector<uint32_t> colourBits(8 * 8, 0xFF000000u);
    for (int i = 0; i < 64; ++i) colourBits[size_t(i)] = 0xFF000000u | uint32_t(i * 4) << 16 | 0x40;
    HBITMAP colourBmp = CreateBitmap(8, 8, 1, 32, colourBits.data());
    ICONINFO info{TRUE, 0, 0, maskBmp, colourBmp};
    HICON icon = CreateIconIndirect(&info);
    DrawIconEx(dc, 60, 2, icon, 0, 0, 0, nullptr, DI_NORMAL);
    DrawIconEx(dc, 70, 2, icon, 13, 11, 0, nullptr, DI_NORMAL);
    DrawStateA(dc, nullptr, nullptr, LPARAM(small), 0, 8, 80, 0, 0, DST_BITMAP | DSS_DISABLED);
    HBRUSH navy = CreateSolidBrush(RGB(0, 0, 128));
    DrawStateA(dc, navy, nullptr, LPARAM(small), 0, 20, 80, 6, 5, DST_BITMAP | DSS_MONO);
    DrawStateA(dc, nullptr, nullptr, LPARAM(icon), 0, 32, 80, 0, 0, DST_ICON | DSS_DISABLED);

    DestroyIcon(icon);
    DeleteObject(maskBmp);
    DeleteObject(colourBmp);
    DeleteObject(navy);
    SelectObject(twinDc, oldTwin);
    DeleteDC(twinDc);
    DeleteObject(twin);
    SelectObject(monoDc, oldMono);
    DeleteDC(monoDc);
    DeleteObject(mono);
    SelectObject(src, oldSrc);
    DeleteDC(src);
    DeleteObject(small);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(thin);
    DeleteObject(dotted);
    DeleteObject(wide);
    DeleteObject(pattern);
    DeleteObject(checker);
    DeleteObject(hatch);
    DeleteObject(red);
}

// At any ratio each device pixel holds what its logical pixel holds at 1: edges are placed exactly, lines
// are as many device pixels wide as a logical pixel spans, and rectangles that meet still meet.
TEST(GdiScale, ShapesAndImagesFillTheDeviceSpansOfTheirLogicalPixels) {
    constexpr int kW = 100, kH = 90;
    for (double ratio : {2.0, 3.0, 1.5, 1.25}) {
        SCOPED_TRACE(ratio);
        const bool whole = ratio == int(ratio);
        Surface one(kW, kH, 1.0);
        Scene(one.dc, whole);
        const QImage base = one.Image();
        Surface s(kW, kH, ratio);
        Scene(s.dc, whole);
        const QImage image = s.Image();
        ASSERT_EQ(image.width(), DeviceEdge(kW, ratio));
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb want = base.pixel(int(LogicalPixel(x, ratio)), int(LogicalPixel(y, ratio)));
                if (image.pixel(x, y) != want && ++wrong <= 5)
                    ADD_FAILURE() << "device " << x << "," << y << " logical " << LogicalPixel(x, ratio)
                                  << "," << LogicalPixel(y, ratio);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A one-pixel border at 2 is two device pixels wide, at exactly twice its logical place.
TEST(GdiScale, BorderLineIsRatioDevicePixelsWide) {
    Surface s(40, 30, 2.0);
    SelectObject(s.dc, GetStockObject(NULL_BRUSH));
    RoundRect(s.dc, 5, 6, 25, 20, 0, 0);
    const QImage image = s.Image();
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    for (int x = 0; x < 80; ++x) {
        const bool inside = x >= 10 && x < 50;
        EXPECT_EQ(image.pixel(x, 11), white) << x;
        EXPECT_EQ(image.pixel(x, 12), inside ? black : white) << x;
        EXPECT_EQ(image.pixel(x, 13), inside ? black : white) << x;
        EXPECT_EQ(image.pixel(x, 14), (x == 10 || x == 11 || x == 48 || x == 49) ? black : white) << x;
        EXPECT_EQ(image.pixel(x, 38), inside ? black : white) << x;
        EXPECT_EQ(image.pixel(x, 39), inside ? black : white) << x;
        EXPECT_EQ(image.pixel(x, 40), white) << x;
    }
}

// Rectangles that meet at 1 meet at a fractional ratio too: no seam, no overlap.
TEST(GdiScale, AdjacentFillsTileAtFractionalRatios) {
    for (double ratio : {1.25, 1.5, 1.75, 2.5}) {
        SCOPED_TRACE(ratio);
        Surface s(61, 13, ratio);
        // Alternate colours, each rectangle one wider than the one before; XOR would show an overlap.
        int x = 0;
        for (int w = 1; x + w <= 61; x += w, ++w) {
            HBRUSH b = CreateSolidBrush(w % 2 ? RGB(255, 0, 0) : RGB(0, 0, 255));
            SelectObject(s.dc, b);
            PatBlt(s.dc, x, 0, w, 13, PATINVERT);
            SelectObject(s.dc, GetStockObject(WHITE_BRUSH));
            DeleteObject(b);
        }
        const QImage image = s.Image();
        for (int dx = 0; dx < DeviceEdge(x, ratio); ++dx) {
            const QRgb p = image.pixel(dx, 5);
            EXPECT_TRUE(p == qRgb(0, 255, 255) || p == qRgb(255, 255, 0)) << dx;
        }
    }
}

// The words a label draws, in the calls' logical pixels.
const char* const kWords[] = {"Welcome", "This tool", "Wizard", "AVAWAY", "Kesmo's", "1.0.15", "Jäger"};

QImage QtDrawn(int width, int height, double ratio, const QFont& font, const std::vector<QPoint>& at) {
    QImage image(int(DeviceEdge(width, ratio)), int(DeviceEdge(height, ratio)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor(0, 0, 128));
    const QFontMetrics metrics(font);
    for (size_t i = 0; i < at.size(); ++i)
        p.drawText(at[i].x(), at[i].y() + metrics.ascent(), QString::fromUtf8(kWords[i % std::size(kWords)]));
    return image;
}

// Text is Qt's own drawing at the surface's ratio: the same glyphs as Qt paints at that scale, with edges
// at device resolution (not the glyphs of 1 enlarged), placed by the measures of 1. Unclipped, as a clip
// cuts the letters reaching past the rectangle ("J").
TEST(GdiScale, TextIsQtsDrawingAtDeviceResolution) {
    constexpr int kW = 400, kH = 110;
    HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
    QFont qt(platform::gdi::DialogFamily());
    qt.setStyleHint(QFont::SansSerif);
    qt.setPixelSize(13);
    const QFontMetrics metrics(qt);
    for (double ratio : {2.0, 1.5}) {
        SCOPED_TRACE(ratio);
        Surface s(kW, kH, ratio);
        HGDIOBJ prev = SelectObject(s.dc, font);
        SetBkMode(s.dc, TRANSPARENT);
        SetTextColor(s.dc, RGB(0, 0, 128));
        // Three rounds: a word's first drawing, a measured word's, and one from kept glyphs.
        std::vector<QPoint> at;
        for (int round = 0; round < 3; ++round) {
            int x = 2;
            for (const char* w : kWords) {
                SIZE size{};
                ASSERT_TRUE(GetTextExtentPoint32A(s.dc, w, int(std::strlen(w)), &size));
                EXPECT_EQ(size.cx, metrics.horizontalAdvance(QString::fromUtf8(w))) << w;
                RECT r{x, 4 + round * 30, kW, kH};
                ASSERT_GT(DrawTextA(s.dc, w, -1, &r, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP), 0);
                at.emplace_back(x, 4 + round * 30);
                x += size.cx + 6;
            }
        }
        const QImage image = s.Image();
        const QImage expected = QtDrawn(kW, kH, ratio, qt, at);
        ASSERT_EQ(image.size(), expected.size());
        int mismatched = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != expected.pixel(x, y) && ++mismatched <= 10)
                    ADD_FAILURE() << x << "," << y << " " << std::hex << image.pixel(x, y) << " "
                                  << expected.pixel(x, y) << std::dec;
        EXPECT_EQ(mismatched, 0);
        // Not the drawing of 1 with its pixels enlarged.
        Surface one(kW, kH, 1.0);
        SelectObject(one.dc, font);
        SetBkMode(one.dc, TRANSPARENT);
        SetTextColor(one.dc, RGB(0, 0, 128));
        for (const QPoint& p : at) {
            RECT r{p.x(), p.y(), kW, kH};
            DrawTextA(one.dc, kWords[size_t(&p - at.data()) % std::size(kWords)], -1, &r,
                      DT_NOPREFIX | DT_SINGLELINE);
        }
        const QImage small = one.Image();
        int differ = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                differ += image.pixel(x, y) !=
                          small.pixel(int(LogicalPixel(x, ratio)), int(LogicalPixel(y, ratio)));
        EXPECT_GT(differ, 200);
        SelectObject(s.dc, prev);
    }
    DeleteObject(font);
}

// A glyph's stems at 2 have edges at odd device columns too: a drawing of 1 enlarged has every edge at an
// even one.
TEST(GdiScale, GlyphEdgesAreNotPixelPairs) {
    Surface s(120, 40, 2.0);
    HFONT font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
    SelectObject(s.dc, font);
    SetBkMode(s.dc, TRANSPARENT);
    RECT r{2, 2, 120, 40};
    DrawTextA(s.dc, "Illinois", -1, &r, DT_NOPREFIX | DT_SINGLELINE);
    const QImage image = s.Image();
    int oddEdges = 0, edges = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 1; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(x - 1, y)) {
                ++edges;
                oddEdges += x % 2;
            }
    EXPECT_GT(edges, 50);
    EXPECT_GT(oddEdges, edges / 4);
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

// Text clipped to its rectangle at a fractional ratio: nothing lands outside the rectangle's device span.
TEST(GdiScale, ClippedTextStaysInsideItsDeviceRectangle) {
    for (double ratio : {1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        Surface s(100, 40, ratio);
        HFONT font = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 1, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
        SelectObject(s.dc, font);
        SetBkMode(s.dc, TRANSPARENT);
        RECT r{11, 7, 37, 19};  // shorter than the text and its line
        DrawTextA(s.dc, "jagged Wizard", -1, &r, DT_NOPREFIX | DT_SINGLELINE);
        const QImage image = s.Image();
        bool inside = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == qRgb(255, 255, 255)) continue;
                const bool in = x >= DeviceEdge(11, ratio) && x < DeviceEdge(37, ratio) &&
                                y >= DeviceEdge(7, ratio) && y < DeviceEdge(19, ratio);
                EXPECT_TRUE(in) << x << "," << y;
                inside = inside || in;
            }
        EXPECT_TRUE(inside);
        SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
}

}  // namespace
