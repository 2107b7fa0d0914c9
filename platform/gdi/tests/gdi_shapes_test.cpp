// RoundRect and Rectangle against the corner rule, pixel by pixel, over a table of sizes, corner sizes,
// pens, brushes and raster operations; the shortcuts for lines and solid fills against the general drawing.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gdi/GdiTestHooks.h"
#include "gdi/gdi.h"

namespace {

// The pen, fill and ground colours all differ, so the colour of every pixel shows which part of
// the shape drew it.
constexpr COLORREF kPen = RGB(200, 30, 40);
constexpr COLORREF kFill = RGB(20, 140, 250);
constexpr COLORREF kGround = RGB(255, 255, 255);

// Class of one surface pixel in the rule's answer: kOut stays as it was, kInside takes the brush,
// and kEdge takes the pen.
enum Part : char { kOut = 0, kInside = 1, kEdge = 2 };

// The rule written out plainly: which pixels of the surface the shape fills and which its pen draws.
// `penWidth` 0 stands for the null pen.
std::vector<char> Rule(int w, int h, int left, int top, int right, int bottom, int width, int height,
                       int penWidth) {
    // One entry per surface pixel, row by row, all kOut to start. Parts of the box that lie off
    // the surface are never visited, so clipping is checked simply by leaving them out.
    std::vector<char> parts(size_t(w) * size_t(h), kOut);
    // The corners are put in order first, so a box given right-to-left or bottom-to-top gives the
    // same shape. SweepCopy swaps left and right on alternate cases to test exactly this.
    int l = std::min(left, right), t = std::min(top, bottom), r = std::max(left, right),
        b = std::max(top, bottom);
    // The null pen loses the right column and the bottom row. For the box 1,1-5,5, r becomes 4, bw
    // is 3, and the fill covers columns 1 to 3.
    if (penWidth == 0) r -= 1, b -= 1;
    // A box that is empty or inverted after that draws nothing. For example, a width of 1 with the
    // null pen leaves r equal to l.
    if (r <= l || b <= t) return parts;
    // bw and bh count pixels, because right and bottom are exclusive: the box covers box-relative
    // x from 0 to bw-1.
    int bw = r - l, bh = b - t;
    // The corner size is taken as a magnitude, capped at bw-1 (or bh-1) so that the ellipse never
    // reaches past the outermost pixel centres, then halved to give the semi-axes. With bw 10:
    // width 6 gives a = 3, -6 also gives 3, and 100 gives 4.5.
    double a = std::min(std::abs(width), bw - 1) / 2.0, c = std::min(std::abs(height), bh - 1) / 2.0;
    // Tests whether the centre of a surface pixel lies in the box with rounded corners. The answer
    // is false outside the box, and it is also false for points off the surface, which is what
    // makes the pen test below treat the surface boundary correctly.
    auto in = [&](int px, int py) {
        int x = px - l, y = py - t;
        if (x < 0 || y < 0 || x >= bw || y >= bh) return false;
        double ex = 0, ey = 0;
        // If either semi-axis is zero, the corners are square and only the box test counts.
        if (a > 0 && c > 0) {
            // Within a corner band, ex and ey measure the offset from that corner's ellipse centre
            // in units of the semi-axes; in the straight middle bands they stay 0. Traced with bw
            // = bh = 10 and a = c = 3: pixel (0,3) gives ex -1 and ey 0, so it is inside. Pixel
            // (0,2) gives ex -1 and ey -1/3, so it is outside. This matches the rows checked in
            // RoundRectCornerRule.
            if (x < a) ex = (x - a) / a;
            if (x > bw - 1 - a) ex = (x - (bw - 1 - a)) / a;
            if (y < c) ey = (y - c) / c;
            if (y > bh - 1 - c) ey = (y - (bh - 1 - c)) / c;
        }
        // The small slack lets pixel centres that lie exactly on the ellipse count despite
        // rounding in the division.
        return ex * ex + ey * ey <= 1.0 + 1e-9;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!in(x, y)) continue;
            bool edge = false;
            // A pixel of the shape is pen when any pixel 1 to penWidth steps away along its row or
            // column falls outside, so a pen of width w draws a band w pixels thick, measured
            // inward. With penWidth 0 this loop never runs, and every pixel of the shape is
            // kInside.
            for (int k = 1; k <= penWidth && !edge; ++k)
                edge = !in(x - k, y) || !in(x + k, y) || !in(x, y - k) || !in(x, y + k);
            parts[size_t(y) * size_t(w) + size_t(x)] = edge ? kEdge : kInside;
        }
    }
    return parts;
}

