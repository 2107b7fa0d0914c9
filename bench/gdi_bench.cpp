// GDI drawing costs: tiling a full-HD bitmap, a full fill, a masked icon draw, lines, a panel's box and
// words measured before they are drawn, each against Qt's raster painter doing the same drawing on 32-bit
// images (x_qt: ratio of the medians).
#include <benchmark/benchmark.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>

#include "gdi/LineShape.h"
#include "gdi/qtapp.h"

#include "MedianRatio.h"

namespace {

// A memory device context drawing into a bitmap made compatible with the screen rather than with
// the memory context, whose default bitmap is one-bit monochrome, so GDI draws at the screen's
// colour format.
struct Surface {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    Surface(int w, int h) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bmp = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bmp);
    }
    // The bitmap is selected back out before it is deleted, and the context goes last; deleting a
    // bitmap still selected into a context fails.
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};

// A 138-pixel tile covers 1920 x 1080 in 14 columns and 8 rows, 112 copies per iteration; the last
// column is clipped to 1920 - 13*138 = 126 pixels and the last row to 1080 - 7*138 = 114.
void BM_TileFullHd(benchmark::State& state) {
    Surface target(1920, 1080), tile(138, 138);
    PatBlt(tile.dc, 0, 0, 138, 138, WHITENESS);
    for (auto _ : state) {
        for (int x = 0; x < 1920; x += 138)
            for (int y = 0; y < 1080; y += 138)
                BitBlt(target.dc, x, y, std::min(138, 1920 - x), std::min(138, 1080 - y), tile.dc, 0, 0,
                       SRCCOPY);
    }
}
BENCHMARK(BM_TileFullHd);

void BM_TileFullHdQt(benchmark::State& state) {
    QImage target(1920, 1080, QImage::Format_RGB32), tile(138, 138, QImage::Format_RGB32);
    tile.fill(Qt::white);
    QPainter painter(&target);
    // Source mode makes drawImage copy the tile's pixels as SRCCOPY does, not blend them over the
    // target.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (auto _ : state) {
        for (int x = 0; x < 1920; x += 138)
            for (int y = 0; y < 1080; y += 138)
                painter.drawImage(x, y, tile, 0, 0, std::min(138, 1920 - x), std::min(138, 1080 - y));
    }
}
BENCHMARK(BM_TileFullHdQt);

// The brush is made once before the loop, so only the fill is timed; BM_PanelBox times the brush's
// making too.
void BM_FillRectFullHd(benchmark::State& state) {
    Surface target(1920, 1080);
    HBRUSH brush = CreateSolidBrush(RGB(12, 34, 56));
    RECT r{0, 0, 1920, 1080};
    for (auto _ : state) FillRect(target.dc, &r, brush);
    DeleteObject(brush);
}
BENCHMARK(BM_FillRectFullHd);

void BM_FillRectFullHdQt(benchmark::State& state) {
    QImage target(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&target);
    const QColor colour(12, 34, 56);
    for (auto _ : state) painter.fillRect(0, 0, 1920, 1080, colour);
}
BENCHMARK(BM_FillRectFullHdQt);

void BM_MaskedIcon(benchmark::State& state) {
    Surface target(64, 64);
    // The mask bitmap is one bit deep, so the icon is drawn through its AND mask and then its
    // colour bitmap, the two passes this benchmark measures.
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, 32, 32);
    ReleaseDC(nullptr, screen);
    ICONINFO ii{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&ii);
    // Zero width and height draw the icon at its own 32 x 32 size, placed in the middle of the 64
    // x 64 target.
    for (auto _ : state) DrawIconEx(target.dc, 16, 16, icon, 0, 0, 0, nullptr, DI_NORMAL);
    // The icon holds copies of the bitmaps, so the mask and colour bitmaps are deleted by this
    // function as well.
    DestroyIcon(icon);
    DeleteObject(mask);
    DeleteObject(colour);
}
BENCHMARK(BM_MaskedIcon);

// The same icon as Qt keeps it: colour with its transparency, drawn over the target.
void BM_MaskedIconQt(benchmark::State& state) {
    QImage target(64, 64, QImage::Format_RGB32);
    target.fill(Qt::white);
    // Premultiplied ARGB makes drawImage blend under the default SourceOver mode, where the GDI
    // side uses a mask.
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::black);
    QPainter painter(&target);
    for (auto _ : state) painter.drawImage(16, 16, icon);
}
BENCHMARK(BM_MaskedIconQt);

