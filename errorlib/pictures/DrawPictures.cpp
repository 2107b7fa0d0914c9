// Draws the pictures of the error reporting library's windows and writes each as an .ico file with
// images of 16, 32 and 48 pixels: draw_pictures <folder> [<preview.png>].
#include "PictureKit.h"

#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace kit;

namespace {

// A rectangle in unit coordinates moved to whole pixels, at least `minPixels` wide and high.
QRectF Snap(Painter& p, double x, double y, double w, double h, int minPixels = 1) {
    const int s = p.Size();
    const double px = std::round(x * s), py = std::round(y * s);
    const double pw = std::max<double>(minPixels, std::round(w * s)),
                 ph = std::max<double>(minPixels, std::round(h * s));
    return QRectF(px / s, py / s, pw / s, ph / s);
}

void Fill(Painter& p, const QRectF& r, Colour c) {
    p.fillRect(r, Vga(c));
}

QPainterPath Ellipse(const QRectF& r) {
    QPainterPath path;
    path.addEllipse(r);
    return path;
}

// The round marks: a shadowed disc with a dark outline.
const QRectF kDisc(0.02, 0.02, 0.88, 0.88);

void Disc(Painter& p, Colour fill, Colour outline) {
    p.Shadow(Ellipse(kDisc));
    p.Shape(Ellipse(kDisc), fill, outline);
}

// A stroke as wide as the marks' glyphs: two pixels at 16, then an eighth of the picture.
double GlyphWidth(Painter& p) {
    return std::max(2.0, std::round(p.Size() * 0.12)) / p.Size();
}

void Error(Painter& p) {
    Disc(p, Red, Maroon);
    const double a = 0.28, b = 0.64, w = GlyphWidth(p);
    QPainterPath x;
    x.moveTo(a, a);
    x.lineTo(b, b);
    x.moveTo(b, a);
    x.lineTo(a, b);
    p.Stroke(x, w, White);
}

void Warning(Painter& p) {
    QPainterPath triangle;
    triangle.moveTo(0.46, 0.03);
    triangle.lineTo(0.92, 0.88);
    triangle.lineTo(0.00, 0.88);
    triangle.closeSubpath();
    p.Shadow(triangle);
    p.Shape(triangle, Yellow, Black);
    const double w = GlyphWidth(p);
    Fill(p, Snap(p, 0.46 - w / 2, 0.30, w, 0.32, 2), Black);
    Fill(p, Snap(p, 0.46 - w / 2, 0.68, w, w, 2), Black);
}

void Information(Painter& p) {
    Disc(p, Blue, Navy);
    const double w = GlyphWidth(p);
    Fill(p, Snap(p, 0.46 - w / 2, 0.18, w, w, 2), White);
    Fill(p, Snap(p, 0.46 - w / 2, 0.36, w, 0.38, 2), White);
    Fill(p, Snap(p, 0.46 - w / 2 - 0.08, 0.36, 0.08, 1.0 / p.Size()), White);
    Fill(p, Snap(p, 0.46 - w / 2 - 0.08, 0.74 - 1.0 / p.Size(), w + 0.16, 1.0 / p.Size()), White);
}

void Question(Painter& p) {
    Disc(p, Blue, Navy);
    const double w = GlyphWidth(p);
    QPainterPath hook;
    const QRectF bow(0.33, 0.18, 0.26, 0.24);
    hook.arcMoveTo(bow, 165);
    hook.arcTo(bow, 165, -225);
    hook.lineTo(0.46, 0.54);
    hook.lineTo(0.46, 0.60);
    p.Stroke(hook, w, White);
    Fill(p, Snap(p, 0.46 - w / 2, 0.66, w, w, 2), White);
}

// A globe with land on it.
void Globe(Painter& p, const QRectF& r) {
    p.Shadow(Ellipse(r));
    p.Shape(Ellipse(r), Blue, Navy);
    p.save();
    p.setClipPath(Ellipse(r.adjusted(p.Pixel(), p.Pixel(), -p.Pixel(), -p.Pixel())));
    auto at = [&](double x, double y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
    // Two continents, as points across the globe's box.
    const std::vector<std::vector<QPointF>> continents = {
        {{0.10, 0.20},
         {0.45, 0.10},
         {0.55, 0.30},
         {0.40, 0.45},
         {0.45, 0.75},
         {0.30, 0.80},
         {0.20, 0.50},
         {0.05, 0.45}},
        {{0.70, 0.20}, {0.95, 0.35}, {0.90, 0.60}, {0.70, 0.55}, {0.62, 0.35}}};
    QPainterPath land;
    for (const auto& points : continents) {
        QPolygonF outline;
        for (const QPointF& point : points) outline << at(point.x(), point.y());
        land.addPolygon(outline);
        land.closeSubpath();
    }
    p.Shape(land, Lime, Green);  // clipped inside the outline
    p.restore();
}

// A magnifying glass whose lens lies in `lens`; the handle runs to the bottom right corner.
void Magnifier(Painter& p, const QRectF& lens) {
    QPainterPath handle;
    const QPointF from(lens.center().x() + lens.width() * 0.36, lens.center().y() + lens.height() * 0.36);
    handle.moveTo(from);
    handle.lineTo(0.96, 0.96);
    p.Stroke(handle, std::max(3.0, std::round(p.Size() * 0.14)) / p.Size(), Maroon);
    p.Shape(Ellipse(lens), Aqua, Black);
    const double ring = std::max(1.0, std::round(p.Size() / 24.0));
    if (ring > 1) p.Shape(Ellipse(lens.adjusted(p.Pixel(), p.Pixel(), -p.Pixel(), -p.Pixel())), Aqua, Black);
    // The glint on the glass, where the light comes from.
    Fill(p, Snap(p, lens.left() + lens.width() * 0.28, lens.top() + lens.height() * 0.28, 0.06, 0.06), White);
}

void Diagnose(Painter& p) {
    Globe(p, QRectF(0.02, 0.02, 0.70, 0.70));
    Magnifier(p, p.Size() == 16 ? QRectF(0.44, 0.44, 0.38, 0.38) : QRectF(0.46, 0.46, 0.34, 0.34));
}

// A sheet with its top right corner folded over.
QRectF Sheet(Painter& p, const QRectF& r) {
    const double fold = std::max(3.0, std::round(r.width() * p.Size() * 0.3)) / p.Size();
    QPainterPath sheet;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.Shadow(sheet);
    p.Shape(sheet, White, Black);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.Shape(corner, Silver, Black);
    return QRectF(r.left(), r.top() + fold, r.width(), r.height() - fold);
}

// Lines of text on a sheet: one pixel high, one blank row between them (two from 32 pixels up).
void TextLines(Painter& p, const QRectF& r, double from, double to) {
    const int s = p.Size(), step = s >= 32 ? 3 : 2;
    const int left = static_cast<int>(std::round((r.left() + r.width() * 0.2) * s));
    const int right = static_cast<int>(std::round((r.right() - r.width() * 0.2) * s));
    int line = 0;
    for (int y = static_cast<int>(std::round(from * s)); y <= static_cast<int>(std::round(to * s));
         y += step) {
        const int end = line % 3 == 2 ? left + (right - left) * 2 / 3 : right;  // paragraphs end short
        p.fillRect(QRectF(double(left) / s, double(y) / s, double(end - left) / s, 1.0 / s), Vga(Navy));
        ++line;
    }
}

void Page(Painter& p) {
    const QRectF r(0.14, 0.02, 0.66, 0.88);
    Sheet(p, r);
    TextLines(p, r, 0.30, 0.78);
}

void Variables(Painter& p) {
    const QRectF r(0.10, 0.02, 0.70, 0.88);
    Sheet(p, r);
    // A small tree: a parent and two children, each a coloured box.
    const int s = p.Size();
    const double box = std::max(3.0, std::round(s * 0.16)) / s;
    const QRectF parent = Snap(p, 0.22, 0.24, box, box, 3);
    const QRectF first = Snap(p, 0.44, 0.46, box, box, 3);
    const QRectF second = Snap(p, 0.44, 0.68, box, box, 3);
    const double trunk = parent.center().x();
    const double px = 1.0 / s;
    p.fillRect(QRectF(std::floor(trunk * s) / s, parent.bottom(), px, second.center().y() - parent.bottom()),
               Vga(Black));
    for (const QRectF& child : {first, second})
        p.fillRect(QRectF(std::floor(trunk * s) / s, std::floor(child.center().y() * s) / s,
                          child.left() - std::floor(trunk * s) / s, px),
                   Vga(Black));
    p.Box(parent, Red, Black);
    p.Box(first, Lime, Black);
    p.Box(second, Blue, Black);
}

// A white, shadowed rectangle snapped to whole pixels.
QRectF Card(Painter& p, double x, double y, double w, double h) {
    const QRectF r = Snap(p, x, y, w, h);
    QPainterPath body;
    body.addRect(r);
    p.Shadow(body);
    p.Shape(body, White, Black);
    return r;
}

void Email(Painter& p) {
    const QRectF r = Card(p, 0.02, 0.18, 0.88, 0.62);
    QPainterPath flap;
    flap.moveTo(r.topLeft());
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.62);
    flap.lineTo(r.topRight());
    QPen pen(Vga(Black));
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(QTransform::fromTranslate(-p.Pixel() / 2, -p.Pixel() / 2).map(flap));
    // The stamp.
    if (p.Size() >= 32)
        p.Box(Snap(p, 0.70, 0.26, 0.12, 0.14), Red, Maroon);
    else
        Fill(p, Snap(p, 0.70, 0.26, 0.12, 0.12, 2), Red);
}

void Close(Painter& p) {
    const QRectF r = Card(p, 0.04, 0.08, 0.86, 0.78);
    const int s = p.Size();
    const double bar = std::max(4.0, std::round(s * 0.22)) / s;
    p.Box(QRectF(r.left(), r.top(), r.width(), bar), Navy, Black);
    // The close box on the title bar, with its cross.
    const double side = bar - 2.0 / s;
    const QRectF box(r.right() - side - 2.0 / s, r.top() + 1.0 / s, side, side);
    p.Box(box, Red, Black);
    if (side * s >= 5) {
        QPainterPath x;
        const double in = 2.0 / s;
        x.moveTo(box.left() + in, box.top() + in);
        x.lineTo(box.right() - in, box.bottom() - in);
        x.moveTo(box.right() - in, box.top() + in);
        x.lineTo(box.left() + in, box.bottom() - in);
        p.Stroke(x, 1.0 / s, White);
    }
    // An arrow leaving the window: what the button does.
    QPainterPath arrow;
    arrow.moveTo(0.22, 0.60);
    arrow.lineTo(0.62, 0.60);
    p.Stroke(arrow, std::max(2.0, std::round(s * 0.08)) / s, Black);
    QPainterPath head;
    head.moveTo(0.56, 0.46);
    head.lineTo(0.74, 0.60);
    head.lineTo(0.56, 0.74);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Vga(Black));
    p.drawPath(head);
}