// A square memory DC holding a screen-compatible bitmap, with a PixelView so that tests can read
// and write the pixels directly rather than through GDI calls.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    // Taken after the bitmap is selected. Every pixel read in the sweeps goes through this view.
    platform::gdi::PixelView view;
    explicit Canvas(int size) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bmp = CreateCompatibleBitmap(screen, size, size);
        ReleaseDC(nullptr, screen);
        // The DC's previous object is kept so that the destructor can select it back before
        // deleting the bitmap, because a bitmap that is still selected is refused by DeleteObject.
        old = SelectObject(dc, bmp);
        view = platform::gdi::BitmapPixels(bmp);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    // Reads and writes one 32-bit pixel, row-major, with no bounds check. The caller keeps x and y
    // within the view.
    uint32_t& At(int x, int y) { return view.pixels[size_t(y) * size_t(view.width) + size_t(x)]; }
    // A ground that differs from pixel to pixel, so raster operations on it show every pixel touched.
    void Speckle() {
        // Each pixel's value mixes its two coordinates, so neighbouring pixels differ and the
        // alpha byte is always set.
        for (int y = 0; y < view.height; ++y)
            for (int x = 0; x < view.width; ++x)
                At(x, y) = 0xFF000000u | uint32_t((x * 37 + y * 101) * 2654435761u >> 8);
    }
};

// Turns a COLORREF, which keeps red in its low byte, into the view's word, which keeps red at bits
// 16 to 23 with the alpha set. For example, RGB(200, 30, 40) is 0x00281EC8 and becomes 0xFFC81E28.
uint32_t Word(COLORREF c) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Builds the failure text for one case, in the coordinates as they were actually passed to
// RoundRect.
std::string Describe(int left, int top, int right, int bottom, int width, int height, int pen) {
    return "box " + std::to_string(left) + "," + std::to_string(top) + "-" + std::to_string(right) + "," +
           std::to_string(bottom) + " corner " + std::to_string(width) + "x" + std::to_string(height) +
           " pen " + std::to_string(pen);
}

