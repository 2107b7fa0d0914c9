// The picture painter: modes, transparency, tiling and checkerboard lines, pixel by pixel.
#include "controls/pcmPainting.h"

#include <gdi/StdFont.h>
#include <gdi/StdPicture.h>
#include <gtest/gtest.h>

#include <climits>

#include "TestSupport.h"

using controlstest::Canvas;
using controlstest::kWhite;
using controlstest::MakeBitmap;
using controlstest::MakeIcon;
using platform::gdi::StdPicture;

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 200, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);

// Red grows with x and green with y, so a painted pixel shows which source pixel it came from.
COLORREF Gradient(int x, int y) {
    return RGB(10 + x * 20, 10 + y * 20, 99);
}

// A bitmap picture of w x h gradient pixels.
rt::ObjPtr<StdPicture> GradientBitmap(int w, int h) {
    return StdPicture::FromBitmap(MakeBitmap(w, h, Gradient));
}

// A 6 x 6 picture: a black 2 x 2 square at (2, 2) on `ground`.
rt::ObjPtr<StdPicture> SquareBitmap(COLORREF ground) {
    return StdPicture::FromBitmap(
        MakeBitmap(6, 6, [&](int x, int y) { return x >= 2 && x < 4 && y >= 2 && y < 4 ? kBlack : ground; }));
}

rt::Variant Var(const rt::ObjPtr<StdPicture>& p) {
    return p.ToVariant();
}

}  // namespace

TEST(pcmPaintingTest, NewPainterHoldsPaletteBrushAndPattern) {
    auto painter = rt::New<pcmPainting>();
    // The dump must show non-zero palette and brush handles and end with four pattern entries
    // holding the same value.
    const std::string dump = painter->qltDumpMembers();
    EXPECT_EQ(dump.find("    <iHalftonePalette>0<"), std::string::npos);
    EXPECT_NE(dump.find("    <iHalftonePalette>"), std::string::npos);
    EXPECT_EQ(dump.find("    <iBrush>0<"), std::string::npos);
    std::string pattern = "    <iPattern>\r\n";
    for (int i = 0; i < 4; ++i)
        pattern += "      <iPattern Index=\"" + std::to_string(i) + "\">-1431677611</iPattern>\r\n";
    pattern += "    </iPattern>\r\n";
    EXPECT_TRUE(dump.ends_with(pattern)) << dump;
    EXPECT_EQ(painter->TypeName(), "pcmPainting");
}

TEST(pcmPaintingTest, RectangleOutlineAndSolidCheckerboard) {
    auto painter = rt::New<pcmPainting>();
    Canvas c(12, 12, kGreen);
    painter->Rectangle(c.dc(), 0, 0, 9, 9, 1, PATCOPY, false, kBlue, kRed);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // The outline covers the edges for x and y 0 to 9 but leaves out the corner (9, 9).
            const bool border =
                (x <= 9 && y <= 9) && (x == 0 || y == 0 || x == 9 || y == 9) && !(x == 9 && y == 9);
            // Clear pattern bits (x + y even) take the text colour, set bits the background colour.
            const COLORREF want = !border ? kGreen : ((x + y) % 2 == 0 ? kRed : kBlue);
            EXPECT_EQ(c.At(x, y), want) << x << "," << y;
        }

    Canvas solid(12, 12, kGreen);
    // The solid form fills 9 x 9: of its 81 pixels, 41 have x + y even (kRed, the text colour) and
    // 40 odd (kBlue).
    painter->Rectangle(solid.dc(), 0, 0, 9, 9, 1, PATCOPY, true, kBlue, kRed);
    EXPECT_EQ(solid.Bounds(kGreen), (RECT{0, 0, 9, 9}));
    EXPECT_EQ(solid.Count(kRed), 41);
    EXPECT_EQ(solid.Count(kBlue), 40);
}

