/*
 * Draws small pictures in a 16-colour palette and saves them as icon, cursor and bitmap files.
 * Canvas makes the image and Painter draws on it, either in unit coordinates scaled to the image
 * width or in plain pixels. SnapToPalette maps every pixel to a palette entry or to transparent,
 * and IconImage relies on that for its 4-bit output. IconFileBytes wraps one encoded image per
 * size in a file header and directory, which WriteIcon, WriteCursor and IconBytes share.
 */
#include "PictureKit.h"

#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

namespace kit {

const QRgb kVga[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                       0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                       0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

QColor Vga(Colour c) {
    // Colour is used directly as the index, so it must be 0 to 15.
    return QColor::fromRgb(kVga[c]);
}

QImage Canvas(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // Starts fully transparent, so the mask of an icon covers whatever is not drawn.
    image.fill(Qt::transparent);
    return image;
}

QImage Canvas(int width, int height, Colour fill) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Vga(fill));
    return image;
}

// mSize is the image width. In the unit grid, scale makes 1.0 span the whole image.
Painter::Painter(QImage& image, Grid grid) : QPainter(&image), mSize(image.width()) {
    // Without antialiasing, edges keep hard pixels that snap cleanly to the palette.
    setRenderHint(QPainter::Antialiasing, false);
    if (grid == Grid::Unit)
        scale(mSize, mSize);
    else
        setRenderHint(QPainter::TextAntialiasing, false);
}

void Painter::Shape(const QPainterPath& path, Colour fill, Colour outline) {
    QPen pen(Vga(outline));
    // A cosmetic pen stays one device pixel wide, whatever scale the unit grid applies.
    pen.setCosmetic(true);
    pen.setWidth(1);
    setPen(pen);
    setBrush(Vga(fill));
    // The outline runs through the outermost pixels, so the shape covers exactly its box.
    const double inset = Pixel() / 2;
    // Moving the path by half a pixel up and to the left puts the outline's centre on the outer
    // pixel row and column, not half outside them.
    drawPath(QTransform::fromTranslate(-inset, -inset).map(path));
}

void Painter::Shape(const QPolygon& polygon, Colour fill, Colour outline) {
    // The polygon form uses a plain pen and no inset, for pixel-grid drawing.
    setPen(Vga(outline));
    setBrush(Vga(fill));
    drawPolygon(polygon);
}

void Painter::Shadow(const QPainterPath& path) {
    // At 32 pixels and up the shadow is two pixels down and right, below that one pixel. save and
    // restore keep the translation from reaching later drawing.
    const double offset = Pixel() * (mSize >= 32 ? 2 : 1);
    save();
    translate(offset, offset);
    Shape(path, Grey, Grey);
    restore();
}

void Painter::Stroke(const QPainterPath& path, double width, Colour colour) {
    QPen pen(Vga(colour));
    // The stroke is never narrower than one pixel. Flat caps and miter joins keep the line's ends
    // from reaching past its path.
    pen.setWidthF(std::max(width, Pixel()));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    setPen(pen);
    setBrush(Qt::NoBrush);
    drawPath(path);
}

void Painter::Box(const QRectF& r, Colour fill, Colour outline) {
    QPainterPath path;
    path.addRect(r);
    Shape(path, fill, outline);
}

void SnapToPalette(QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // A pixel under half alpha becomes 0, which is transparent. Anything else becomes
            // opaque.
            if (qAlpha(p) < 128) {
                image.setPixel(x, y, 0);
                continue;
            }
            // The nearest entry is found by squared RGB distance. Because the comparison is
            // strict, a tie keeps the lower index.
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < 16; ++i) {
                const int dr = qRed(p) - qRed(kVga[i]), dg = qGreen(p) - qGreen(kVga[i]),
                          db = qBlue(p) - qBlue(kVga[i]);
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) bestDistance = distance, best = i;
            }
            image.setPixel(x, y, kVga[best]);
        }
}