// Draws with a solid pen of `penWidth` (0: null pen) and a solid or null brush on a plain ground and
// compares every pixel with the rule. Returns the number of mismatching cases (each reported once).
int SweepCopy(const std::vector<int>& sizes, const std::vector<int>& corners, const std::vector<int>& pens,
              const std::vector<int>& offsets, bool fill) {
    // A 48-pixel surface. Boxes up to 40 wide at offset 3 fit on it; the clipping test uses larger
    // boxes and offsets to make them overhang.
    constexpr int kSize = 48;
    Canvas c(kSize);
    // With no fill, the stock null brush is used, so inside pixels must stay at the ground colour.
    HBRUSH brush = fill ? CreateSolidBrush(kFill) : HBRUSH(GetStockObject(NULL_BRUSH));
    HGDIOBJ oldBrush = SelectObject(c.dc, brush);
    int failures = 0;
    for (int pw : pens) {
        // Pen width 0 selects the stock null pen, matching Rule's meaning of 0.
        HPEN pen = pw == 0 ? HPEN(GetStockObject(NULL_PEN)) : CreatePen(PS_SOLID, pw, kPen);
        HGDIOBJ oldPen = SelectObject(c.dc, pen);
        for (int off : offsets)
            for (int bw : sizes)
                for (int bh : sizes)
                    for (int cw : corners)
                        for (int ch : corners) {
                            // Stops drawing once more than five cases have failed. The break
                            // leaves only the innermost loop, but every later case meets this
                            // check at once, so nothing more is drawn.
                            if (failures > 5) break;
                            // The ground is repainted for each case, so pixels left over from the
                            // previous shape cannot pass or fail this one.
                            std::fill(c.view.pixels, c.view.pixels + kSize * kSize, Word(kGround));
                            // Every other case gives the corners in the other order.
                            int l = off, t = off + 1, r = l + bw, b = t + bh;
                            // The swap depends on the parity of bw + bh + cw. For example, bw 3,
                            // bh 4 and cw 0 sum to 7, which is odd, so l and r are exchanged.
                            if ((bw + bh + cw) & 1) std::swap(l, r);
                            RoundRect(c.dc, l, t, r, b, cw, ch);
                            // Rule receives the same, possibly swapped, corners, so it checks
                            // RoundRect's ordering against its own.
                            std::vector<char> parts = Rule(kSize, kSize, l, t, r, b, cw, ch, pw);
                            for (int i = 0; i < kSize * kSize; ++i) {
                                // The colour each pixel must have: the pen colour for the edge,
                                // the fill colour for the inside only when a brush is in use, and
                                // the ground colour everywhere else.
                                uint32_t want = parts[size_t(i)] == kEdge             ? Word(kPen)
                                                : parts[size_t(i)] == kInside && fill ? Word(kFill)
                                                                                      : Word(kGround);
                                // Only the first mismatching pixel is reported, with its position,
                                // and the break counts each case once.
                                if (c.view.pixels[i] != want) {
                                    ADD_FAILURE() << Describe(l, t, r, b, cw, ch, pw) << " fill " << fill
                                                  << " at " << i % kSize << "," << i / kSize;
                                    ++failures;
                                    break;
                                }
                            }
                        }
        // The old pen is put back before the created pen is deleted. The stock null pen is not
        // deleted.
        SelectObject(c.dc, oldPen);
        if (pw != 0) DeleteObject(pen);
    }
    SelectObject(c.dc, oldBrush);
    if (fill) DeleteObject(brush);
    return failures;
}

// Sizes 1 to 17 cover every small width and height of either parity, with a few larger sizes
// added.
TEST(GdiShapes, RoundRectFollowsTheCornerRuleForATableOfSizes) {
    std::vector<int> sizes;
    for (int s = 1; s <= 17; ++s) sizes.push_back(s);
    sizes.push_back(23);
    sizes.push_back(40);
    // A corner of -6 exercises the magnitude, and 100 exercises the cap at the box size minus one.
    const std::vector<int> corners{0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, -6, 100};
    EXPECT_EQ(SweepCopy(sizes, corners, {0, 1, 2, 3}, {3}, true), 0);
}

// Pens up to 12 wide are wider than half of the small boxes, so the pen band can cover the whole
// shape.
TEST(GdiShapes, RoundRectOutlineWithHollowBrushAndWidePens) {
    const std::vector<int> sizes{1, 2, 3, 4, 5, 6, 9, 10, 13, 20, 31};
    const std::vector<int> corners{0, 1, 2, 6, 8, 11, 30};
    EXPECT_EQ(SweepCopy(sizes, corners, {0, 1, 2, 4, 5, 7, 12}, {3}, false), 0);
    EXPECT_EQ(SweepCopy(sizes, corners, {1, 3}, {3}, true), 0);
}