TEST(pcmPaintingTest, LinesKeepTheDeviceContextAsItWas) {
    auto painter = rt::New<pcmPainting>();
    Canvas c(10, 4);
    SetTextColor(c.hdc(), kRed);
    SetBkColor(c.hdc(), kBlue);
    HBRUSH brush = CreateSolidBrush(kWhite);
    HGDIOBJ before = SelectObject(c.hdc(), brush);
    painter->DrawLine(c.dc(), 0, 1, 10, 1);  // both colours -1: the DC's own
    // On row 1, x + 1 even means x + y even, a clear bit, so those pixels take the DC's text
    // colour kRed; the other three rows stay white.
    for (int x = 0; x < 10; ++x) EXPECT_EQ(c.At(x, 1), (x + 1) % 2 == 0 ? kRed : kBlue) << x;
    EXPECT_EQ(c.Count(kWhite), 30);
    painter->DrawLine(c.dc(), 0, 2, 10, 1, PATCOPY, kGreen, kBlack);
    // Calls with explicit colours must also hand the text and background colours back unchanged.
    painter->Rectangle(c.dc(), 0, 0, 3, 3, 1, PATCOPY, true, kGreen, kBlack);
    EXPECT_EQ(GetTextColor(c.hdc()), kRed);
    EXPECT_EQ(GetBkColor(c.hdc()), kBlue);
    // The brush the painter found is still selected: selecting another hands it back.
    EXPECT_EQ(SelectObject(c.hdc(), before), brush);
    DeleteObject(brush);
}

TEST(pcmPaintingTest, DrawLineAppliesTheRasterOperation) {
    auto painter = rt::New<pcmPainting>();
    Canvas c(8, 1);
    painter->DrawLine(c.dc(), 0, 0, 8, 1, PATINVERT, kWhite, kBlack);  // destination XOR pattern
    // Even x is a clear bit and takes the last colour, black: white XOR black leaves white. Odd x
    // takes white: white XOR white gives black.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(c.At(x, 0), x % 2 == 0 ? kWhite : kBlack) << x;
}

TEST(pcmPaintingTest, TileImageCutsTheLastColumnAndRow) {
    auto painter = rt::New<pcmPainting>();
    auto picture = GradientBitmap(10, 10);
    // Sizes past a multiple of the 10-pixel tile cut the last tile, so 25 leaves a 5-pixel strip.
    // An offset origin starts the tiling there, and zero or negative width paints nothing.
    struct Case {
        int32_t left, top, width, height;
    } cases[] = {{0, 0, 25, 25}, {0, 0, 20, 20}, {3, 2, 17, 9}, {0, 0, 0, 5}, {0, 0, -4, 5}};
    for (const auto& t : cases) {
        Canvas c(30, 30);
        painter->TileImage(c.dc(), picture.Get(), t.left, t.top, t.width, t.height);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                const bool inside = x >= t.left && x < t.left + t.width && y >= t.top && y < t.top + t.height;
                // For the case (3, 2, 17, 9), pixel (19, 10) expects Gradient(16 % 10, 8 % 10),
                // that is Gradient(6, 8).
                const COLORREF want = inside ? Gradient((x - t.left) % 10, (y - t.top) % 10) : kWhite;
                ASSERT_EQ(c.At(x, y), want) << t.width << "x" << t.height << " at " << x << "," << y;
            }
    }
}

TEST(pcmPaintingTest, TileImageTilesIconsAtTheirHiMetricSize) {
    auto painter = rt::New<pcmPainting>();
    auto icon = StdPicture::FromIcon(MakeIcon(32, [](int x, int y) { return RGB(x * 7, y * 7, 50); }));
    // 847 HiMetric is 32 pixels at 96 dots per inch (32 × 2540 / 96 ≈ 846.7), and the tiles repeat
    // every 32 pixels.
    ASSERT_EQ(icon->Width(), 847);
    Canvas c(80, 50);
    painter->TileImage(c.dc(), icon.Get(), 0, 0, 70, 40);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 80; ++x) {
            const COLORREF want = x < 70 && y < 40 ? RGB((x % 32) * 7, (y % 32) * 7, 50) : kWhite;
            ASSERT_EQ(c.At(x, y), want) << x << "," << y;
        }
}