namespace {

// Little-endian, as the file format stores its numbers. Only the low 16 bits of v are written.
void Put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Alpha is forced on before comparing, so an image that SnapToPalette has already processed always
// finds its entry. Any other colour falls back to index 0.
int IndexOf(QRgb p) {
    for (int i = 0; i < 16; ++i)
        if (kVga[i] == (p | 0xFF000000u)) return i;
    return 0;
}

// One image as the icon format stores it: a 4-bit DIB (double height) with its palette, or a 32-bit one
// with its alpha channel, then the mask.
std::vector<unsigned char> IconImage(const QImage& source, int bits) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (bits == 4) SnapToPalette(image);
    const int size = image.width();
    // Rows are padded to whole 4-byte words. A 32-pixel 4-bit image has colour rows of (128 + 31)
    // / 32 × 4 = 16 bytes and mask rows of (32 + 31) / 32 × 4 = 4 bytes.
    const int colourRow = ((size * bits + 31) / 32) * 4, maskRow = ((size + 31) / 32) * 4;
    // Transparency is the mask's either way: a 32-bit pixel is opaque or transparent too.
    const auto transparent = [&image](int x, int y) { return qAlpha(image.pixel(x, y)) < 128; };
    std::vector<unsigned char> out;
    // The 40-byte bitmap info header. Its height is doubled to count the colour rows and the mask
    // rows, with 1 plane, no compression and the byte count of both parts.
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(size));
    Put32(out, static_cast<uint32_t>(size * 2));
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>((colourRow + maskRow) * size));
    Put32(out, 0);
    Put32(out, 0);
    // The colours-used field is 16 for the 4-bit palette and 0 for 32-bit images, which have no
    // palette.
    Put32(out, bits == 4 ? 16 : 0);
    Put32(out, 0);
    if (bits == 4)
        for (QRgb c : kVga) {
            out.push_back(static_cast<unsigned char>(qBlue(c)));
            out.push_back(static_cast<unsigned char>(qGreen(c)));
            out.push_back(static_cast<unsigned char>(qRed(c)));
            out.push_back(0);
        }
    for (int y = size - 1; y >= 0; --y) {  // bottom row first
        std::vector<unsigned char> row(static_cast<size_t>(colourRow), 0);
        for (int x = 0; x < size; ++x) {
            const QRgb p = image.pixel(x, y);
            // Transparent pixels stay zero in the colour data, and the mask below marks them.
            if (transparent(x, y)) continue;
            if (bits == 4) {
                const int index = IndexOf(p);
                // Even x goes in the high nibble and odd x in the low one, so x = 3 with index 9
                // sets the low nibble of row[1].
                row[static_cast<size_t>(x / 2)] |= static_cast<unsigned char>(x % 2 ? index : index << 4);
            } else {
                const std::array<unsigned char, 4> bgra = {static_cast<unsigned char>(qBlue(p)),
                                                           static_cast<unsigned char>(qGreen(p)),
                                                           static_cast<unsigned char>(qRed(p)), 0xFF};
                // Alpha is written as 0xFF, so transparency comes from the mask alone.
                std::copy(bgra.begin(), bgra.end(), row.begin() + 4 * x);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<unsigned char> row(static_cast<size_t>(maskRow), 0);
        for (int x = 0; x < size; ++x)
            if (transparent(x, y)) row[static_cast<size_t>(x / 8)] |= 0x80 >> (x % 8);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// What a file holds: icons (type 1) or a cursor (type 2, whose entries hold the hot spot where an icon's
// hold its planes and bit count), of 4-bit or 32-bit images.
struct FileKind {
    uint32_t type = 1;
    int bits = 4;
    int hotX = 0, hotY = 0;
};

std::vector<unsigned char> IconFileBytes(const std::vector<QImage>& images, const FileKind& kind) {
    std::vector<std::vector<unsigned char>> parts;
    for (const QImage& image : images) parts.push_back(IconImage(image, kind.bits));
    std::vector<unsigned char> out;
    Put16(out, 0);
    Put16(out, kind.type);
    Put16(out, static_cast<uint32_t>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image. With two images
    // the first image is at offset 38.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int size = images[i].width();
        // Width and height are single bytes, so 256 is written as 0.
        out.push_back(static_cast<unsigned char>(size >= 256 ? 0 : size));
        out.push_back(static_cast<unsigned char>(size >= 256 ? 0 : size));
        out.push_back(kind.bits == 4 ? 16 : 0);  // palette entries; none above 8 bits
        out.push_back(0);
        // An icon entry holds 1 plane and the bit count. A cursor entry holds its hot spot in the
        // same two fields.
        Put16(out, kind.type == 1 ? 1 : static_cast<uint32_t>(kind.hotX));
        Put16(out, kind.type == 1 ? static_cast<uint32_t>(kind.bits) : static_cast<uint32_t>(kind.hotY));
        Put32(out, static_cast<uint32_t>(parts[i].size()));
        Put32(out, offset);
        offset += static_cast<uint32_t>(parts[i].size());
    }
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

bool WriteIconFile(const std::string& path, const std::vector<QImage>& images, const FileKind& kind) {
    for (const QImage& image : images)
        if (image.width() != image.height() || image.width() < 1 || image.width() > 256) return false;
    const std::vector<unsigned char> bytes = IconFileBytes(images, kind);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The result is the stream state after opening and writing.
    return static_cast<bool>(file);
}

int Bits(Depth depth) {
    return depth == Depth::TrueColour ? 32 : 4;
}

}  // namespace

std::vector<unsigned char> IconBytes(const std::vector<QImage>& images, Depth depth) {
    // The hot spot stays 0, and for type 1 it is never written.
    return IconFileBytes(images, {.type = 1, .bits = Bits(depth)});
}

bool WriteIcon(const std::string& path, const std::vector<QImage>& images, Depth depth) {
    return WriteIconFile(path, images, {.type = 1, .bits = Bits(depth)});
}

bool WriteCursor(const std::string& path, const QImage& image, int hotX, int hotY) {
    return WriteIconFile(path, {image}, {.type = 2, .bits = 4, .hotX = hotX, .hotY = hotY});
}

QImage HandCursor() {
    // Drawn in pixel coordinates on a transparent 32 × 32 canvas.
    QImage image = Canvas(32);
    Painter p(image, Grid::Pixel);
    // Pointing finger with its tip at (12, 5).
    QPolygon hand({QPoint(11, 5), QPoint(12, 4), QPoint(14, 4), QPoint(15, 5), QPoint(15, 12), QPoint(17, 11),
                   QPoint(19, 12), QPoint(21, 12), QPoint(23, 13), QPoint(25, 14), QPoint(26, 16),
                   QPoint(26, 22), QPoint(24, 26), QPoint(14, 26), QPoint(8, 19), QPoint(7, 16),
                   QPoint(9, 15), QPoint(11, 17)});
    p.Shape(hand, White);
    p.setPen(Vga(Black));
    // These three lines are drawn in Black inside the hand.
    p.drawLine(19, 13, 19, 17);
    p.drawLine(22, 14, 22, 17);
    p.drawLine(15, 12, 15, 17);
    return image;
}

bool WriteHandCursor(const std::string& path) {
    // The hot spot (12, 5) is the fingertip of the polygon above.
    return WriteCursor(path, HandCursor(), 12, 5);
}

bool WriteBitmap(const std::string& path, const QImage& image) {
    // Converting to RGB32 drops the alpha channel before the BMP is written.
    return image.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(path), "BMP");
}

}  // namespace kit