TEST(GdiShapes, RoundRectClippedAtTheSurfaceEdges) {
    // Boxes hanging over the top-left and the bottom-right of the surface.
    const std::vector<int> sizes{1, 5, 12, 30, 60};
    // Corners of 25 and 70 are larger than most of these boxes and get capped.
    const std::vector<int> corners{0, 3, 8, 25, 70};
    // On a 48-pixel surface, offsets -7 and -1 hang boxes over the top-left. Offsets 20 and 45,
    // with sizes up to 60, hang them over the bottom-right.
    EXPECT_EQ(SweepCopy(sizes, corners, {0, 1, 3}, {-7, -1, 20, 45}, true), 0);
    EXPECT_EQ(SweepCopy(sizes, corners, {1, 2}, {-7, 40}, false), 0);
}

// A hatch brush stays aligned with the surface and leaves its gaps alone in transparent mode: the expected
// surface is built pixel by pixel with PatBlt over the rule's parts.
TEST(GdiShapes, RoundRectKeepsAHatchBrushAlignedWithTheSurface) {
    // got is drawn with RoundRect; want is built one pixel at a time, and the two surfaces are
    // compared whole.
    constexpr int kSize = 40;
    Canvas got(kSize), want(kSize);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, kFill);
    HBRUSH penBrush = CreateSolidBrush(kPen);
    // Transparent mode on both surfaces, so the gaps in the hatch show the speckled ground rather
    // than a background colour.
    SetBkMode(got.dc, TRANSPARENT);
    SetBkMode(want.dc, TRANSPARENT);
    int failures = 0;
    for (int pw : {0, 1, 2, 3}) {
        HPEN pen = pw == 0 ? HPEN(GetStockObject(NULL_PEN)) : CreatePen(PS_SOLID, pw, kPen);
        HGDIOBJ oldPen = SelectObject(got.dc, pen), oldBrush = SelectObject(got.dc, hatch);
        for (int bw : {1, 2, 3, 6, 11, 17, 30})
            for (int bh : {1, 2, 4, 7, 12, 25})
                for (int corner : {0, 3, 8, 14, 40}) {
                    // Both surfaces get the same speckle, so pixels outside the shape match only
                    // if RoundRect leaves them untouched.
                    got.Speckle();
                    want.Speckle();
                    // Odd widths start at x = -2 and even widths at 4. The odd boxes therefore
                    // hang off the left edge, and the hatch must still line up with the surface,
                    // not with the box.
                    int l = 4 - (bw & 1) * 6, t = 2;
                    // The corner height is two more than the width, so the two semi-axes differ.
                    RoundRect(got.dc, l, t, l + bw, t + bh, corner, corner + 2);
                    std::vector<char> parts =
                        Rule(kSize, kSize, l, t, l + bw, t + bh, corner, corner + 2, pw);
                    for (int y = 0; y < kSize; ++y)
                        for (int x = 0; x < kSize; ++x) {
                            char p = parts[size_t(y) * kSize + size_t(x)];
                            if (p == kOut) continue;
                            // Pen pixels are painted with a solid brush in the pen colour, and
                            // inside pixels with the hatch. A 1x1 PATCOPY takes the hatch pixel
                            // that belongs at that surface position.
                            SelectObject(want.dc, p == kEdge ? penBrush : hatch);
                            PatBlt(want.dc, x, y, 1, 1, PATCOPY);
                        }
                    // Every failing case is counted, but only the first five are reported.
                    if (!std::equal(got.view.pixels, got.view.pixels + kSize * kSize, want.view.pixels) &&
                        failures++ < 5) {
                        ADD_FAILURE() << Describe(l, t, l + bw, t + bh, corner, corner + 2, pw);
                    }
                }
        SelectObject(got.dc, oldPen);
        SelectObject(got.dc, oldBrush);
        if (pw != 0) DeleteObject(pen);
    }
    // A stock brush is selected into want so that neither created brush is still selected when it
    // is deleted.
    SelectObject(want.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(hatch);
    DeleteObject(penBrush);
    EXPECT_EQ(failures, 0);
}