// A tile size below one pixel would never advance the loop; such a picture paints nothing.
TEST(pcmPaintingTest, TileImageWithoutATileSizePaintsNothing) {
    auto painter = rt::New<pcmPainting>();
    HICON iconHandle = MakeIcon(16, [](int, int) { return kRed; });
    // An icon picture with zero size, a bitmap picture whose handle is no bitmap, a metafile with
    // a null handle, and a null picture must each leave the canvas white.
    auto tinyIcon = rt::New<StdPicture>(int16_t(PICTYPE_ICON), iconHandle, 0, 0, true);
    auto badBitmap = rt::New<StdPicture>(int16_t(PICTYPE_BITMAP),
                                         reinterpret_cast<HANDLE>(uintptr_t(0x7FFFFF00)), 10, 10, false);
    auto metafile = rt::New<StdPicture>(int16_t(PICTYPE_METAFILE), nullptr, 10, 10, false);
    Canvas c(20, 20);
    for (const auto& p : {tinyIcon, badBitmap, metafile}) painter->TileImage(c.dc(), p.Get(), 0, 0, 20, 20);
    painter->TileImage(c.dc(), nullptr, 0, 0, 20, 20);
    EXPECT_EQ(c.Count(kWhite), 400);
}

TEST(pcmPaintingTest, OpaqueBitmapIsCopiedFromItsCornerWithoutScaling) {
    auto painter = rt::New<pcmPainting>();
    auto picture = GradientBitmap(10, 30);
    Canvas c(20, 40);
    painter->PaintPicture(c.dc(), Var(picture), 5, 5, 4, 3, -1);
    // Only the top-left 4 x 3 of the 10 x 30 bitmap is copied, unscaled, to (5, 5), so canvas (8,
    // 7) holds source pixel (3, 2).
    EXPECT_EQ(c.Bounds(), (RECT{5, 5, 9, 8}));
    EXPECT_EQ(c.At(8, 7), Gradient(3, 2));

    Canvas sized(20, 40);
    painter->PaintPicture(sized.dc(), Var(picture), 0, 0, 0, 20, -1);  // own width, given height
    EXPECT_EQ(sized.Bounds(), (RECT{0, 0, 10, 20}));
    EXPECT_EQ(sized.At(9, 19), Gradient(9, 19));
}

TEST(pcmPaintingTest, TransparentBitmapLeavesMaskColouredPixels) {
    auto painter = rt::New<pcmPainting>();
    auto picture = StdPicture::FromBitmap(
        MakeBitmap(4, 4, [](int x, int y) { return x == y ? kMagenta : (x + y == 3 ? kBlack : kRed); }));
    // The diagonal is magenta, the anti-diagonal black, the rest red, all on a blue canvas. OLE
    // colours are 0x00BBGGRR, so 0xFF00FF is magenta and 0x0000FF is red.
    auto expectRows = [&](const std::vector<std::string>& rows, const std::function<void(Canvas&)>& paint) {
        Canvas c(4, 4, kBlue);
        paint(c);
        EXPECT_EQ(c.Rows({{kMagenta, 'M'}, {kBlack, 'k'}, {kRed, 'R'}, {kBlue, 'b'}}), rows);
    };
    // Left out, the mask colour is magenta.
    expectRows({"bRRk", "RbkR", "RkbR", "kRRb"},
               [&](Canvas& c) { painter->PaintPicture(c.dc(), Var(picture), 0, 0); });
    expectRows({"bRRk", "RbkR", "RkbR", "kRRb"},
               [&](Canvas& c) { painter->PaintPicture(c.dc(), Var(picture), 0, 0, -1, -1, 0xFF00FF); });
    // -1 paints the bitmap opaque.
    expectRows({"MRRk", "RMkR", "RkMR", "kRRM"},
               [&](Canvas& c) { painter->PaintPicture(c.dc(), Var(picture), 0, 0, -1, -1, -1); });
    // A red mask colour.
    expectRows({"Mbbk", "bMkb", "bkMb", "kbbM"},
               [&](Canvas& c) { painter->PaintPicture(c.dc(), Var(picture), 0, 0, -1, -1, 0x0000FF); });
}

