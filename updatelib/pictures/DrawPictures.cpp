// Draws the upgrade-check library's pictures at build time with the project's picture kit (tools/pictures):
// the links' hand cursor (.cur), the same one the wizard carries, and the maker's logo that the login
// dialog shows (.ico, true colour). updatelib/CMakeLists.txt embeds them.
//
//   tessity-pictures OUTDIR
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "PictureKit.h"
#include "gdi/LineShape.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kLogoSize = 32;

// The logo's tile: a rounded box from (1, 1) to (31, 31) with corners of a 10 x 10 ellipse, by the desktop's
// rounded rectangle rule: the outline runs through the centres of the outermost pixels and a pixel belongs
// when its centre lies on or inside it.
bool InTile(int x, int y) {
    constexpr int kFrom = 1, kSide = kLogoSize - 2;
    constexpr double kRadius = 5;  // half the corner ellipse, which fits the box
    const int u = x - kFrom, v = y - kFrom;
    if (u < 0 || v < 0 || u >= kSide || v >= kSide) return false;
    const auto reach = [](int at) {
        if (at < kRadius) return (at - kRadius) / kRadius;
        if (at > kSide - 1 - kRadius) return (at - (kSide - 1 - kRadius)) / kRadius;
        return 0.0;
    };
    return reach(u) * reach(u) + reach(v) * reach(v) <= 1.0 + 1e-9;
}

// The face the desktop's dialogs show for Tahoma (platform/gdi), bold, 24 pixels high.
QFont LogoFont() {
    QFont font;
    font.setFamily(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans Condensed"))
                       ? QStringLiteral("DejaVu Sans Condensed")
                       : QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(24);
    font.setWeight(QFont::Bold);
    return font;
}

// The maker's logo: a blue tile with a dark blue edge and a white bold "K", 32 pixels. The letter is
// smoothed into the tile as the desktop draws text, so its edge takes colours between white and the tile's.
QImage Logo() {
    const QRgb tile = qRgb(0x1F, 0x4E, 0x9A), edge = qRgb(0x12, 0x30, 0x66);
    // Opaque pixels, as a window's: the letter's smoothed edge blends into what lies under it.
    QImage colour(kLogoSize, kLogoSize, QImage::Format_RGB32);
    colour.fill(Qt::black);
    for (int y = 0; y < kLogoSize; ++y)
        for (int x = 0; x < kLogoSize; ++x)
            if (InTile(x, y)) {
                // The edge is every pixel of the tile with a neighbour outside it across a side.
                const bool inner =
                    InTile(x - 1, y) && InTile(x + 1, y) && InTile(x, y - 1) && InTile(x, y + 1);
                colour.setPixel(x, y, inner ? tile : edge);
            }
    {
        // Centred as a single line is: its advance across, ascent and descent down, halves rounded down;
        // the glyphs of that line shaped as the desktop's text shapes a word.
        const QFont font = LogoFont();
        const QFontMetrics metrics(font);
        const auto layout = platform::gdi::OneLineLayout(QStringLiteral("K"), font);
        const QTextLine line = layout->lineAt(0);
        const int left = (kLogoSize - qRound(line.horizontalAdvance())) / 2;
        const int top = (kLogoSize - (metrics.ascent() + metrics.descent())) / 2;
        kit::Painter p(colour, kit::Grid::Pixel);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setPen(QColor(Qt::white));
        const QPointF origin(left, top + metrics.ascent() - line.ascent());
        for (const QGlyphRun& run : line.glyphRuns()) p.drawGlyphRun(origin, run);
    }
    QImage image = kit::Canvas(kLogoSize);
    for (int y = 0; y < kLogoSize; ++y)
        for (int x = 0; x < kLogoSize; ++x)
            if (InTile(x, y)) image.setPixel(x, y, colour.pixel(x, y));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessity-pictures OUTDIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string dir = argv[1];
    if (!kit::WriteHandCursor(dir + "/hand.cur") ||
        !kit::WriteIcon(dir + "/logo.ico", {Logo()}, kit::Depth::TrueColour)) {
        std::fprintf(stderr, "tessity-pictures: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