TEST(GdiShapes, HugeBoxesDrawOnlyTheVisiblePart) {
    // A box far larger than the surface costs its visible rows; the corners lie off the surface.
    Canvas c(16);
    // Starts from a plain ground, so any pixel left unchanged would show up against the fill
    // colour.
    std::fill(c.view.pixels, c.view.pixels + 16 * 16, Word(kGround));
    HPEN pen = CreatePen(PS_SOLID, 1, kPen);
    HBRUSH brush = CreateSolidBrush(kFill);
    HGDIOBJ oldPen = SelectObject(c.dc, pen), oldBrush = SelectObject(c.dc, brush);
    // The box reaches 30000 pixels past the surface in every direction, and its corners lie that
    // far off, so every surface pixel is inside the shape and must be fill-coloured.
    EXPECT_TRUE(RoundRect(c.dc, -30000, -30000, 30000, 30000, 40, 40));
    for (int i = 0; i < 16 * 16; ++i) ASSERT_EQ(c.view.pixels[i], Word(kFill)) << i;
    // Its left edge still runs down the surface.
    EXPECT_TRUE(RoundRect(c.dc, 2, -30000, 30000, 30000, 40, 40));
    // The 1-pixel pen sits on column 2, and the fill starts at column 3. The corner ellipses are
    // tens of thousands of rows away, so every visible row is straight.
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(c.At(2, y), Word(kPen));
        EXPECT_EQ(c.At(3, y), Word(kFill));
    }
    SelectObject(c.dc, oldPen);
    SelectObject(c.dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// A surface of each kind the shortcuts meet: colour at ratios 1, 1.5 and 2, and monochrome.
struct Surface {
    // Label used in failure messages.
    const char* name;
    // Makes a new bitmap on each call, so each drawing starts from fresh pixels of the same kind.
    std::function<HBITMAP()> make;
};

// Built once and shared by both shortcut tests. Every surface is 40 by 30.
const std::vector<Surface>& Surfaces() {
    static const std::vector<Surface> all = {
        {"colour", [] { return platform::gdi::CreateUnsetBitmap(40, 30, 1.0); }},
        {"colour at 1.5", [] { return platform::gdi::CreateUnsetBitmap(40, 30, 1.5); }},
        {"colour at 2", [] { return platform::gdi::CreateUnsetBitmap(40, 30, 2.0); }},
        {"monochrome", [] { return CreateBitmap(40, 30, 1, 1, nullptr); }},
    };
    return all;
}

// The pixels a drawing leaves on a speckled surface, with the shortcuts on or off.
std::vector<uint32_t> DrawnPixels(const Surface& surface, bool general,
                                  const std::function<void(HDC)>& draw) {
    // A memory DC made without a reference DC, into which each kind of bitmap is selected.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = surface.make();
    HGDIOBJ old = SelectObject(dc, bmp);
    const platform::gdi::PixelView view = platform::gdi::BitmapPixels(bmp);
    // On the monochrome surface each pixel is written as a full white or a full black word, chosen
    // by one bit of the same speckle value used for colour.
    const bool mono = view.bpp == 1;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            // The speckle depends only on the coordinates, so every call for the same surface
            // starts from identical pixels. This is what lets the three drawings in
            // ExpectSameAsGeneral be compared.
            const uint32_t speckle = uint32_t((x * 37 + y * 101) * 2654435761u >> 8);
            view.pixels[size_t(y) * size_t(view.width) + size_t(x)] =
                mono ? (speckle & 0x100 ? 0xFFFFFFFFu : 0xFF000000u) : 0xFF000000u | speckle;
        }
    // The hook is turned on only around the drawing and is reset afterwards, so later drawings
    // take the shortcuts again.
    platform::gdi::UseGeneralDrawingOnly(general);
    draw(dc);
    platform::gdi::UseGeneralDrawingOnly(false);
    // The pixels are copied out before the bitmap is deleted, because the view points into the
    // bitmap.
    std::vector<uint32_t> pixels(view.pixels, view.pixels + size_t(view.width) * size_t(view.height));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return pixels;
}