// The window icon of the library: an error report, a sheet with the error mark on its corner.
void Report(Painter& p) {
    const QRectF r(0.06, 0.02, 0.62, 0.80);
    Sheet(p, r);
    TextLines(p, r, 0.28, 0.50);
    const QRectF badge(0.42, 0.42, 0.52, 0.52);
    p.Shape(Ellipse(badge.translated(p.Pixel(), p.Pixel())), Grey, Grey);
    p.Shape(Ellipse(badge), Red, Maroon);
    const double w = GlyphWidth(p);
    QPainterPath x;
    x.moveTo(badge.left() + badge.width() * 0.30, badge.top() + badge.height() * 0.30);
    x.lineTo(badge.left() + badge.width() * 0.70, badge.top() + badge.height() * 0.70);
    x.moveTo(badge.left() + badge.width() * 0.70, badge.top() + badge.height() * 0.30);
    x.lineTo(badge.left() + badge.width() * 0.30, badge.top() + badge.height() * 0.70);
    p.Stroke(x, p.Size() == 16 ? 1.0 / 16 : w * 0.8, White);
}

struct Picture {
    const char* name;
    std::function<void(Painter&)> draw;
};

const Picture kPictures[] = {
    {"error", Error},       {"warning", Warning}, {"information", Information}, {"question", Question},
    {"diagnose", Diagnose}, {"page", Page},       {"variables", Variables},     {"email", Email},
    {"close", Close},       {"report", Report},
};