TEST(pcmPaintingTest, SourceDeviceContextIsPaintedTransparently) {
    auto painter = rt::New<pcmPainting>();
    Canvas source(4, 2);
    SetPixel(source.hdc(), 0, 0, kBlack);
    SetPixel(source.hdc(), 1, 0, kMagenta);
    SetPixel(source.hdc(), 2, 0, kRed);
    const std::map<COLORREF, char> legend{{kMagenta, 'M'}, {kBlack, 'k'}, {kRed, 'R'}, {kBlue, 'b'}};
    {
        Canvas c(4, 2, kBlue);  // magenta transparent, even when disabled; sizes passed as they are
        // Only 3 x 1 is copied: black and red come through, magenta drops out, and the fourth
        // column stays blue.
        painter->PaintPicture(c.dc(), rt::Variant(source.dc()), 0, 0, 3, 1, 0xFF00FF, false);
        EXPECT_EQ(c.Rows(legend), (std::vector<std::string>{"kbRb", "bbbb"}));
    }
    {
        Canvas c(4, 2, kBlue);  // -1 cannot be translated: black is the transparent colour
        // Black drops out while magenta and the source's white pixels are copied; '.' marks that
        // white.
        painter->PaintPicture(c.dc(), rt::Variant(source.dc()), 0, 0, 4, 2, -1);
        EXPECT_EQ(c.Rows(legend), (std::vector<std::string>{"bMR.", "...."}));
    }
}

TEST(pcmPaintingTest, NothingIsPaintedForNonPictures) {
    auto painter = rt::New<pcmPainting>();
    auto font = rt::New<platform::gdi::StdFont>();
    auto metafile = rt::New<StdPicture>(int16_t(PICTYPE_METAFILE), nullptr, 10, 10, false);
    Canvas c(10, 10);
    // A null variant, a font object, a metafile under every flag combination and an empty picture
    // must all leave the canvas white.
    painter->PaintPicture(c.dc(), rt::Variant(nullptr), 0, 0);
    painter->PaintPicture(c.dc(), font.ToVariant(), 0, 0);
    for (bool enabled : {true, false})
        for (bool ghosted : {true, false})
            for (bool mono : {true, false})
                painter->PaintPicture(c.dc(), Var(metafile), 0, 0, 5, 5, -1, enabled, ghosted, 0, mono);
    painter->PaintPicture(c.dc(), Var(rt::New<StdPicture>(int16_t(PICTYPE_NONE), nullptr, 0, 0, false)), 0, 0,
                          5, 5, -1, false);
    EXPECT_EQ(c.Count(kWhite), 100);
}

TEST(pcmPaintingTest, IconsAreOpaqueAtTheirHiMetricSizeWhateverTheMask) {
    auto painter = rt::New<pcmPainting>();
    auto icon = StdPicture::FromIcon(MakeIcon(16, [](int x, int) { return x < 8 ? kMagenta : kRed; }));
    // 423 HiMetric is the 16-pixel icon's width. It paints 16 x 16 at (2, 3), and its left eight
    // magenta columns stay (8 × 16 = 128 pixels) although magenta is the default mask colour.
    ASSERT_EQ(icon->Width(), 423);
    Canvas c(30, 30, kBlue);
    painter->PaintPicture(c.dc(), Var(icon), 2, 3);
    EXPECT_EQ(c.Bounds(kBlue), (RECT{2, 3, 18, 19}));
    EXPECT_EQ(c.Count(kMagenta), 128);
}