// Compares the shortcut's pixels with the general drawing's; returns how many pixels the drawing changed.
size_t ExpectSameAsGeneral(const Surface& surface, const std::string& what,
                           const std::function<void(HDC)>& draw) {
    // Three drawings from the same start: nothing drawn, drawn with the shortcuts, and drawn with
    // the general path only.
    const std::vector<uint32_t> untouched = DrawnPixels(surface, false, [](HDC) {});
    const std::vector<uint32_t> fast = DrawnPixels(surface, false, draw);
    const std::vector<uint32_t> general = DrawnPixels(surface, true, draw);
    size_t differ = 0, changed = 0;
    for (size_t i = 0; i < fast.size(); ++i) {
        // differ counts pixels where the two paths disagree. changed counts pixels that the
        // general path altered from the start, so a test can tell an empty drawing from a real
        // one.
        differ += fast[i] != general[i];
        changed += general[i] != untouched[i];
    }
    EXPECT_EQ(differ, 0u) << what << " on " << surface.name;
    return changed;
}

TEST(GdiShapes, LineShortcutsDrawTheGeneralPathsPixels) {
    struct Path {
        const char* name;
        std::vector<POINT> points;  // MoveToEx to the first, LineTo each following
        // Whether a 1-pixel pen must change some pixel of the 40 by 30 surface. Lines along y = -1
        // or x = 40 lie just off it.
        bool visible;
    };
    // The paths cover each direction and slope, zero length, lines clipped at each edge, endpoints
    // at the int limits, and the multi-segment runs that borders are drawn with.
    const Path paths[] = {
        {"rightwards", {{3, 5}, {30, 5}}, true},
        {"leftwards", {{30, 6}, {3, 6}}, true},
        {"downwards", {{7, 2}, {7, 25}}, true},
        {"upwards", {{8, 25}, {8, 2}}, true},
        {"shallow slope", {{1, 1}, {38, 12}}, true},
        {"steep slope", {{2, 1}, {13, 28}}, true},
        {"slope up and left", {{37, 28}, {4, 9}}, true},
        {"slope down and left", {{37, 2}, {20, 29}}, true},
        {"diagonal", {{0, 0}, {29, 29}}, true},
        {"one step", {{5, 5}, {6, 5}}, true},
        {"no length", {{5, 5}, {5, 5}}, false},
        {"ends outside on both sides", {{-50, 10}, {90, 10}}, true},
        {"column ends outside", {{12, -40}, {12, 70}}, true},
        {"slope entering from outside", {{-20, -30}, {35, 25}}, true},
        {"along the top edge outside", {{0, -1}, {39, -1}}, false},
        {"just past the right edge", {{40, 0}, {40, 29}}, false},
        {"entirely outside", {{50, 40}, {90, 60}}, false},
        {"huge coordinates", {{INT_MIN, 15}, {INT_MAX, 15}}, true},
        {"huge slope", {{INT_MIN / 2, INT_MIN / 2}, {INT_MAX / 2, INT_MAX / 2}}, true},
        {"box, as a border is drawn", {{36, 1}, {1, 1}, {1, 26}, {36, 26}, {36, 0}}, true},
        {"zigzag", {{2, 2}, {20, 10}, {4, 20}, {35, 27}, {35, 3}}, true},
    };
    struct PenCase {
        const char* name;
        int style, width;
    };
    // The pens cover the dashed styles, inside frame, the null pen, and widths above 1, so each
    // style's shortcut meets the general path.
    const PenCase pens[] = {
        {"solid", PS_SOLID, 1},
        {"dash", PS_DASH, 1},
        {"dot", PS_DOT, 1},
        {"dash dot", PS_DASHDOT, 1},
        {"dash dot dot", PS_DASHDOTDOT, 1},
        {"inside frame", PS_INSIDEFRAME, 1},
        {"null", PS_NULL, 1},
        {"solid 2", PS_SOLID, 2},
        {"dash 3", PS_DASH, 3},
    };
    const COLORREF colours[] = {RGB(200, 30, 40), RGB(240, 240, 230)};
    for (const Surface& surface : Surfaces())
        for (const PenCase& p : pens)
            for (COLORREF colour : colours)
                for (const Path& path : paths) {
                    POINT end{}, moved{};
                    const size_t changed =
                        ExpectSameAsGeneral(surface, std::string(path.name) + ", pen " + p.name, [&](HDC dc) {
                            HPEN pen = CreatePen(p.style, p.width, colour);
                            HGDIOBJ old = SelectObject(dc, pen);
                            MoveToEx(dc, path.points[0].x, path.points[0].y, nullptr);
                            for (size_t i = 1; i < path.points.size(); ++i)
                                LineTo(dc, path.points[i].x, path.points[i].y);
                            // MoveToEx writes the previous current position into moved, which
                            // reads where the last LineTo left it.
                            MoveToEx(dc, 0, 0, &moved);
                            SelectObject(dc, old);
                            DeleteObject(pen);
                        });
                    end = path.points.back();
                    // The current position follows the line either way.
                    EXPECT_EQ(moved.x, end.x);
                    EXPECT_EQ(moved.y, end.y);
                    // Something was drawn where it should be, and nothing elsewhere (a wider pen's tip
                    // reaches onto the surface from a line just off it), so no case compares two blank
                    // surfaces. On monochrome a short line may land on pixels of its own colour.
                    const bool drawn = path.visible || p.width > 1;
                    // A null pen, or an off-surface path with a 1-pixel pen, must change nothing.
                    // Wide pens on off-surface paths are checked only for agreement with the
                    // general path.
                    if (p.style == PS_NULL || (!drawn && p.width == 1)) {
                        EXPECT_EQ(changed, 0u) << path.name << ", pen " << p.name << " on " << surface.name;
                    } else if (path.visible && std::string(surface.name) != "monochrome") {
                        EXPECT_GT(changed, 0u) << path.name << ", pen " << p.name << " on " << surface.name;
                    }
                }
}