// 400 words never seen before each time (as a formatted label's new caption): all measured first, as a
// layout does, then all drawn where the widths put them.
std::vector<std::string> NewWords() {
    static const char* const words[] = {"Kesmo", "Marlop",    "checks",   "the",   "maker's",
                                        "web",   "service",   "for",      "newer", "versions",
                                        "of",    "installed", "products", "and",   "shows"};
    // Each call bumps the round, so every word is new to any font cache: in round 2, i = 17 gives
    // "checks2-17" from words[17 % 15].
    static int round = 0;
    ++round;
    std::vector<std::string> out;
    for (int i = 0; i < 400; ++i)
        out.push_back(words[i % 15] + std::to_string(round) + "-" + std::to_string(i));
    return out;
}

constexpr int kTextWidth = 1000, kTextHeight = 600;

// The words are built with the timer paused; only measuring and drawing are timed.
void BM_WordsMeasuredThenDrawn(benchmark::State& state) {
    Surface target(kTextWidth, kTextHeight);
    // The negative height asks for a character height of 11 pixels, matching the Qt side's pixel
    // size.
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ old = SelectObject(target.dc, font);
    // Transparent mode stops DrawTextA painting a background box behind each word.
    SetBkMode(target.dc, TRANSPARENT);
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> words = NewWords();
        state.ResumeTiming();
        std::vector<int> widths;
        for (const std::string& w : words) {
            SIZE size{};
            GetTextExtentPoint32A(target.dc, w.c_str(), int(w.size()), &size);
            widths.push_back(size.cx);
        }
        int x = 0, y = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            if (x + widths[i] > kTextWidth) x = 0, y += 14;
            RECT at{x, y, x + widths[i], y + 14};
            DrawTextA(target.dc, words[i].c_str(), int(words[i].size()), &at, DT_SINGLELINE | DT_NOPREFIX);
            x += widths[i] + 3;
        }
        benchmark::DoNotOptimize(x);
    }
    // The old font is selected back before the font is deleted, for the same reason as in Surface.
    SelectObject(target.dc, old);
    DeleteObject(font);
}
BENCHMARK(BM_WordsMeasuredThenDrawn);

// The same with Qt alone: each word measured by horizontalAdvance, then drawn by drawText.
void BM_WordsMeasuredThenDrawnQt(benchmark::State& state) {
    // Qt fonts need a running GUI application, so it is ensured before any QFont is made.
    platform::EnsureQtApplication();
    QImage target(kTextWidth, kTextHeight, QImage::Format_RGB32);
    QFont font(platform::gdi::DialogFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> words = NewWords();
        state.ResumeTiming();
        // The metrics are made inside the timed part, as a layout would make them for each new
        // caption.
        const QFontMetrics metrics(font);
        std::vector<QString> texts;
        std::vector<int> widths;
        for (const std::string& w : words) {
            texts.push_back(QString::fromStdString(w));
            widths.push_back(metrics.horizontalAdvance(texts.back()));
        }
        int x = 0, y = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            if (x + widths[i] > kTextWidth) x = 0, y += 14;
            // drawText's y is the baseline, so the ascent is added to put the word's top at y, as
            // the GDI rectangle does.
            painter.drawText(x, y + metrics.ascent(), texts[i]);
            x += widths[i] + 3;
        }
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_WordsMeasuredThenDrawnQt);

// Lines drawn on a 640 x 480 surface with a solid 1-pixel pen, and the same lines with Qt's cosmetic pen.
template <class Draw>
void GdiLines(benchmark::State& state, COLORREF colour, Draw draw) {
    // The pen is selected once for the whole run and selected back out before it is deleted.
    Surface target(640, 480);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(target.dc, pen);
    for (auto _ : state) draw(target.dc);
    SelectObject(target.dc, old);
    DeleteObject(pen);
}

template <class Draw>
void QtLines(benchmark::State& state, const QColor& colour, Draw draw) {
    QImage target(640, 480, QImage::Format_RGB32);
    QPainter painter(&target);
    // A pen width of 0 is Qt's cosmetic pen, one pixel wide at any transform, like the GDI pen of
    // width 1.
    painter.setPen(QPen(colour, 0));
    for (auto _ : state) draw(painter);
}

