// Drawing small pictures by code in the classic desktop look: flat fills from the 16-colour VGA palette, a
// 1-pixel dark outline, light from the top left (a grey shadow falls to the bottom right), transparency
// through the icon mask. Pictures are drawn once per size so each size stays crisp.
//
//   QImage Red = kit::Canvas(32);                      // transparent square
//   kit::Painter p(Red);                               // no antialiasing, unit coordinates 0..1
//   kit::MarkCircle(p, kit::Red, kit::Maroon);         // shadow, fill, outline
//   kit::WriteIcon("error.ico", {Red16, Red32, Red48});
//   kit::WriteHandCursor("hand.cur");                  // the links' pointing hand
//
// Pictures made for one size only (marks, cursors, bitmaps) are drawn on whole pixels instead:
//
//   kit::Painter p(Mark, kit::Grid::Pixel);            // pixel coordinates, no antialiasing of any kind
//   p.Shape(QPolygon({QPoint(11, 5), QPoint(15, 14), QPoint(7, 14)}), kit::Yellow);
#pragma once
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QPolygonF>
#include <QRectF>

#include <string>
#include <vector>

namespace kit {

// The 16 colours of the VGA palette, in its index order.
extern const QRgb kVga[16];
enum Colour {
    Black,
    Maroon,
    Green,
    Olive,
    Navy,
    Purple,
    Teal,
    Silver,
    Grey,
    Red,
    Lime,
    Yellow,
    Blue,
    Fuchsia,
    Aqua,
    White
};
QColor Vga(Colour c);

// A transparent square picture of `size` pixels.
QImage Canvas(int size);
// A picture of `width` x `height` pixels filled with `fill` (bitmaps, which have no transparency).
QImage Canvas(int width, int height, Colour fill);

// How a painter's coordinates run: 0..1 across the picture (one drawing for every size), or whole pixels
// (a picture of one size, with text drawn without antialiasing too).
enum class Grid { Unit, Pixel };

// A painter over a picture, without antialiasing, so every edge falls on whole pixels and outlines stay
// one pixel wide.
class Painter : public QPainter {
  public:
    explicit Painter(QImage& image, Grid grid = Grid::Unit);
    int Size() const { return mSize; }
    // One pixel in unit coordinates.
    double Pixel() const { return 1.0 / mSize; }
    // Fills `path` with `fill` and outlines it with a 1-pixel `outline`.
    void Shape(const QPainterPath& path, Colour fill, Colour outline);
    // The same for a polygon of pixel corners (Grid::Pixel), outlined in black unless told otherwise.
    void Shape(const QPolygon& polygon, Colour fill, Colour outline = Black);
    // The same shape in grey, moved one pixel (two from 32 pixels up) to the bottom right: the shadow.
    void Shadow(const QPainterPath& path);
    // A thick stroke (`width` in unit coordinates, at least one pixel) with square ends.
    void Stroke(const QPainterPath& path, double width, Colour colour);
    void Box(const QRectF& r, Colour fill, Colour outline);

  private:
    int mSize;
};

// Snaps every pixel to the nearest VGA colour (opaque) or to transparent.
void SnapToPalette(QImage& image);

// How an icon keeps its colours: snapped to the VGA palette (4 bits a pixel), or every colour as drawn (32
// bits a pixel, for a picture whose colours lie outside the palette, such as a maker's logo with smoothed
// letters). Transparency is the mask's either way: a pixel less than half opaque is transparent, any
// other is opaque.
enum class Depth { Vga, TrueColour };

// An .ico file with one image of that depth and its mask per picture; false when it cannot be written.
// Every image must be square, 1 to 256 pixels.
bool WriteIcon(const std::string& path, const std::vector<QImage>& images, Depth depth = Depth::Vga);
// The bytes of that file.
std::vector<unsigned char> IconBytes(const std::vector<QImage>& images, Depth depth = Depth::Vga);
// A .cur file: the same format with VGA images, one picture, and the hot spot the pointer points with.
bool WriteCursor(const std::string& path, const QImage& image, int hotX, int hotY);
// The pointing hand that links show, 32 pixels, and the .cur file of it with its hot spot at the fingertip
// (12, 5): the one hand cursor of every component.
QImage HandCursor();
bool WriteHandCursor(const std::string& path);
// A .bmp file, 32 bits a pixel (bitmaps keep every colour they are drawn with).
bool WriteBitmap(const std::string& path, const QImage& image);

}  // namespace kit