TEST(GdiShapes, SolidFillShortcutFillsTheGeneralPathsPixels) {
    // The rectangles cover one inside the surface, ones overhanging each side, the whole surface,
    // a single pixel, zero width, one inverted left to right, one wholly off the surface, and
    // edges at the int limits.
    const RECT rects[] = {
        {3, 4, 30, 20},
        {-10, -10, 12, 9},
        {25, 20, 90, 70},
        {0, 0, 40, 30},
        {5, 5, 6, 6},
        {7, 7, 7, 20},
        {9, 9, 4, 20},
        {-100, 10, -50, 20},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {INT_MIN, 3, 20, 4},
        {2, INT_MIN, 20, INT_MAX},
        {1, 2, 39, 29},
    };
    struct BrushCase {
        const char* name;
        std::function<HBRUSH()> make;
    };
    // The hatch brush is included alongside the two solid ones, so a pattern fill is also compared
    // between the two paths.
    const BrushCase brushes[] = {
        {"dark solid", [] { return CreateSolidBrush(RGB(20, 60, 120)); }},
        {"light solid", [] { return CreateSolidBrush(RGB(236, 233, 216)); }},
        {"hatch", [] { return CreateHatchBrush(HS_DIAGCROSS, RGB(20, 60, 120)); }},
    };
    for (const Surface& surface : Surfaces())
        for (const BrushCase& b : brushes)
            for (const RECT& r : rects) {
                const std::string what = std::string(b.name) + " box " + std::to_string(r.left) + "," +
                                         std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
                                         std::to_string(r.bottom);
                // Only agreement between the paths is checked here; the count of changed pixels is
                // not used.
                ExpectSameAsGeneral(surface, what, [&](HDC dc) {
                    HBRUSH brush = b.make();
                    // FillRect is expected to return 1 in every case, including empty, inverted
                    // and off-surface rectangles.
                    EXPECT_EQ(FillRect(dc, &r, brush), 1);
                    DeleteObject(brush);
                });
            }
}

}  // namespace