// The lines of a panel's three-dimensional borders: 32 nested boxes of horizontal and vertical lines.
void BM_BoxLines(benchmark::State& state) {
    // GDI lines leave out their last pixel, so the fourth LineTo goes to row i - 1 to draw the
    // box's top right corner: for i = 0 the box runs (639,0), (0,0), (0,479), (639,479), (639,-1).
    GdiLines(state, RGB(128, 128, 128), [](HDC dc) {
        for (int i = 0; i < 32; ++i) {
            MoveToEx(dc, 639 - i, i, nullptr);
            LineTo(dc, i, i);
            LineTo(dc, i, 479 - i);
            LineTo(dc, 639 - i, 479 - i);
            LineTo(dc, 639 - i, i - 1);
        }
    });
}
BENCHMARK(BM_BoxLines);

// Qt's lines include their last pixel, so each ends one short of the next.
void BM_BoxLinesQt(benchmark::State& state) {
    // For i = 0 the lines cover row 0 from 639 to 1, column 0 from 0 to 478, row 479 from 0 to 638
    // and column 639 from 479 to 0, the same pixels as the GDI side.
    QtLines(state, QColor(128, 128, 128), [](QPainter& painter) {
        for (int i = 0; i < 32; ++i) {
            painter.drawLine(639 - i, i, i + 1, i);
            painter.drawLine(i, i, i, 479 - i - 1);
            painter.drawLine(i, 479 - i, 639 - i - 1, 479 - i);
            painter.drawLine(639 - i, 479 - i, 639 - i, i);
        }
    });
}
BENCHMARK(BM_BoxLinesQt);

// Slanted lines fanning out from a corner across the surface.
void BM_SlantedLines(benchmark::State& state) {
    // With 64 rounds the far ends stay inside the surface: i*7 reaches 441 of 480 rows and i*10
    // reaches 630 of 640 columns, 128 lines per iteration.
    GdiLines(state, RGB(0, 0, 128), [](HDC dc) {
        for (int i = 0; i < 64; ++i) {
            MoveToEx(dc, 0, 0, nullptr);
            LineTo(dc, 639, i * 7);
            MoveToEx(dc, 0, 0, nullptr);
            LineTo(dc, i * 10, 479);
        }
    });
}
BENCHMARK(BM_SlantedLines);

void BM_SlantedLinesQt(benchmark::State& state) {
    QtLines(state, QColor(0, 0, 128), [](QPainter& painter) {
        for (int i = 0; i < 64; ++i) {
            painter.drawLine(0, 0, 639, i * 7);
            painter.drawLine(0, 0, i * 10, 479);
        }
    });
}
BENCHMARK(BM_SlantedLinesQt);

// A panel's background: a solid box of 500 x 60 filled with a brush made and deleted around it.
void BM_PanelBox(benchmark::State& state) {
    // The brush is made and deleted in every iteration, so its making is part of the timed cost;
    // the 500 x 60 box fits inside the 512 x 64 surface.
    Surface target(512, 64);
    for (auto _ : state) {
        HBRUSH brush = CreateSolidBrush(RGB(236, 233, 216));
        RECT r{0, 0, 500, 60};
        FillRect(target.dc, &r, brush);
        DeleteObject(brush);
    }
}
BENCHMARK(BM_PanelBox);

void BM_PanelBoxQt(benchmark::State& state) {
    QImage target(512, 64, QImage::Format_RGB32);
    QPainter painter(&target);
    for (auto _ : state) painter.fillRect(0, 0, 500, 60, QColor(236, 233, 216));
}
BENCHMARK(BM_PanelBoxQt);

}  // namespace

int main(int argc, char** argv) {
    // Each entry pairs a GDI benchmark with its Qt twin under the counter x_qt, the ratio of their
    // medians.
    return benchratio::Main(argc, argv,
                            {{"BM_TileFullHd", "BM_TileFullHdQt", "x_qt"},
                             {"BM_FillRectFullHd", "BM_FillRectFullHdQt", "x_qt"},
                             {"BM_MaskedIcon", "BM_MaskedIconQt", "x_qt"},
                             {"BM_WordsMeasuredThenDrawn", "BM_WordsMeasuredThenDrawnQt", "x_qt"},
                             {"BM_BoxLines", "BM_BoxLinesQt", "x_qt"},
                             {"BM_SlantedLines", "BM_SlantedLinesQt", "x_qt"},
                             {"BM_PanelBox", "BM_PanelBoxQt", "x_qt"}});
}
