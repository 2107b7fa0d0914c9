// The drawing helpers, checked pixel by pixel on in-memory bitmaps.
#include "controls/modGDIDrawing.h"

#include <gtest/gtest.h>
#include <winuser_system.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "TestSupport.h"

using namespace modGDIDrawing;
using controlstest::Canvas;
using controlstest::kWhite;

namespace {

// Each colour differs from the others and from the white canvas, so every ring of a frame shows as
// its own letter in Rows.
constexpr COLORREF kHi = RGB(255, 0, 0);      // H
constexpr COLORREF kHiDk = RGB(0, 160, 0);    // h
constexpr COLORREF kSh = RGB(0, 0, 255);      // S
constexpr COLORREF kShDk = RGB(255, 255, 0);  // D
constexpr COLORREF kBd = RGB(255, 0, 255);    // B
constexpr COLORREF kBk = RGB(128, 128, 0);    // K
const std::map<COLORREF, char> kLegend = {{kHi, 'H'},   {kHiDk, 'h'}, {kSh, 'S'},
                                          {kShDk, 'D'}, {kBd, 'B'},   {kBk, 'K'}};

// Style `style` in the rectangle (1, 1, 6, 5) of an 8 x 7 canvas.
std::vector<std::string> Frame(int32_t style, OleColor back, bool lightHeavy) {
    // The arguments are left, top, width and height: the frame covers columns 1 to 6 and rows 1 to
    // 5, inside a one-pixel white margin that shows anything painted outside it.
    Canvas c(8, 7);
    DrawFrameEx(c.dc(), 1, 1, 6, 5, static_cast<BorderStyleConstants>(style), back, kHi, kHiDk, kSh, kShDk,
                kBd, lightHeavy);
    return c.Rows(kLegend);
}

using Rows = std::vector<std::string>;

}  // namespace

TEST(BorderWidthExTest, WidthOfEveryStyle) {
    // Indexed by style value 0 to 14; style 12 is the only three-pixel border and style 0 has
    // none.
    const int16_t expected[] = {0, 2, 1, 2, 1, 1, 1, 2, 2, 2, 2, 2, 3, 2, 2};
    for (int32_t style = 0; style <= 14; ++style)
        EXPECT_EQ(BorderWidthEx(static_cast<BorderStyleConstants>(style)), expected[style]) << style;
    // Values outside 0 to 14, including both ends of the int32 range, all give width 0.
    for (int32_t style : {-1, -3, 15, 100, INT_MIN, INT_MAX})
        EXPECT_EQ(BorderWidthEx(static_cast<BorderStyleConstants>(style)), 0) << style;
}

