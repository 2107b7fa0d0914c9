// Draws the wizard's pictures at build time with the project's picture kit (tools/pictures): flat fills
// from the 16-colour VGA palette, a one-pixel dark outline, light from the top left. Writes icons (.ico,
// with their masks), the links' hand cursor (.cur, the kit's one) and bitmaps (.bmp) into the folder given,
// for the program's resources (wizard/CMakeLists.txt embeds them).
//
//   marlop-pictures OUTDIR [SHEET.png]     (SHEET: every picture magnified on magenta, to look at)
//   marlop-pictures --product-icons OUTDIR  (the demo's product icons: office, backup, paint, mail,
//                                            database .ico, 16 and 32 pixels)
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include "PictureKit.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using kit::Vga;

// The program's sign: a box (the product) with a green arrow rising out of it, scaled to the size.
QImage ProgramIcon(int size) {
    QImage image = kit::Canvas(size);
    kit::Painter p(image, kit::Grid::Pixel);
    double s = size / 32.0;
    auto P = [s](int x, int y) { return QPoint(int(x * s), int(y * s)); };
    // Box front, top and side faces: light top, mid front, dark side.
    p.Shape(QPolygon({P(3, 16), P(21, 16), P(21, 30), P(3, 30)}), kit::Olive);
    p.Shape(QPolygon({P(3, 16), P(10, 11), P(28, 11), P(21, 16)}), kit::Yellow);
    p.Shape(QPolygon({P(21, 16), P(28, 11), P(28, 25), P(21, 30)}), kit::Maroon);
    // The arrow.
    p.Shape(QPolygon({P(12, 1), P(22, 9), P(17, 9), P(17, 20), P(8, 20), P(8, 9), P(2, 9)}), kit::Lime,
            kit::Green);
    p.setPen(Vga(kit::Black));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygon({P(12, 1), P(22, 9), P(17, 9), P(17, 20), P(8, 20), P(8, 9), P(2, 9)}));
    if (size >= 32) {
        p.setPen(Vga(kit::White));
        p.drawLine(P(9, 10), P(9, 18));
        p.drawLine(P(4, 9), P(12, 3));
    }
    return image;
}

// The marks sit in the lower right corner, so that the product icon they are drawn over shows around them.
QImage CautionMark() {
    QImage image = kit::Canvas(16);
    kit::Painter p(image, kit::Grid::Pixel);
    p.Shape(QPolygon({QPoint(11, 5), QPoint(15, 14), QPoint(7, 14)}), kit::Yellow);
    p.setPen(Vga(kit::Black));
    p.drawLine(11, 8, 11, 11);
    p.drawPoint(11, 13);
    return image;
}

QImage ErrorMark() {
    QImage image = kit::Canvas(16);
    kit::Painter p(image, kit::Grid::Pixel);
    p.setPen(Vga(kit::Maroon));
    p.setBrush(Vga(kit::Red));
    p.drawEllipse(6, 6, 9, 9);
    p.setPen(Vga(kit::White));
    p.drawLine(8, 8, 13, 13);
    p.drawLine(13, 8, 8, 13);
    return image;
}

