// Private to the GDI layer: the handle table, the objects behind handles and the pixel engine.
#pragma once
#include <windows.h>

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gdi/PixelArena.h"
#include "gdi/gdi.h"

class QPainter;
class QTextLayout;

namespace platform::gdi::detail {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kMaxSide = 16384;
constexpr uint64_t kMaxBytes = 256ull * 1024 * 1024;

inline uint32_t ToPixel(COLORREF c) {
    return kBlack | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF ToColorRef(uint32_t p) {
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}

// Nearest of black and white, how a solid colour lands on a 1-bpp surface.
inline uint32_t NearestMono(COLORREF c) {
    unsigned sum = (c & 0xFFu) + ((c >> 8) & 0xFFu) + ((c >> 16) & 0xFFu);
    return sum > 382 ? kWhite : kBlack;
}

// Pixel memory (PixelArena.h) whose new elements are left unset where std::allocator would zero them: a
// bitmap's maker fills its pixels itself, and zeroing them first costs as much again.
template <class T>
struct UnsetAllocator {
    using value_type = T;
    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocatePixels(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { FreePixels(p, n * sizeof(T)); }
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const UnsetAllocator<U>&) const noexcept {
        return true;
    }
};

struct BitmapData {
    int width = 0;  // device pixels: the pixels held
    int height = 0;
    int bpp = 32;             // 1 or 32
    uint32_t selectedIn = 0;  // the DC holding it, 0 when free
    // Device pixels a logical pixel, and the size callers see; at 1 the same as the pixels held.
    double ratio = 1.0;
    int logicalWidth = 0;
    int logicalHeight = 0;

    // The pixels, rows top first. A bitmap of one colour throughout (Fill) has them written only when one is
    // read or drawn on: a window's background that nothing draws over never costs its memory.
    uint32_t* data() {
        WriteOut();
        return px_.data();
    }
    const uint32_t* data() const {
        WriteOut();
        return px_.data();
    }
    size_t size() const { return px_.size(); }
    uint32_t& at(int x, int y) { return data()[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int x, int y) const { return data()[size_t(y) * size_t(width) + size_t(x)]; }
    int64_t Device(int64_t logical) const { return DeviceEdge(logical, ratio); }

    BitmapData() = default;
    // A copy of one colour stays so, without reading the pixels not written yet.
    BitmapData(const BitmapData& other);
    BitmapData& operator=(const BitmapData&) = delete;

    // Holds `count` pixels, unset; `populate` when the caller writes them all now.
    void Allocate(size_t count, bool populate);
    // Every pixel `value`.
    void Fill(uint32_t value);
    // The box [x0, x1) x [y0, y1) of device pixels (inside the bitmap) `value`. On a bitmap of one colour the
    // same colour changes nothing and a box over the whole bitmap only its colour.
    void FillBox(int x0, int y0, int x1, int y1, uint32_t value);
    // The colour of a bitmap of one colour throughout whose pixels are not written yet.
    std::optional<uint32_t> Solid() const { return solid_ ? std::optional(solidValue_) : std::nullopt; }
    // Writes the pixels out for a caller that keeps a pointer to them (BitmapPixels): from then on every
    // change lands in them at once.
    void Expose() {
        WriteOut();
        exposed_ = true;
    }

  private:
    void WriteOut() const {
        if (solid_) [[unlikely]]
            WriteOutNow();
    }
    void WriteOutNow() const;
    mutable std::vector<uint32_t, UnsetAllocator<uint32_t>> px_;
    mutable bool solid_ = false;
    bool exposed_ = false;
    uint32_t solidValue_ = 0;
};

// Checked allocation: 0 side, more than kMaxSide or kMaxBytes give null (device pixels). All black, or with
// `fill` false unset, for a caller that writes every pixel before the bitmap is used. Sizes are logical; at a
// `ratio` above 1 the bitmap holds that many device pixels a logical pixel.
std::shared_ptr<BitmapData> MakeBitmapData(int width, int height, int bpp, bool fill = true,
                                           double ratio = 1.0);

enum class Kind { Bitmap, Brush, Pen, Font, Palette, DC, Icon };

struct Brush {
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    std::shared_ptr<BitmapData> pattern;
};

struct Pen {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

// A 1-bpp image kept at one bit a pixel, rows padded to bytes: icon masks, which would otherwise take 32
// bits a pixel beside the colour image. A set bit is white.
struct MaskBits {
    int width = 0;
    int height = 0;
    size_t stride = 0;  // bytes a row
    std::vector<uint8_t> bits;
    bool get(int x, int y) const { return (bits[size_t(y) * stride + size_t(x) / 8] >> (7 - x % 8)) & 1; }
    void set(int x, int y, bool white) {
        uint8_t& b = bits[size_t(y) * stride + size_t(x) / 8];
        const uint8_t bit = uint8_t(0x80u >> (x % 8));
        b = white ? uint8_t(b | bit) : uint8_t(b & ~bit);
    }
};

// Checked like MakeBitmapData; all black.
std::shared_ptr<MaskBits> MakeMask(int width, int height);
// A bitmap's pixels at their nearest black or white, and back to a 1-bpp bitmap.
std::shared_ptr<MaskBits> MaskOf(const BitmapData& bitmap);
std::shared_ptr<BitmapData> BitmapOf(const MaskBits& mask);

struct Icon {
    std::shared_ptr<MaskBits> mask;     // 1 keeps the destination
    std::shared_ptr<BitmapData> color;  // null for a monochrome icon (mask then holds AND over XOR)
    BOOL fIcon = TRUE;
    DWORD xHotspot = 0;
    DWORD yHotspot = 0;
    int width() const { return mask ? mask->width : 0; }
    int height() const { return mask ? (color ? mask->height : mask->height / 2) : 0; }
};

struct DC {
    bool screen = false;
    HWND window = nullptr;
    uint32_t bitmap = 0, brush = 0, pen = 0, font = 0, palette = 0;
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    POINT pos{0, 0};
    int penPhase = 0;
};

struct Object {
    Kind kind;
    bool stock = false;
    std::shared_ptr<BitmapData> bitmap;
    Brush brush;
    Pen pen;
    LOGFONTA font{};
    Icon icon;
    DC dc;
};

// Every entry point holds this lock: the table and the objects are shared by all threads.
std::recursive_mutex& Mutex();
using Lock = std::lock_guard<std::recursive_mutex>;

uint32_t HandleNumber(const void* h);
void* Insert(std::shared_ptr<Object> obj);
Object* Find(const void* h, Kind kind);
Object* FindAny(const void* h);
void Erase(const void* h);
Object* Stock(int index);
void* StockHandle(int index);
DC* FindDC(HDC hdc);

// The surface a DC draws on: its selected bitmap, or null for a screen DC with nothing behind it.
BitmapData* Surface(DC& dc);
const Brush* SelectedBrush(DC& dc);
const Pen* SelectedPen(DC& dc);
const LOGFONTA& SelectedFont(DC& dc);

// Pixel engine. The ternary operation `rop` (low byte of the truth table) combines pattern, source and
// destination bitwise; values are all in the destination's format.
uint32_t Rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d);
inline bool UsesPattern(uint8_t rop) {
    return ((rop >> 4) & 0x0F) != (rop & 0x0F);
}
inline bool UsesSource(uint8_t rop) {
    return ((rop >> 2) & 0x33) != (rop & 0x33);
}

// A brush prepared for one destination: pixel value per position, or nothing (transparent hatch gaps).
// Hatches and patterns are laid out in logical pixels, so at a larger ratio they keep their look, larger.
class PatternSource {
  public:
    PatternSource(const Brush& brush, const DC& dst, const BitmapData& surface);
    bool empty() const { return empty_; }
    // Value at destination device pixel (x, y); false where the brush leaves the destination alone.
    bool at(int x, int y, uint32_t& value) const;

  private:
    bool empty_ = false;
    bool solid_ = true;
    double ratio_ = 1.0;
    uint32_t value_ = 0;
    int w_ = 1, h_ = 1;
    std::vector<uint32_t> tile_;
    std::vector<uint8_t> skip_;
};

// Source pixels converted to the destination's format.
struct SourceView {
    const BitmapData* bmp = nullptr;
    const DC* dc = nullptr;
};
uint32_t ConvertSource(uint32_t s, const BitmapData& src, const DC& srcDc, const BitmapData& dst,
                       const DC& dstDc);

// The general blit: destination (x, y, w, h), optional source (sx, sy, sw, sh) scaled to it by nearest
// pixel, optional pattern, all in logical pixels of their surfaces. Clipped to both surfaces.
bool Blit(DC& dst, int x, int y, int w, int h, const SourceView* src, int sx, int sy, int sw, int sh,
          uint32_t rop, const Brush* brush);

// A set of covered pixels in a bounding box, so each pixel of a shape is touched once. Shapes give logical
// pixels, each painted as its whole device span; state drawing gives device pixels.
struct Coverage {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> on;
    bool device = false;
    Coverage(int l, int t, int w, int h);
    void set(int x, int y);
    bool get(int x, int y) const;
};
void ApplyPen(DC& dc, const Coverage& cov);
void ApplyBrush(DC& dc, const Coverage& cov, const Brush& brush);

// Pixels x0 <= x < x1 of row y (logical); shapes made of runs paint whole spans at a time, each pixel once.
struct Run {
    int y, x0, x1;
};
void ApplyBrush(DC& dc, const std::vector<Run>& runs, const Brush& brush);
void ApplyPen(DC& dc, const std::vector<Run>& runs);

// True while a test has the shortcuts for common lines and fills turned off (GdiTestHooks.h), so it can
// compare them with the general drawing they stand for.
bool GeneralDrawingOnly();

// New handles for objects made inside the layer (picture reader, icon helpers).
HBITMAP NewBitmapHandle(std::shared_ptr<BitmapData> data);
HICON NewIconHandle(Icon icon);

// Fonts: the Qt font for a LOGFONTA (starts Qt when needed).
QFont MakeQFont(const LOGFONTA& lf);

// A Qt font with its metrics and the words measured and shaped in it, so a word is shaped once.
class FontFace {
  public:
    explicit FontFace(const LOGFONTA& lf);
    QFont font;
    QFontMetrics metrics;
    int ascent = 0, descent = 0;
    int Width(const QString& s);
    // Draws like QPainter::drawText with the painter's font set to this face's.
    void Draw(QPainter& p, int x, int baseline, const QString& s);
    // The pixels drawing `s` may touch, from its origin on the baseline, smoothed edges included.
    QRect Ink(const QString& s);

  private:
    struct Word {
        int width = -1;
        bool drawn = false, shaped = false;
        std::shared_ptr<QTextLayout> layout;  // decorated faces' words
        QList<QGlyphRun> runs;
        qreal lineAscent = 0;
        std::optional<QRect> ink;
    };
    static constexpr qsizetype kMaxWords = 2048;
    Word& Find(const QString& s);
    // Shapes `s` into `w` to be drawn from then on; gives its advance.
    int Shape(Word& w, const QString& s);
    QHash<QString, Word> words_;
    QHash<char16_t, QRect> letters_;  // each letter's box from its origin on the baseline
    // The word found last (valid until the next insertion, which sets it again).
    QString foundText_;
    Word* found_ = nullptr;
    // The word a decorated face measured last, shaped for its drawing.
    struct Fresh {
        QString text;
        std::shared_ptr<QTextLayout> layout;
        qreal lineAscent = 0;
    } fresh_;
    bool decorated_ = false;
};

// The face of a font, shared by every font with the same LOGFONTA fields (bounded in number).
std::shared_ptr<FontFace> FaceOf(const LOGFONTA& lf);

// Text drawing keeps its painter open on the bitmap it drew on; anything else that reaches a bitmap
// (through FindAny or Surface), deletes it or releases a DC on it ends that painter first.
void EndTextPainterOn(const BitmapData* bitmap);
// The surface for text, without ending its painter.
std::shared_ptr<BitmapData> TextSurface(DC& dc);

}  // namespace platform::gdi::detail