// Each string is one canvas row, and a -1 back colour leaves the inside white. Style 1 with
// lightHeavy true, for example, puts the shadow on the outer top and left and the highlight on the
// outer bottom and right. It puts dark shadow and dark highlight on the ring just inside.
TEST(DrawFrameExTest, EachStylePaintsItsRings) {
    struct Case {
        int32_t style;
        bool lightHeavy;
        Rows rows;
    } cases[] = {
        {1, true, {"........", ".SSSSSH.", ".SDDDhH.", ".SD..hH.", ".ShhhhH.", ".HHHHHH.", "........"}},
        {1, false, {"........", ".SSSSSh.", ".SDDDHh.", ".SD..Hh.", ".SHHHHh.", ".hhhhhh.", "........"}},
        {2, true, {"........", ".SSSSSH.", ".S....H.", ".S....H.", ".S....H.", ".HHHHHH.", "........"}},
        {3, true, {"........", ".HHHHHD.", ".HhhhSD.", ".Hh..SD.", ".HSSSSD.", ".DDDDDD.", "........"}},
        {4, true, {"........", ".HHHHHS.", ".H....S.", ".H....S.", ".H....S.", ".SSSSSS.", "........"}},
        {5, true, {"........", ".BBBBBB.", ".B....B.", ".B....B.", ".B....B.", ".BBBBBB.", "........"}},
        {7, true, {"........", ".SSSSS..", ".SHHHSH.", ".SH..SH.", ".SSSSSH.", "..HHHHH.", "........"}},
        {8, true, {"........", ".SSSSSS.", ".HHHHHH.", "........", "........", "........", "........"}},
        {9, true, {"........", "........", "........", "........", ".SSSSSS.", ".HHHHHH.", "........"}},
        {10, true, {"........", ".SH.....", ".SH.....", ".SH.....", ".SH.....", ".SH.....", "........"}},
        {11, true, {"........", ".....SH.", ".....SH.", ".....SH.", ".....SH.", ".....SH.", "........"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Frame(c.style, -1, c.lightHeavy), c.rows) << "style " << c.style;
}

// Each style is painted both ways over a filled inside; only styles 1 and 14 come out different.
TEST(DrawFrameExTest, LightHeavyChangesOnlyTheThickInsetStyles) {
    for (int32_t style = 0; style <= 14; ++style) {
        bool same = Frame(style, kBk, true) == Frame(style, kBk, false);
        EXPECT_EQ(same, style != 1 && style != 14) << style;
    }
}

TEST(DrawFrameExTest, StylesWithoutFrameOnlyFill) {
    // Style 6 and the out-of-range 15 and -3 draw no ring: with -1 back the canvas stays blank,
    // and with kBk the whole 6 x 5 rectangle is filled.
    const Rows blank(7, "........");
    const Rows filled = {"........", ".KKKKKK.", ".KKKKKK.", ".KKKKKK.", ".KKKKKK.", ".KKKKKK.", "........"};
    for (int32_t style : {0, 6, 15, -3}) {
        EXPECT_EQ(Frame(style, -1, true), blank) << style;
        EXPECT_EQ(Frame(style, kBk, true), filled) << style;
    }
}

TEST(DrawFrameExTest, BackColourFillsUnderTheFrame) {
    // The fill lies under the rings: style 4's single ring leaves a 4 x 3 fill showing, and style
    // 13's two rings leave 3 x 2.
    EXPECT_EQ(Frame(4, kBk, true),
              (Rows{"........", ".HHHHHS.", ".HKKKKS.", ".HKKKKS.", ".HKKKKS.", ".SSSSSS.", "........"}));
    EXPECT_EQ(Frame(13, kBk, true),
              (Rows{"........", ".SSSSSH.", ".SKKKSH.", ".SKKKSH.", ".SSSSSH.", ".HHHHHH.", "........"}));
}

// The colour -1 that the panel passes as back colour reaches styles 13 and 14 as a pen colour: such a
// pen paints nothing, and the stroke after it still starts where the unpainted one ended.
TEST(DrawFrameExTest, StylesThirteenAndFourteenWithoutBackColour) {
    EXPECT_EQ(Frame(13, -1, true),
              (Rows{"........", ".SSSSSH.", ".S...SH.", ".S...SH.", ".SSSSSH.", ".HHHHHH.", "........"}));
    EXPECT_EQ(Frame(14, -1, true),
              (Rows{"........", ".SSSSSS.", ".S...H..", ".S...H..", ".SHHHH..", "........", "........"}));
    // With lightHeavy false, style 14 paints exactly what style 2 paints.
    EXPECT_EQ(Frame(14, -1, false),
              (Rows{"........", ".SSSSSH.", ".S....H.", ".S....H.", ".S....H.", ".HHHHHH.", "........"}));
}

TEST(DrawFrameExTest, TopLinePairOfTheDocumentedExample) {
    // The result is a shadow line along the top edge and a highlight line just under it, across
    // the full 10-pixel width.
    Canvas c(10, 6);
    DrawFrameEx(c.dc(), 0, 0, 10, 6, gdiTopLines, -1, kHi, kHiDk, kSh, kShDk, kBd, true);
    EXPECT_EQ(c.Rows(kLegend),
              (Rows{"SSSSSSSSSS", "HHHHHHHHHH", "..........", "..........", "..........", ".........."}));
}

TEST(DrawFrameExTest, RoundedOutlineKeepsTheCurrentPosition) {
    // The outline is drawn in the border colour with no fill. The current position set to (3, 17)
    // beforehand must survive the call; it is read back through MoveToEx's previous-point output.
    Canvas c(20, 20);
    MoveToEx(c.hdc(), 3, 17, nullptr);
    DrawFrameEx(c.dc(), 0, 0, 20, 20, gdiRoundRect, -1, kHi, kHiDk, kSh, kShDk, kBd, true);
    EXPECT_EQ(c.At(10, 0), kBd);
    EXPECT_EQ(c.At(0, 10), kBd);
    EXPECT_EQ(c.At(19, 10), kBd);
    EXPECT_EQ(c.At(10, 19), kBd);
    EXPECT_EQ(c.At(0, 0), kWhite);  // rounded corner
    // Every pixel is either border colour or untouched white, so a -1 back colour fills nothing.
    EXPECT_EQ(c.Count(kBd) + c.Count(kWhite), 400);
    POINT at{};
    MoveToEx(c.hdc(), 0, 0, &at);
    EXPECT_EQ(at.x, 3);
    EXPECT_EQ(at.y, 17);
}

TEST(DrawFrameTest, InsetSwapsAndLightHeavyOnlyForTheThickKind) {
    // Compared with DrawFrameEx styles: thick outset equals style 3 whatever lightHeavy is, thin
    // inset equals style 2, etched equals style 7, and an unknown kind paints nothing.
    auto paint = [](FrameKindConstants kind, bool inset, bool lightHeavy) {
        Canvas c(8, 7);
        DrawFrame(c.dc(), 1, 1, 6, 5, kind, inset, -1, kHi, kHiDk, kSh, kShDk, kBd, lightHeavy);
        return c.Rows(kLegend);
    };
    EXPECT_EQ(paint(fkThick, false, true), paint(fkThick, false, false));
    EXPECT_EQ(paint(fkThick, false, true), Frame(3, -1, true));
    EXPECT_EQ(paint(fkThin, true, true), Frame(2, -1, true));
    EXPECT_EQ(paint(fkEtched, false, true), Frame(7, -1, true));
    EXPECT_EQ(paint(static_cast<FrameKindConstants>(9), false, true), Rows(7, "........"));
}

TEST(Draw3DBoxTest, LightTopLeftDarkBottomRight) {
    // The box (0, 0, 4, 3) covers four columns and three rows. Highlight runs across the top and
    // down the left, and shadow down the right and along the bottom. The shadow takes the
    // top-right and bottom-left corners.
    Canvas c(5, 4);
    Draw3DBox(c.dc(), 0, 0, 4, 3, kHi, kSh, -1);
    EXPECT_EQ(c.Rows(kLegend), (Rows{"HHHS.", "H..S.", "SSSS.", "....."}));
    Canvas one(3, 3);
    Draw3DBox(one.dc(), 1, 1, 1, 1, kHi, kSh, -1);  // a 1 x 1 box: only the dark stroke's last segment shows
    EXPECT_EQ(one.Rows(kLegend), (Rows{"...", ".S.", "..."}));
}

TEST(DrawSolidBoxTest, SolidAndHatchedFills) {
    Canvas c(10, 10);
    // A solid 4 x 5 box at (2, 3) gives a non-zero result and fills 20 pixels, ending before x 6
    // and y 8.
    EXPECT_NE(DrawSolidBox(c.dc(), 2, 3, 4, 5, kBk, gdiFillSolid), 0);
    EXPECT_EQ(c.Count(kBk), 20);
    EXPECT_EQ(c.Bounds(), (RECT{2, 3, 6, 8}));

    Canvas h(8, 8);
    // The HS_DIAGCROSS hatch on an 8 x 8 box lands on both diagonals, x == y and x + y == 7, and
    // leaves the rest white.
    EXPECT_NE(DrawSolidBox(h.dc(), 0, 0, 8, 8, kSh, static_cast<FillStyleConstants>(HS_DIAGCROSS)), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(h.At(x, y) == kSh, x == y || x + y == 7) << x << "," << y;

    Canvas none(4, 4);
    // An unknown fill style makes DrawSolidBox return 0 and leaves all 16 pixels white.
    EXPECT_EQ(DrawSolidBox(none.dc(), 0, 0, 4, 4, kBk, static_cast<FillStyleConstants>(99)), 0);
    EXPECT_EQ(none.Count(kWhite), 16);
}

TEST(DrawBoxTest, OutlineFillAndNoColour) {
    Canvas c(4, 4);
    // With a border colour, DrawBox outlines the 3 x 3 box and returns true. With only a fill
    // colour it fills the same 3 x 3 and returns false, and with neither it paints nothing.
    EXPECT_TRUE(DrawBox(c.dc(), 0, 0, 3, 3, kBd, -1, 1, gdiDrawSolid));
    EXPECT_EQ(c.Rows(kLegend), (Rows{"BBB.", "B.B.", "BBB.", "...."}));

    Canvas fill(4, 4);
    EXPECT_FALSE(DrawBox(fill.dc(), 0, 0, 3, 3, -1, kBk, 1, gdiDrawSolid));
    EXPECT_EQ(fill.Rows(kLegend), (Rows{"KKK.", "KKK.", "KKK.", "...."}));

    Canvas none(4, 4);
    EXPECT_FALSE(DrawBox(none.dc(), 0, 0, 3, 3, -1, -1, 1, gdiDrawSolid));
    EXPECT_EQ(none.Count(kWhite), 16);
}

TEST(DrawLineTest, MinusOneEndTakesTheStartAndTheEndPointIsNotPainted) {
    Canvas row(12, 14);
    // A -1 end y repeats the start y, giving a horizontal line from x 2 up to but not including x
    // 9: seven pixels.
    EXPECT_NE(DrawLine(row.dc(), 2, 7, 9, -1, kSh, 1, gdiDrawSolid), 0);
    EXPECT_EQ(row.Bounds(), (RECT{2, 7, 9, 8}));
    EXPECT_EQ(row.Count(kSh), 7);
    POINT at{};
    MoveToEx(row.hdc(), 0, 0, &at);
    EXPECT_EQ(at.x, 9);  // the position stays at the end of the line
    EXPECT_EQ(at.y, 7);

    Canvas column(12, 14);
    // A -1 end x repeats the start x: a vertical line over y 7 to 11, five pixels, with y 12
    // unpainted.
    DrawLine(column.dc(), 2, 7, -1, 12, kSh, 1, gdiDrawSolid);
    EXPECT_EQ(column.Bounds(), (RECT{2, 7, 3, 12}));
    EXPECT_EQ(column.Count(kSh), 5);
}

TEST(DrawLineTest, MinusOneColourIsTheTextColourSetByPaintText) {
    // PaintText with DT_CALCRECT only measures, yet it leaves kHiDk as the DC's text colour. The
    // -1 line colour then draws in that colour: ten pixels, x 0 to 9.
    Canvas c(40, 20);
    const int32_t flags = DT_CALCRECT;
    PaintText(c.dc(), "x", 0, 0, 40, 20, flags, kHiDk, true, -1, -1, gdi3D);
    DrawLine(c.dc(), 0, 5, 10, -1, -1, 1, gdiDrawSolid);
    EXPECT_EQ(c.Count(kHiDk), 10);
}

TEST(TranslateColorTest, Values) {
    // -1 and plain RGB values pass through, and system colours resolve to this test system's
    // colours. A value with the 0x7F high byte and a system index out of range both give 0.
    struct Case {
        OleColor in;
        int32_t out;
    } cases[] = {
        {-1, -1},
        {0xFF, 0xFF},
        {0x123456, 0x123456},
        {controls::SystemColor(COLOR_BTNFACE), 0xC0C0C0},
        {controls::SystemColor(COLOR_3DSHADOW), 0x808080},
        {0x7F000000, 0},
        {controls::SystemColor(0x1000), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TranslateColor(c.in, 0), c.out) << std::hex << c.in;
}

TEST(PaintTextTest, EmptyTextPaintsNothingAndKeepsTheColour) {
    Canvas c(20, 20);
    SetTextColor(c.hdc(), kBd);
    // Empty text returns an all-zero rectangle, paints nothing and does not apply kSh as the text
    // colour.
    RECT r = PaintText(c.dc(), "", 0, 0, 20, 20, 0, kSh, true, -1, -1, gdi3D);
    EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
    EXPECT_EQ(GetTextColor(c.hdc()), kBd);
    EXPECT_EQ(c.Count(kWhite), 400);
}

// Text is smoothed: every pixel of the canvas lies on the way from `paper` to `ink` (or is one of them).
bool OnlyInkOn(const Canvas& c, COLORREF ink, COLORREF paper) {
    const int d[3] = {GetRValue(ink) - GetRValue(paper), GetGValue(ink) - GetGValue(paper),
                      GetBValue(ink) - GetBValue(paper)};
    // d is the ink's offset from the paper per channel; k picks the channel with the largest
    // offset, so dividing by it gives the most precise blend fraction.
    const int most = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
    const int k = std::abs(d[0]) == most ? 0 : std::abs(d[1]) == most ? 1 : 2;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const COLORREF p = c.At(x, y);
            const int got[3] = {GetRValue(p) - GetRValue(paper), GetGValue(p) - GetGValue(paper),
                                GetBValue(p) - GetBValue(paper)};
            // For ink kSh (0, 0, 255) on white, d = {-255, -255, 0} and k = 0, so a pixel (128,
            // 128, 255) gives a ≈ 0.50 with each channel within 3 of a * d. When ink equals paper,
            // a stays 0 and any pixel more than 3 off the paper fails.
            const double a = most ? double(got[k]) / d[k] : 0;
            if (a < -0.01 || a > 1.01) return false;
            for (int i = 0; i < 3; ++i)
                if (std::abs(got[i] - a * d[i]) > 3) return false;
        }
    return true;
}

// Pixels that are no longer the paper.
int Inked(const Canvas& c, COLORREF paper) {
    return c.width() * c.height() - c.Count(paper);
}

TEST(PaintTextTest, MeasuringSetsTheColourAndStopsAtNul) {
    Canvas c(200, 40);
    const int32_t calc = DT_CALCRECT | DT_SINGLELINE;
    // DT_CALCRECT keeps the given left and top and moves right and bottom out to fit the text.
    RECT whole = PaintText(c.dc(), "AB", 5, 6, 150, 30, calc, kSh, true, -1, -1, gdi3D);
    EXPECT_EQ(GetTextColor(c.hdc()), kSh);
    EXPECT_EQ(c.Count(kWhite), 200 * 40);  // measuring paints nothing
    EXPECT_EQ(whole.left, 5);
    EXPECT_EQ(whole.top, 6);
    EXPECT_GT(whole.right, 5);
    EXPECT_GT(whole.bottom, 6);
    // The NUL after AB ends the text, so the seven-byte string measures exactly like AB.
    RECT cut = PaintText(c.dc(), std::string("AB\0CDEF", 7), 5, 6, 150, 30, calc, kSh, true, -1, -1, gdi3D);
    EXPECT_EQ(cut, whole);
    RECT longer = PaintText(c.dc(), "ABCDEF", 5, 6, 150, 30, calc, kSh, true, -1, -1, gdi3D);
    EXPECT_GT(longer.right, whole.right);
}

TEST(PaintTextTest, PlacementFollowsTheFlags) {
    const int32_t calc = DT_CALCRECT | DT_SINGLELINE;
    Canvas measure(10, 10);
    // The measured size sets the expected offsets below. Right alignment moves the ink by the
    // 100-pixel box width minus the text width, and bottom alignment by the 40-pixel height minus
    // the text height.
    RECT size = PaintText(measure.dc(), "Hg", 0, 0, 100, 40, calc, kSh, true, -1, -1, gdi3D);
    const int textWidth = size.right - size.left;
    const int textHeight = size.bottom - size.top;
    auto bounds = [](int32_t flags) {
        Canvas c(120, 60);
        RECT r = PaintText(c.dc(), "Hg", 10, 10, 100, 40, flags, kSh, true, -1, -1, gdi3D);
        EXPECT_EQ(r, (RECT{10, 10, 110, 50}));  // painting hands the rectangle back as it went in
        EXPECT_TRUE(OnlyInkOn(c, kSh, kWhite));
        return c.Bounds();
    };
    RECT left = bounds(DT_SINGLELINE);
    RECT right = bounds(DT_SINGLELINE | DT_RIGHT);
    RECT bottom = bounds(DT_SINGLELINE | DT_BOTTOM);
    EXPECT_GE(left.left, 10);
    EXPECT_GE(left.top, 10);
    EXPECT_LE(left.right, 10 + textWidth);
    EXPECT_EQ(right.left - left.left, 100 - textWidth);
    EXPECT_EQ(right.top, left.top);
    EXPECT_EQ(bottom.top - left.top, 40 - textHeight);
    EXPECT_EQ(bottom.left, left.left);
}

TEST(PaintTextTest, DisabledLooks) {
    // The same text three ways: enabled in the fore colour, disabled flat in the dark colour only,
    // and disabled 3-D as a light copy one pixel down and right under the dark one.
    const COLORREF kLight = RGB(250, 250, 200);
    const COLORREF kDark = RGB(60, 60, 60);
    const int32_t flags = DT_SINGLELINE;
    Canvas enabled(80, 40);
    PaintText(enabled.dc(), "Hg", 10, 10, 60, 20, flags, kSh, true, kLight, kDark, gdi3D);
    const RECT box = enabled.Bounds();
    const int inked = Inked(enabled, kWhite);
    ASSERT_GT(inked, 0);
    EXPECT_TRUE(OnlyInkOn(enabled, kSh, kWhite));

    Canvas flat(80, 40);
    PaintText(flat.dc(), "Hg", 10, 10, 60, 20, flags, kSh, false, kLight, kDark, gdiFlat);
    EXPECT_EQ(Inked(flat, kWhite), inked);  // once, in the shadow colour
    EXPECT_TRUE(OnlyInkOn(flat, kDark, kWhite));
    EXPECT_EQ(flat.Bounds(), box);
    EXPECT_EQ(GetTextColor(flat.hdc()), kDark);

    Canvas embossed(80, 40);
    SetBkMode(embossed.hdc(),
              TRANSPARENT);  // as the controls paint: an opaque cell would hide the first copy
    RECT r = PaintText(embossed.dc(), "Hg", 10, 10, 60, 20, flags, kSh, false, kLight, kDark, gdi3D);
    // Disabled 3-D painting returns an all-zero rectangle, unlike enabled painting, which returns
    // the rectangle passed in.
    EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
    // The offset light copy widens the inked area by exactly one pixel to the right and below.
    EXPECT_EQ(embossed.Bounds(), (RECT{box.left, box.top, box.right + 1, box.bottom + 1}));
    // The light copy one pixel down and right, the shadow copy on top of it in place.
    Canvas layered(80, 40);
    SetBkMode(layered.hdc(), TRANSPARENT);
    PaintText(layered.dc(), "Hg", 11, 11, 60, 20, flags, kLight, true, kLight, kDark, gdi3D);
    PaintText(layered.dc(), "Hg", 10, 10, 60, 20, flags, kDark, true, kLight, kDark, gdi3D);
    // A light pixel has red above 240 and blue below 230. kLight and its blends with white meet
    // that; white, kDark and kSh do not.
    int light = 0, differing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            differing += embossed.At(x, y) != layered.At(x, y);
            light += GetBValue(embossed.At(x, y)) < 230 && GetRValue(embossed.At(x, y)) > 240;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(light, 0) << "the light copy shows beside the shadow";
    EXPECT_EQ(GetTextColor(embossed.hdc()), kDark);
}

TEST(PaintTextTest, MinusOneForeColourKeepsTheCurrentTextColour) {
    Canvas c(80, 40);
    SetTextColor(c.hdc(), kHiDk);
    PaintText(c.dc(), "Hg", 10, 10, 60, 20, DT_SINGLELINE, -1, true, -1, -1, gdi3D);
    EXPECT_GT(Inked(c, kWhite), 0);
    EXPECT_TRUE(OnlyInkOn(c, kHiDk, kWhite));
}

TEST(CloneFontTest, CopyIsIndependent) {
    auto font = rt::New<platform::gdi::StdFont>();
    font->SetName("Tahoma");
    font->SetSize(8.25);
    font->SetBold(true);
    font->SetUnderline(true);
    // Changing bold and size on the copy must leave the original's values, so the clone is a
    // separate object with its own state.
    auto copy = CloneFont(font);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(rt::Is(copy, font));
    EXPECT_EQ(copy->Name(), "Tahoma");
    EXPECT_TRUE(copy->Bold());
    EXPECT_TRUE(copy->Underline());
    copy->SetBold(false);
    copy->SetSize(12);
    EXPECT_TRUE(font->Bold());
    EXPECT_DOUBLE_EQ(font->Size(), 8.25);
}