TEST(pcmPaintingTest, DisabledBitmapIsEmbossed) {
    auto painter = rt::New<pcmPainting>();
    const std::map<COLORREF, char> legend{{kGrey, 'g'}, {kWhite, 'w'}};
    // The black square turns grey in place, with white showing one pixel right and below. The
    // picture's ground is not painted, so the green canvas shows, and a white or a magenta ground
    // gives the same image.
    const std::vector<std::string> embossed{"......", "......", "..gg..", "..ggw.", "...ww.", "......"};
    for (COLORREF ground : {kWhite, kMagenta}) {  // mask-coloured pixels are no part of the shape
        Canvas c(6, 6, kGreen);
        painter->PaintPicture(c.dc(), Var(SquareBitmap(ground)), 0, 0, -1, -1, 0xFF00FF, false);
        EXPECT_EQ(c.Rows(legend, kGreen), embossed);
    }
}

TEST(pcmPaintingTest, MonoPaintsTheShapeInItsColour) {
    auto painter = rt::New<pcmPainting>();
    Canvas c(6, 6, kGreen);
    painter->PaintPicture(c.dc(), Var(SquareBitmap(kMagenta)), 0, 0, -1, -1, 0xFF00FF, true, false, 0, true,
                          0x0000FF);
    EXPECT_EQ(c.Rows({{kRed, 'R'}}, kGreen),
              (std::vector<std::string>{"......", "......", "..RR..", "..RR..", "......", "......"}));
}

TEST(pcmPaintingTest, DisabledWinsOverGhostedAndGhostedOverMono) {
    auto painter = rt::New<pcmPainting>();
    auto picture = SquareBitmap(kMagenta);
    auto paint = [&](bool enabled, bool ghosted, bool mono) {
        Canvas c(6, 6, kGreen);
        painter->PaintPicture(c.dc(), Var(picture), 0, 0, -1, -1, 0xFF00FF, enabled, ghosted, 0x00FF00, mono,
                              0x0000FF);
        return c.Rows({{kRed, 'R'}, {kGrey, 'g'}, {kWhite, 'w'}, {kBlack, 'k'}, {RGB(0, 255, 0), 'G'}},
                      kGreen);
    };
    const auto disabled = paint(false, false, false);
    EXPECT_EQ(paint(false, true, true), disabled);
    EXPECT_EQ(paint(false, true, false), disabled);
    EXPECT_EQ(paint(false, false, true), disabled);
    // Ghosted paints the whole 6 x 6 on white. The square's pixels alternate between black and the
    // 0x00FF00 dither colour, which shows as G at (2, 2) and (3, 3).
    const auto ghosted = paint(true, true, false);
    EXPECT_EQ(paint(true, true, true), ghosted);
    EXPECT_NE(ghosted, disabled);
    // The dithered image: the picture on white, then every other shape pixel in the dither colour.
    EXPECT_EQ(ghosted,
              (std::vector<std::string>{"wwwwww", "wwwwww", "wwGkww", "wwkGww", "wwwwww", "wwwwww"}));
}

TEST(pcmPaintingTest, DisabledIconKeepsItsOwnSize) {
    auto painter = rt::New<pcmPainting>();
    auto icon = StdPicture::FromIcon(MakeIcon(16, [](int, int) { return kBlack; }));
    Canvas c(40, 40, kGreen);
    // The 5 x 5 size is ignored: all 16 x 16 icon pixels turn grey (256), and the one-pixel offset
    // widens the bounds to 17 x 17.
    painter->PaintPicture(c.dc(), Var(icon), 0, 0, 5, 5, 0xFF00FF, false);
    EXPECT_EQ(c.Bounds(kGreen), (RECT{0, 0, 17, 17}));
    EXPECT_EQ(c.Count(kGrey), 256);
}