const int kSizes[] = {16, 32, 48};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_pictures <folder> [<preview.png>]\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The preview: every picture at each size on the dialog grey, each enlarged to 144 pixels, in two
    // columns of rows.
    const int cell = 152, rows = (int(std::size(kPictures)) + 1) / 2;
    QImage sheet(2 * 3 * cell + 16, rows * cell, QImage::Format_RGB32);
    sheet.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter preview(&sheet);
    int row = 0;
    for (const Picture& picture : kPictures) {
        std::vector<QImage> images;
        int column = 0;
        for (int size : kSizes) {
            QImage image = Canvas(size);
            {
                Painter p(image);
                picture.draw(p);
            }
            SnapToPalette(image);
            images.push_back(image);
            preview.drawImage(
                QRect((row % 2) * (3 * cell + 16) + column * cell + 4, (row / 2) * cell + 4, 144, 144),
                image);
            ++column;
        }
        if (!WriteIcon(folder + "/" + picture.name + ".ico", images)) {
            std::fprintf(stderr, "draw_pictures: cannot write %s/%s.ico\n", folder.c_str(), picture.name);
            return 1;
        }
        ++row;
    }
    preview.end();
    if (argc > 2 && !sheet.save(QString::fromStdString(argv[2]))) return 1;
    return 0;
}
