// Text placement and flags: bounding boxes and colours of drawn pixels; glyphs against Qt's own drawing.
#include <gdi/LineShape.h>
#include <gdi/TextTestHooks.h>
#include <gdi/gdi.h>
#include <gdi/tests/PixelReader.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Canvas {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    HFONT font;
    int w, h;
    Canvas(int width, int height) : w(width), h(height) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bmp = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bmp);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
        font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
        SelectObject(dc, font);
    }
    ~Canvas() {
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    // Bounding box of pixels equal to `c` (right and bottom exclusive); empty when none.
    RECT Box(COLORREF c) const {
        const gditest::PixelReader pixels(bmp);
        RECT r{w, h, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixels.At(x, y) == c) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
    int Count(COLORREF c) const {
        const gditest::PixelReader pixels(bmp);
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += pixels.At(x, y) == c;
        return n;
    }
    // Text is smoothed, so its ink is every pixel that is no longer the paper it was drawn on.
    RECT Ink(COLORREF paper) const {
        const gditest::PixelReader pixels(bmp);
        RECT r{w, h, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixels.At(x, y) != paper) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
    int InkCount(COLORREF paper) const { return w * h - Count(paper); }
};

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// The Qt font that a Tahoma font of `pixels` pixels stands for.
QFont DialogFont(int pixels) {
    QFont qt(platform::gdi::DialogFamily());
    qt.setStyleHint(QFont::SansSerif);
    qt.setPixelSize(pixels);
    return qt;
}

// A Tahoma font of `pixels` pixels in a style, and the Qt font it stands for.
HFONT StyledFont(int pixels, int weight, bool italic, bool underline, bool strike) {
    return CreateFontA(-pixels, 0, 0, 0, weight, italic, underline, strike, 0, 0, 0, 0, 0, "Tahoma");
}
QFont DialogFont(int pixels, int weight, bool italic, bool underline, bool strike) {
    QFont qt = DialogFont(pixels);
    qt.setWeight(QFont::Weight(weight));
    qt.setItalic(italic);
    qt.setUnderline(underline);
    qt.setStrikeOut(strike);
    return qt;
}

TEST(GdiText, MetricsAndExtent) {
    Canvas c(10, 10);
    SIZE one{}, two{}, dot{};
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "Wizard", 6, &one));
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "WizardWizard", 12, &two));
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, ".", 1, &dot));
    // The line height is the face's ascent plus descent, whatever the text.
    const QFontMetrics metrics(DialogFont(13));
    EXPECT_EQ(one.cy, metrics.ascent() + metrics.descent());
    EXPECT_EQ(dot.cy, one.cy);
    EXPECT_GE(one.cy, 13);
    EXPECT_LE(one.cy, 20);
    EXPECT_NEAR(two.cx, 2 * one.cx, 1) << "advances add up, up to rounding";
    // A positive height asks for the cell height.
    HFONT cell = CreateFontA(20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ prev = SelectObject(c.dc, cell);
    SIZE tall{};
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "Wizard", 6, &tall));
    EXPECT_NEAR(tall.cy, 20, 1);
    SelectObject(c.dc, prev);
    DeleteObject(cell);
    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(c.font, sizeof lf, &lf), int(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
}