QImage KeyMark() {
    QImage image = kit::Canvas(16);
    kit::Painter p(image, kit::Grid::Pixel);
    // Bow on the left, shaft to the right with two bits hanging down.
    p.Shape(QPolygon({QPoint(6, 10), QPoint(15, 10), QPoint(15, 12), QPoint(14, 12), QPoint(14, 14),
                      QPoint(12, 14), QPoint(12, 12), QPoint(11, 12), QPoint(11, 13), QPoint(9, 13),
                      QPoint(9, 12), QPoint(6, 12)}),
            kit::Yellow, kit::Olive);
    p.setPen(Vga(kit::Olive));
    p.setBrush(Vga(kit::Yellow));
    p.drawEllipse(2, 8, 5, 6);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(4, 10, 2, 2, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(Vga(kit::White));
    p.drawPoint(3, 9);
    return image;
}

// The header icons of a sorted column on the mask colour &HC0C0C0.
QImage SortArrow(bool up) {
    QImage image = kit::Canvas(16, 16, kit::Silver);
    kit::Painter p(image, kit::Grid::Pixel);
    QPolygon arrow = up ? QPolygon({QPoint(8, 4), QPoint(12, 10), QPoint(4, 10)})
                        : QPolygon({QPoint(4, 5), QPoint(12, 5), QPoint(8, 11)});
    p.Shape(arrow, kit::Grey, kit::Grey);
    p.setPen(Vga(kit::White));
    if (up)
        p.drawLine(9, 5, 13, 11);
    else
        p.drawLine(9, 11, 13, 5);
    return image;
}

// The title picture: the program's name in the classic bold face, navy on the window colour.
QImage Title() {
    QImage image = kit::Canvas(216, 15, kit::White);
    kit::Painter p(image, kit::Grid::Pixel);
    QFont font("DejaVu Sans", 8);
    font.setPixelSize(12);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(Vga(kit::Navy));
    p.drawText(QRect(0, 0, 216, 15), Qt::AlignLeft | Qt::AlignVCenter, "Kesmo Marlop Upgrade Wizard");
    return image;
}

// The logo panel's picture: a desk computer whose screen shows a rising arrow, on white.
QImage Logo() {
    QImage image = kit::Canvas(138, 138, kit::White);
    kit::Painter p(image, kit::Grid::Pixel);
    // The panel shows the picture 20 pixels below its bottom-centre place: the drawing keeps clear of it.
    p.translate(10, -4);
    p.scale(0.82, 0.82);
    // Monitor: body, bezel shading, screen.
    p.Shape(QPolygon({QPoint(20, 14), QPoint(118, 14), QPoint(118, 88), QPoint(20, 88)}), kit::Silver);
    p.setPen(Vga(kit::White));
    p.drawLine(21, 15, 117, 15);
    p.drawLine(21, 15, 21, 87);
    p.setPen(Vga(kit::Grey));
    p.drawLine(22, 87, 117, 87);
    p.drawLine(117, 16, 117, 87);
    p.Shape(QPolygon({QPoint(30, 22), QPoint(108, 22), QPoint(108, 78), QPoint(30, 78)}), kit::Teal);
    // Rising arrow on the screen, and bar graph behind it.
    p.fillRect(38, 60, 10, 18, Vga(kit::Navy));
    p.fillRect(54, 50, 10, 28, Vga(kit::Navy));
    p.fillRect(70, 40, 10, 38, Vga(kit::Navy));
    p.Shape(QPolygon({QPoint(36, 70), QPoint(72, 40), QPoint(66, 34), QPoint(96, 28), QPoint(88, 56),
                      QPoint(82, 48), QPoint(42, 76)}),
            kit::Lime, kit::Green);
    // Stand and base.
    p.Shape(QPolygon({QPoint(58, 88), QPoint(80, 88), QPoint(84, 100), QPoint(54, 100)}), kit::Grey);
    p.Shape(QPolygon({QPoint(30, 100), QPoint(108, 100), QPoint(114, 110), QPoint(24, 110)}), kit::Silver);
    p.setPen(Vga(kit::White));
    p.drawLine(31, 101, 107, 101);
    // Disc in front: the product being upgraded.
    p.setPen(Vga(kit::Black));
    p.setBrush(Vga(kit::Yellow));
    p.drawEllipse(86, 96, 34, 34);
    p.setBrush(Vga(kit::White));
    p.drawEllipse(98, 108, 10, 10);
    p.setPen(Vga(kit::Olive));
    p.drawArc(90, 100, 26, 26, 200 * 16, 120 * 16);
    return image;
}

// A demo product's icon: a bevelled tile of the product's colour with its initial.
QImage ProductIcon(int size, kit::Colour face, kit::Colour dark, const char* letter) {
    QImage image = kit::Canvas(size);
    kit::Painter p(image, kit::Grid::Pixel);
    int e = size - 1;
    p.Shape(QPolygon({QPoint(1, 1), QPoint(e - 1, 1), QPoint(e - 1, e - 1), QPoint(1, e - 1)}), face);
    p.setPen(Vga(kit::White));
    p.drawLine(2, 2, e - 2, 2);
    p.drawLine(2, 2, 2, e - 2);
    p.setPen(Vga(dark));
    p.drawLine(3, e - 2, e - 2, e - 2);
    p.drawLine(e - 2, 3, e - 2, e - 2);
    QFont font("DejaVu Sans");
    font.setPixelSize(size * 2 / 3);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(Vga(kit::White));
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letter);
    return image;
}

bool WriteProductIcons(const std::string& dir) {
    struct Product {
        const char* file;
        kit::Colour face, dark;
        const char* letter;
    } products[] = {{"office", kit::Blue, kit::Navy, "O"},
                    {"backup", kit::Green, kit::Black, "B"},
                    {"paint", kit::Purple, kit::Black, "P"},
                    {"mail", kit::Teal, kit::Black, "M"},
                    {"database", kit::Maroon, kit::Black, "D"}};
    for (const Product& product : products)
        if (!kit::WriteIcon(dir + "/" + product.file + ".ico",
                            {ProductIcon(16, product.face, product.dark, product.letter),
                             ProductIcon(32, product.face, product.dark, product.letter)}))
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: marlop-pictures OUTDIR [SHEET.png]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--product-icons") return WriteProductIcons(argv[2]) ? 0 : 1;
    std::string dir = argv[1];
    bool ok = kit::WriteIcon(dir + "/marlop.ico", {ProgramIcon(16), ProgramIcon(32)}) &&
              kit::WriteIcon(dir + "/caution.ico", {CautionMark()}) &&
              kit::WriteIcon(dir + "/key.ico", {KeyMark()}) &&
              kit::WriteIcon(dir + "/error.ico", {ErrorMark()}) && kit::WriteHandCursor(dir + "/hand.cur") &&
              kit::WriteBitmap(dir + "/title.bmp", Title()) && kit::WriteBitmap(dir + "/logo.bmp", Logo()) &&
              kit::WriteBitmap(dir + "/sortdown.bmp", SortArrow(false)) &&
              kit::WriteBitmap(dir + "/sortup.bmp", SortArrow(true));
    if (ok && argc == 3) {
        std::vector<QImage> small = {ProgramIcon(16), CautionMark(),    KeyMark(),
                                     ErrorMark(),     SortArrow(false), SortArrow(true)};
        QImage sheet = kit::Canvas(1100, 700, kit::Fuchsia);
        QPainter p(&sheet);
        int x = 10;
        for (const QImage& image : small) {
            p.drawImage(QRect(x, 10, 128, 128), image);
            x += 140;
        }
        p.drawImage(QRect(10, 150, 256, 256), ProgramIcon(32));
        p.drawImage(QRect(280, 150, 256, 256), kit::HandCursor());
        p.drawImage(QRect(550, 150, 414, 414), Logo());
        p.drawImage(QRect(10, 580, 864, 60), Title());
        ok = sheet.save(argv[2], "PNG");
    }
    if (!ok) {
        std::fprintf(stderr, "marlop-pictures: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