TEST(GdiText, CalcRectMeasuresWithoutDrawing) {
    Canvas c(200, 100);
    SIZE ext{};
    GetTextExtentPoint32A(c.dc, "Hello", 5, &ext);
    RECT r{10, 5, 10, 5};
    int h = DrawTextA(c.dc, "Hello", -1, &r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(h, ext.cy);
    EXPECT_EQ(r.right - r.left, ext.cx);
    EXPECT_EQ(r.bottom - r.top, ext.cy);
    EXPECT_EQ(c.Count(kWhite), 200 * 100);
    // Word breaking keeps the width and grows the height line by line.
    RECT wrap{0, 0, ext.cx + 2, 0};
    h = DrawTextA(c.dc, "Hello Hello Hello", -1, &wrap, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(h, 3 * ext.cy);
    EXPECT_EQ(wrap.bottom, 3 * ext.cy);
    EXPECT_LE(wrap.right, ext.cx + 2);
    // Explicit line breaks.
    RECT lines{0, 0, 100, 0};
    EXPECT_EQ(DrawTextA(c.dc, "a\r\nb\nc", -1, &lines, DT_CALCRECT), 3 * ext.cy);
    // The count limits the text; a NUL ends it.
    RECT cut{0, 0, 0, 0};
    DrawTextA(c.dc, "HelloHello", 5, &cut, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(cut.right, ext.cx);
}

TEST(GdiText, AlignmentPlacesTheInk) {
    struct Case {
        UINT format;
        bool right, centre, bottom, middle;
    };
    const Case cases[] = {
        {DT_LEFT | DT_TOP | DT_SINGLELINE, false, false, false, false},
        {DT_RIGHT | DT_SINGLELINE, true, false, false, false},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, false, true, false, true},
        {DT_BOTTOM | DT_SINGLELINE, false, false, true, false},
    };
    for (const Case& k : cases) {
        Canvas c(200, 60);
        SetTextColor(c.dc, kRed);
        SetBkMode(c.dc, TRANSPARENT);
        RECT r{0, 0, 200, 60};
        int h = DrawTextA(c.dc, "Mm", -1, &r, k.format);
        RECT ink = c.Ink(kWhite);
        ASSERT_LT(ink.left, ink.right) << "nothing drawn for " << k.format;
        if (k.right) {
            EXPECT_GT(ink.left, 150);
        }
        if (!k.right && !k.centre) {
            EXPECT_LT(ink.left, 5);
        }
        if (k.centre) {
            EXPECT_NEAR((ink.left + ink.right) / 2, 100, 4);
        }
        if (k.bottom) {
            EXPECT_GT(ink.top, 40);
            EXPECT_EQ(h, 60);
        }
        if (k.middle) {
            EXPECT_NEAR((ink.top + ink.bottom) / 2, 30, 5);
        }
        if (!k.bottom && !k.middle) {
            EXPECT_LT(ink.top, 8);
        }
        EXPECT_EQ(c.Count(RGB(1, 2, 3)), 0);
    }
}

TEST(GdiText, OpaqueBackgroundFillsTheTextCell) {
    Canvas c(100, 30);
    SetTextColor(c.dc, kRed);
    SetBkColor(c.dc, kYellow);
    SIZE ext{};
    GetTextExtentPoint32A(c.dc, "Text", 4, &ext);
    RECT r{5, 3, 100, 30};
    DrawTextA(c.dc, "Text", -1, &r, DT_SINGLELINE);
    RECT cell = c.Box(kYellow);
    EXPECT_EQ(cell.left, 5);
    EXPECT_EQ(cell.top, 3);
    EXPECT_EQ(cell.right, 5 + ext.cx);
    EXPECT_EQ(cell.bottom, 3 + ext.cy);
    // Glyphs are smoothed into the cell: inside it every pixel lies between yellow and red, outside it
    // the paper is untouched but for the glyphs' edges.
    const gditest::PixelReader pixels(c.bmp);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) {
            const COLORREF p = pixels.At(x, y);
            const bool inCell = x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom;
            // A glyph's smoothed edge may reach a pixel past the cell, onto the paper.
            if (inCell)
                ASSERT_TRUE(GetRValue(p) == 255 && GetBValue(p) == 0) << x << "," << y;
            else
                ASSERT_TRUE(GetRValue(p) == 255 && GetGValue(p) == GetBValue(p)) << x << "," << y;
        }
    EXPECT_GT(c.Count(kRed) + c.Count(kYellow), 0);
    EXPECT_GT(c.InkCount(kWhite) - c.Count(kYellow) - c.Count(kRed), 0) << "the glyphs' edges are smoothed";
    // Transparent mode leaves the background.
    Canvas t(100, 30);
    SetBkMode(t.dc, TRANSPARENT);
    SetBkColor(t.dc, kYellow);
    DrawTextA(t.dc, "Text", -1, &r, DT_SINGLELINE);
    EXPECT_EQ(t.Count(kYellow), 0);
}

TEST(GdiText, PrefixUnderlinesAndDoubleAmpersand) {
    Canvas plain(120, 30), prefixed(120, 30), noprefix(120, 30);
    RECT r{0, 0, 120, 30};
    for (Canvas* c : {&plain, &prefixed, &noprefix}) SetBkMode(c->dc, TRANSPARENT);
    DrawTextA(plain.dc, "Next", -1, &r, DT_SINGLELINE);
    DrawTextA(prefixed.dc, "&Next", -1, &r, DT_SINGLELINE);
    DrawTextA(noprefix.dc, "&Next", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    RECT a = plain.Ink(kWhite), b = prefixed.Ink(kWhite);
    EXPECT_NEAR(a.left, b.left, 1) << "the & itself takes no room (the underline spans the N's advance)";
    EXPECT_EQ(a.right, b.right);
    EXPECT_GT(prefixed.InkCount(kWhite), plain.InkCount(kWhite)) << "the N is underlined";
    EXPECT_GT(noprefix.Ink(kWhite).right, a.right) << "with DT_NOPREFIX the & is drawn";
    SIZE amp{};
    GetTextExtentPoint32A(plain.dc, "A&B", 3, &amp);
    RECT calc{0, 0, 0, 0};
    DrawTextA(plain.dc, "A&&B", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.right, amp.cx) << "&& is one literal &";
}

TEST(GdiText, EllipsisAndClipping) {
    Canvas c(60, 20);
    SetTextColor(c.dc, kRed);
    SetBkMode(c.dc, TRANSPARENT);
    RECT r{0, 0, 40, 20};
    DrawTextA(c.dc, "A rather long caption", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
    RECT ink = c.Ink(kWhite);
    EXPECT_LE(ink.right, 40);
    EXPECT_GT(ink.right, 20) << "the line is filled up to the ellipsis";
    // Without ellipsis the text is clipped at the rectangle, unless DT_NOCLIP.
    Canvas clip(60, 20), free(60, 20);
    SetTextColor(clip.dc, kRed);
    SetTextColor(free.dc, kRed);
    SetBkMode(free.dc, TRANSPARENT);
    SetBkMode(clip.dc, TRANSPARENT);
    DrawTextA(clip.dc, "WWWWWWWW", -1, &r, DT_SINGLELINE);
    DrawTextA(free.dc, "WWWWWWWW", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_LE(clip.Ink(kWhite).right, 40);
    EXPECT_GT(free.Ink(kWhite).right, 40);
}

TEST(GdiText, ExpandTabsAndMargins) {
    Canvas c(300, 20);
    RECT r{0, 0, 0, 0};
    DrawTextA(c.dc, "a\tb", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    SIZE b{};
    GetTextExtentPoint32A(c.dc, "b", 1, &b);
    // A tab stop is every 8 average character widths of the font.
    const int average = QFontMetrics(DialogFont(13)).averageCharWidth();
    EXPECT_EQ(r.right, 8 * average + b.cx);
    char text[] = "Mm";
    DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), 0, 30, 0, 0};
    RECT m{0, 0, 300, 20};
    SetTextColor(c.dc, kRed);
    SetBkMode(c.dc, TRANSPARENT);
    DrawTextExA(c.dc, text, -1, &m, DT_SINGLELINE, &params);
    EXPECT_GE(c.Ink(kWhite).left, 30);
    EXPECT_EQ(params.uiLengthDrawn, 2u);
    params.cbSize = 3;
    EXPECT_EQ(DrawTextExA(c.dc, text, -1, &m, DT_SINGLELINE, &params), 0);
}

// The surface's pixels as an image of their own.
QImage Pixels(HBITMAP bmp) {
    const platform::gdi::PixelView v = platform::gdi::BitmapPixels(bmp);
    return QImage(reinterpret_cast<const uchar*>(v.pixels), v.width, v.height, v.stride, QImage::Format_RGB32)
        .copy();
}

// Words are measured and shaped once per font and drawn from then on as shaped: every time, in every
// style and size, the pixels and widths are Qt's own drawText and horizontalAdvance of the same font.
TEST(GdiText, WordsDrawnAgainAndAgainAreQtsOwnGlyphs) {
    // (pixel size, weight, italic, underline, strike-out)
    const std::vector<std::tuple<int, int, bool, bool, bool>> styles = {
        {13, FW_NORMAL, false, false, false}, {13, FW_BOLD, false, false, false},
        {13, FW_NORMAL, true, false, false},  {13, FW_NORMAL, false, true, false},
        {13, FW_BOLD, true, false, true},     {11, FW_NORMAL, true, false, false},
        {11, FW_BOLD, false, true, false},    {17, FW_NORMAL, true, true, false},
    };
    const char* const words[] = {
        "Kesmo",     "maker's",   "AVAWAY",    "fi",
        "wait",      "Marlop",    "&&",        "x",
        "1.0.15",    "(P042)",    "Jäger",     "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",
        "ffl-Tj_y.", "two words", "trailing ", "\xD0\x9F\xD1\x80\xD0\xB8"};
    for (const auto& [pixels, weight, italic, underline, strike] : styles) {
        SCOPED_TRACE(pixels * 10000 + weight + italic * 10 + underline * 100 + strike * 1000);
        Canvas c(1000, 80);
        HFONT font = StyledFont(pixels, weight, italic, underline, strike);
        HGDIOBJ prev = SelectObject(c.dc, font);
        SetBkMode(c.dc, TRANSPARENT);
        SetTextColor(c.dc, RGB(0, 0, 128));
        const QFont qt = DialogFont(pixels, weight, italic, underline, strike);
        const QFontMetrics metrics(qt);
        QImage expected(1000, 80, QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter p(&expected);
        p.setFont(qt);
        p.setPen(QColor(0, 0, 128));
        for (int round = 0; round < 3; ++round) {
            int x = 2;
            for (const char* w : words) {
                SIZE size{};
                ASSERT_TRUE(GetTextExtentPoint32A(c.dc, w, int(std::strlen(w)), &size));
                EXPECT_EQ(size.cx, metrics.horizontalAdvance(QString::fromUtf8(w))) << w;
                RECT at{x, 4 + round * 24, x, 4 + round * 24};
                ASSERT_GE(
                    DrawTextA(c.dc, w, int(std::strlen(w)), &at, DT_NOCLIP | DT_NOPREFIX | DT_SINGLELINE), 0);
                p.drawText(x, 4 + round * 24 + metrics.ascent(), QString::fromUtf8(w));
                x += size.cx + 4;
            }
        }
        p.end();
        EXPECT_EQ(Pixels(c.bmp), expected);
        SelectObject(c.dc, prev);
        DeleteObject(font);
    }
}

// Words measured long before they are drawn (a formatted label measures all its words when it loads and
// paints them when it shows) draw Qt's own glyphs, and a plain face shapes each word once: when it is
// first measured, never again to draw it.
TEST(GdiText, WordsMeasuredEarlyAreShapedOnceAndDrawnAsQtDrawsThem) {
    // (pixel size, weight, italic, underline, strike-out); sizes no other test uses, so each face is new
    const std::vector<std::tuple<int, int, bool, bool, bool>> styles = {
        {19, FW_NORMAL, false, false, false},
        {19, FW_BOLD, true, false, false},
        {21, FW_NORMAL, false, true, false},
        {21, FW_BOLD, false, false, true},
    };
    const std::vector<std::string> words = {"Kesmo",        "AVAWAY",
                                            "fi",           "Marlop",
                                            "&&",           "x",
                                            "1.0.15",       "(P042)",
                                            "J\xC3\xA4ger", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",
                                            "ffl-Tj_y.",    "\xD0\x9F\xD1\x80\xD0\xB8"};
    for (const auto& [pixels, weight, italic, underline, strike] : styles) {
        SCOPED_TRACE(pixels * 10000 + weight + italic * 10 + underline * 100 + strike * 1000);
        const bool plain = !underline && !strike;
        Canvas c(1000, 60);
        HFONT font = StyledFont(pixels, weight, italic, underline, strike);
        HGDIOBJ prev = SelectObject(c.dc, font);
        SetBkMode(c.dc, TRANSPARENT);
        const QFont qt = DialogFont(pixels, weight, italic, underline, strike);
        const QFontMetrics metrics(qt);
        const auto Measure = [&](const std::string& w) {
            SIZE size{};
            EXPECT_TRUE(GetTextExtentPoint32A(c.dc, w.c_str(), int(w.size()), &size));
            return int(size.cx);
        };
        const uint64_t before = platform::gdi::TextShapings();
        std::vector<int> widths;
        for (const std::string& w : words) {
            widths.push_back(Measure(w));
            EXPECT_EQ(widths.back(), metrics.horizontalAdvance(QString::fromStdString(w))) << w;
        }
        if (plain) {
            EXPECT_EQ(platform::gdi::TextShapings() - before, words.size());
        }
        // Other words measured in between, as the rest of a label's text is.
        for (int i = 0; i < 40; ++i) Measure("filler" + std::to_string(i));
        for (const std::string& w : words) EXPECT_EQ(Measure(w), widths[&w - words.data()]) << w;
        const uint64_t measured = platform::gdi::TextShapings();
        QImage expected(1000, 60, QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter p(&expected);
        p.setFont(qt);
        // Last measured first; each drawn twice.
        for (int row = 0; row < 2; ++row) {
            int x = 2;
            for (size_t i = words.size(); i-- > 0;) {
                RECT at{x, 4 + row * 28, x, 4 + row * 28};
                ASSERT_GE(DrawTextA(c.dc, words[i].c_str(), -1, &at, DT_NOCLIP | DT_NOPREFIX | DT_SINGLELINE),
                          0);
                p.drawText(x, 4 + row * 28 + metrics.ascent(), QString::fromStdString(words[i]));
                x += widths[i] + 4;
            }
        }
        p.end();
        EXPECT_EQ(Pixels(c.bmp), expected);
        if (plain) {
            EXPECT_EQ(platform::gdi::TextShapings(), measured)
                << "a measured word was shaped again to draw it";
        }
        SelectObject(c.dc, prev);
        DeleteObject(font);
    }
}

// Text is clipped to its rectangle where its letters reach past it (an italic's last letter, a "j"'s
// tail before the line's start), whether or not the rest of the word fits.
TEST(GdiText, LettersReachingPastTheRectangleAreCut) {
    const char* const words[] = {"fff", "jay", "Wolf", "AVAWAY", "quiet", "Tj"};
    int reaching = 0;
    for (const char* word : words)
        for (bool italic : {false, true}) {
            SCOPED_TRACE(std::string(word) + (italic ? " italic" : ""));
            Canvas cut(200, 60), free(200, 60);
            HFONT font = CreateFontA(-17, 0, 0, 0, FW_NORMAL, italic, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
            for (Canvas* c : {&cut, &free}) {
                SelectObject(c->dc, font);
                SetBkMode(c->dc, TRANSPARENT);
            }
            SIZE ext{};
            GetTextExtentPoint32A(cut.dc, word, int(std::strlen(word)), &ext);
            RECT r{20, 10, 20 + ext.cx, 10 + ext.cy};
            DrawTextA(cut.dc, word, -1, &r, DT_SINGLELINE);
            DrawTextA(free.dc, word, -1, &r, DT_SINGLELINE | DT_NOCLIP);
            const RECT in = cut.Ink(kWhite), out = free.Ink(kWhite);
            EXPECT_GE(in.left, r.left);
            EXPECT_LE(in.right, r.right);
            EXPECT_GE(in.top, r.top);
            EXPECT_LE(in.bottom, r.bottom);
            const bool reaches =
                out.left < r.left || out.right > r.right || out.top < r.top || out.bottom > r.bottom;
            reaching += reaches;
            // Inside the rectangle both are the same pixels.
            const gditest::PixelReader cutPixels(cut.bmp), freePixels(free.bmp);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    ASSERT_EQ(cutPixels.At(x, y), freePixels.At(x, y)) << x << "," << y;
            if (!reaches) {
                EXPECT_EQ(Pixels(cut.bmp), Pixels(free.bmp));
            }
            for (Canvas* c : {&cut, &free}) SelectObject(c->dc, c->font);
            DeleteObject(font);
        }
    EXPECT_GT(reaching, 0) << "some letters reach past their word's box";
}

// Text is in the pixels at once for every other reader and writer of the bitmap, in the order of the
// calls, also when the bitmap is deselected and deleted right after.
TEST(GdiText, TextIsThereForTheNextCallWhateverItIs) {
    Canvas c(120, 30);
    SetBkMode(c.dc, TRANSPARENT);
    SetTextColor(c.dc, kRed);
    RECT r{0, 0, 120, 30};
    DrawTextA(c.dc, "Wizard", -1, &r, DT_SINGLELINE);
    const int red = c.InkCount(kWhite);  // read straight from the pixels
    EXPECT_GT(red, 10);
    Canvas copy(120, 30);
    BitBlt(copy.dc, 0, 0, 120, 30, c.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(copy.InkCount(kWhite), red);
    EXPECT_EQ(Pixels(c.bmp), Pixels(copy.bmp));
    // A fill after the text covers it; text after the fill is on top.
    HBRUSH yellow = CreateSolidBrush(kYellow);
    FillRect(c.dc, &r, yellow);
    EXPECT_EQ(c.InkCount(kYellow), 0);
    DrawTextA(c.dc, "Wizard", -1, &r, DT_SINGLELINE);
    EXPECT_EQ(c.InkCount(kYellow), red);
    DeleteObject(yellow);
    PatBlt(c.dc, 0, 0, 120, 30, WHITENESS);
    // Drawn and then taken out of its DC and deleted at once; the next text goes to the new bitmap.
    for (int i = 0; i < 3; ++i) {
        HBITMAP other = CreateBitmap(120, 30, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(copy.dc, other);
        PatBlt(copy.dc, 0, 0, 120, 30, WHITENESS);
        SetBkMode(copy.dc, TRANSPARENT);
        SetTextColor(copy.dc, kRed);
        DrawTextA(copy.dc, "Wizard", -1, &r, DT_SINGLELINE);
        PatBlt(c.dc, 0, 0, 120, 30, WHITENESS);  // smoothed edges drawn twice over would darken
        DrawTextA(c.dc, "Wizard", -1, &r, DT_SINGLELINE);
        SelectObject(copy.dc, old);
        EXPECT_EQ(Pixels(other), Pixels(c.bmp));
        DeleteObject(other);
    }
}

// A font made again with other fields measures with those; made again with the same, as before.
TEST(GdiText, EachFontMeasuresWithItsOwnFields) {
    Canvas c(10, 10);
    auto width = [&](int height, int weight) {
        HFONT f = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
        HGDIOBJ prev = SelectObject(c.dc, f);
        SIZE size{};
        GetTextExtentPoint32A(c.dc, "Marlop Wizard", 13, &size);
        SelectObject(c.dc, prev);
        DeleteObject(f);
        return size.cx;
    };
    const int small = width(-11, FW_NORMAL), large = width(-20, FW_NORMAL), bold = width(-11, FW_BOLD);
    EXPECT_GT(large, small);
    EXPECT_GT(bold, small);
    EXPECT_EQ(width(-11, FW_NORMAL), small);
    EXPECT_EQ(width(-20, FW_NORMAL), large);
}

TEST(GdiText, TextOnAMonoBitmapStaysBlackAndWhite) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP mono = CreateBitmap(50, 20, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, mono);
    PatBlt(dc, 0, 0, 50, 20, WHITENESS);
    SetTextColor(dc, RGB(10, 10, 10));
    RECT r{0, 0, 50, 20};
    DrawTextA(dc, "Hi", -1, &r, DT_SINGLELINE);
    int black = 0;
    const gditest::PixelReader pixels(mono);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x) {
            COLORREF p = pixels.At(x, y);
            ASSERT_TRUE(p == RGB(0, 0, 0) || p == kWhite);
            black += p == 0;
        }
    EXPECT_GT(black, 5);
    SelectObject(dc, old);
    DeleteObject(mono);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

}  // namespace

namespace {
struct TextFault {
    DWORD code;
};
LONG WINAPI RaiseTextFault(PEXCEPTION_POINTERS pointers) {
    throw TextFault{pointers->ExceptionRecord->ExceptionCode};
}
}  // namespace

// A bad text pointer is a fault the caller's handler receives, as with any other drawing call; the
// drawing state is left usable.
TEST(GdiText, ABadTextPointerIsAFaultTheCallerReceives) {
    Canvas c(60, 20);
    SetUnhandledExceptionFilter(RaiseTextFault);
    RECT r{0, 0, 60, 20};
    for (int count : {-1, 4}) {
        SCOPED_TRACE(count);
        try {
            DrawTextA(c.dc, reinterpret_cast<LPCSTR>(uintptr_t(16)), count, &r, DT_LEFT | DT_SINGLELINE);
            ADD_FAILURE() << "no fault";
        } catch (const TextFault& fault) {
            EXPECT_EQ(fault.code, EXCEPTION_ACCESS_VIOLATION);
        }
    }
    SetUnhandledExceptionFilter(nullptr);
    SetTextColor(c.dc, kRed);
    SetBkMode(c.dc, TRANSPARENT);
    EXPECT_GT(DrawTextA(c.dc, "ok", -1, &r, DT_LEFT | DT_SINGLELINE), 0);
    EXPECT_GT(c.InkCount(kWhite), 0);
}
