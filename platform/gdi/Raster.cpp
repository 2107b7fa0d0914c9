// Pixel engine: ternary raster operations, brushes, blits, pixels and rectangle fills.
#include <algorithm>
#include <cstring>
#include <optional>

#include "gdi/GdiState.h"
#include "gdi/gdi.h"

namespace platform::gdi::detail {

// Builds the result as a sum of products. For each set bit k of the code, it ORs in the term that
// is all ones exactly where p, s and d match k's three bits, across all 32 bits at once. Example:
// 0xCC sets bits 2, 3, 6 and 7, each of which has the S bit set, so their terms together cover
// every place where s is 1, and the result is s.
uint32_t Rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
    // Truth table: bit (P<<2 | S<<1 | D) of the code gives the result for those input bits.
    uint32_t r = 0;
    for (int k = 0; k < 8; ++k) {
        if (!((rop >> k) & 1)) continue;
        r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
    }
    return r;
}

namespace {

// 8x8 hatches, bit set = line, relative to the brush origin.
bool HatchBit(int hatch, int x, int y) {
    // Coordinates are the tile's own, 0 to 7. An unknown hatch style gives no line pixels, so its
    // tile is all background colour or all skipped.
    switch (hatch) {
        case HS_HORIZONTAL:
            return y == 0;
        case HS_VERTICAL:
            return x == 0;
        case HS_FDIAGONAL:
            return x == y;
        case HS_BDIAGONAL:
            return x + y == 7;
        case HS_CROSS:
            return x == 0 || y == 0;
        case HS_DIAGCROSS:
            return x == y || x + y == 7;
        default:
            return false;
    }
}

// Gives a remainder in [0, m) even for a negative a, so tiles repeat to the left of and above the
// origin: Mod(-1, 8) is 7 where -1 % 8 is -1. m must be positive.
int Mod(int64_t a, int m) {
    int64_t r = a % m;
    return int(r < 0 ? r + m : r);
}

// Evaluates the common operations without the general loop.
inline uint32_t Apply(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
    // Each case returns the value Rop3 would give for that code, and any other code falls back to
    // the eight-term loop. Results may carry bits outside the colour, which Store then handles.
    switch (code) {
        case 0xCC:
            return s;
        case 0xF0:
            return p;
        case 0x88:
            return s & d;
        case 0xEE:
            return s | d;
        case 0x66:
            return s ^ d;
        case 0x22:
            return d & ~s;
        case 0x5A:
            return p ^ d;
        case 0x55:
            return ~d;
        case 0x33:
            return ~s;
        case 0x00:
            return 0;
        case 0xFF:
            return ~0u;
        default:
            return Rop3(code, p, s, d);
    }
}

// On a one-bit surface only bit 0 of the result counts, and it becomes kWhite or kBlack. On other
// surfaces kBlack's bits are forced on, so every stored pixel carries them, whatever an operation
// such as ~d or 0 left there.
inline uint32_t Store(uint32_t v, bool mono) {
    if (mono) return (v & 1) ? kWhite : kBlack;
    return v | kBlack;
}

}  // namespace

// Turns a brush into either one value, read through value_, or a w_ by h_ tile of values with a
// parallel skip_ mask. Colours go through NearestMono on a one-bit surface. An unknown style, or a
// pattern brush without a bitmap, sets empty_, which callers treat as nothing to draw.
PatternSource::PatternSource(const Brush& brush, const DC& dst, const BitmapData& surface) {
    bool mono = surface.bpp == 1;
    auto colour = [&](COLORREF c) { return mono ? NearestMono(c) : ToPixel(c); };
    ratio_ = surface.ratio;
    switch (brush.style) {
        case BS_SOLID:
            value_ = colour(brush.color);
            return;
        case BS_HATCHED: {
            solid_ = false;
            w_ = h_ = 8;
            // Both vectors are filled with zeros by resize, so only the gap entries that are
            // actually skipped need setting.
            tile_.resize(64);
            skip_.resize(64);
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    size_t i = size_t(y * 8 + x);
                    if (HatchBit(brush.hatch, x, y)) {
                        tile_[i] = colour(brush.color);
                    } else if (dst.bkMode == OPAQUE) {
                        tile_[i] = colour(dst.bkColor);
                    } else {
                        skip_[i] = 1;
                    }
                }
            }
            return;
        }
        case BS_PATTERN: {
            // A pattern brush with no bitmap breaks out to the empty case.
            if (!brush.pattern) break;
            const BitmapData& p = *brush.pattern;
            solid_ = false;
            // One entry a logical pixel: a pattern of a larger ratio gives each the top left of its span.
            w_ = p.logicalWidth;
            h_ = p.logicalHeight;
            // The product is taken in size_t, so a large pattern cannot overflow int.
            tile_.resize(size_t(w_) * size_t(h_));
            skip_.assign(tile_.size(), 0);
            uint32_t bk = ToPixel(dst.bkColor);
            const uint32_t* pixels = p.data();
            for (size_t i = 0; i < tile_.size(); ++i) {
                // At ratio 1 the logical and device grids are one, so the pixel is read by index.
                // Otherwise each logical pixel reads the device pixel that Device gives for its
                // column and row.
                uint32_t v = p.ratio == 1.0 ? pixels[i]
                                            : p.at(int(p.Device(int64_t(i % size_t(w_)))),
                                                   int(p.Device(int64_t(i / size_t(w_)))));
                if (p.bpp == 1) {
                    // Clear bits take the text colour, set bits the background colour.
                    tile_[i] = colour((v & 1) ? dst.bkColor : dst.textColor);
                } else if (mono) {
                    // A colour pattern drawn on a one-bit surface: pixels equal to the DC's
                    // background colour become white, and all others become black.
                    tile_[i] = (v | kBlack) == bk ? kWhite : kBlack;
                } else {
                    tile_[i] = v;
                }
            }
            return;
        }
        default:
            break;
    }
    empty_ = true;
}

// A false return means the brush is transparent at this point and the caller must leave the pixel
// alone. Coordinates are device pixels; LogicalPixel maps them back to the logical grid the tile
// was built in, and Mod wraps them onto the tile.
bool PatternSource::at(int x, int y, uint32_t& value) const {
    if (solid_) {
        value = value_;
        return true;
    }
    size_t i =
        size_t(Mod(LogicalPixel(y, ratio_), h_)) * size_t(w_) + size_t(Mod(LogicalPixel(x, ratio_), w_));
    if (skip_[i]) return false;
    value = tile_[i];
    return true;
}

// Equal depths pass through unchanged. Going to one bit, pixels matching the source DC's
// background colour become white and all others black. Going from one bit to colour, set bits take
// the destination's background colour and clear bits its text colour.
uint32_t ConvertSource(uint32_t s, const BitmapData& src, const DC& srcDc, const BitmapData& dst,
                       const DC& dstDc) {
    if (src.bpp == dst.bpp) return s;
    if (dst.bpp == 1) return (s | kBlack) == ToPixel(srcDc.bkColor) ? kWhite : kBlack;
    return ToPixel((s & 1) ? dstDc.bkColor : dstDc.textColor);
}

namespace {
// Between surfaces of different ratios a destination device pixel finds its source through the logical
// pixels, as the blit at 1 would, so each source pixel fills the whole device span of the pixel it lands on.
struct LogicalMap {
    const BitmapData* dst;
    const BitmapData* src;
    int64_t x, y, w, h, sx, sy, sw, sh;  // logical
    static int64_t Map(int64_t l, int64_t from, int64_t to) {
        return from == to ? l : int64_t(__int128(l) * to / from);
    }
    int64_t Column(int64_t d) const { return src->Device(sx + Map(LogicalPixel(d, dst->ratio) - x, w, sw)); }
    int64_t Row(int64_t d) const { return src->Device(sy + Map(LogicalPixel(d, dst->ratio) - y, h, sh)); }
};

// Blit in device pixels of both surfaces.
bool DeviceBlit(DC& dst, BitmapData* db, int64_t x, int64_t y, int64_t w, int64_t h, const SourceView* src,
                int64_t sx, int64_t sy, int64_t sw, int64_t sh, uint8_t code, bool needP, bool needS,
                const Brush* brush, const LogicalMap* map = nullptr);
}  // namespace

// Coordinates here are logical. It returns FALSE only for missing inputs (no surface on a
// non-screen DC, no source where the code needs one, or no brush where it needs one). An empty or
// fully clipped area returns TRUE with nothing drawn.
bool Blit(DC& dst, int x, int y, int w, int h, const SourceView* src, int sx, int sy, int sw, int sh,
          uint32_t rop, const Brush* brush) {
    BitmapData* db = Surface(dst);
    if (!db) return dst.screen ? TRUE : FALSE;  // the bare screen shows nothing of what is drawn on it
    // The operation index is the third byte of the code: 0x00CC0020 gives 0xCC.
    uint8_t code = uint8_t((rop >> 16) & 0xFF);
    bool needP = UsesPattern(code), needS = UsesSource(code);
    if (needS && (!src || !src->bmp || !src->dc)) return FALSE;
    if (w <= 0 || h <= 0 || (needS && (sw <= 0 || sh <= 0))) return TRUE;
    const BitmapData* sb = needS ? src->bmp : nullptr;
    if (db->ratio == 1.0 && (!sb || sb->ratio == 1.0))
        return DeviceBlit(dst, db, x, y, w, h, src, sx, sy, sw, sh, code, needP, needS, brush);
    // Each edge to its device edge. An unscaled copy between surfaces of one ratio moves as many device
    // pixels as it covers, so it stays a copy of the same pixels at any ratio.
    const int64_t dx0 = db->Device(x), dy0 = db->Device(y);
    // The width is the distance between the device positions of both edges, not Device(w), so
    // neighbouring blits meet exactly on shared device edges.
    const int64_t dw = db->Device(int64_t(x) + w) - dx0, dh = db->Device(int64_t(y) + h) - dy0;
    if (dw <= 0 || dh <= 0) return TRUE;
    if (!sb || sb->ratio == db->ratio) {
        const int64_t sx0 = sb ? sb->Device(sx) : 0, sy0 = sb ? sb->Device(sy) : 0;
        // When the logical sizes match, the source takes the destination's device size as it is,
        // so no scaling creeps in from rounding the two origins differently.
        const int64_t sdw = !sb || sw == w ? dw : sb->Device(int64_t(sx) + sw) - sx0;
        const int64_t sdh = !sb || sh == h ? dh : sb->Device(int64_t(sy) + sh) - sy0;
        if (sdw <= 0 || sdh <= 0) return TRUE;
        return DeviceBlit(dst, db, dx0, dy0, dw, dh, src, sx0, sy0, sdw, sdh, code, needP, needS, brush);
    }
    // For different ratios the device source rectangle is passed as zeros, and every column and
    // row is found through the map instead.
    const LogicalMap map{db, sb, x, y, w, h, sx, sy, sw, sh};
    return DeviceBlit(dst, db, dx0, dy0, dw, dh, src, 0, 0, 0, 0, code, needP, needS, brush, &map);
}

namespace {
bool DeviceBlit(DC& dst, BitmapData* db, int64_t x, int64_t y, int64_t w, int64_t h, const SourceView* src,
                int64_t sx, int64_t sy, int64_t sw, int64_t sh, uint8_t code, bool needP, bool needS,
                const Brush* brush, const LogicalMap* map) {
    // The pattern is built once per blit. An empty brush makes the blit do nothing and return
    // TRUE, while a missing brush fails.
    std::optional<PatternSource> pat;
    if (needP) {
        if (!brush) return FALSE;
        pat.emplace(*brush, dst, *db);
        if (pat->empty()) return TRUE;
    }
    bool mono = db->bpp == 1;
    // x + w is summed in 64 bits, so it cannot overflow before it is clamped to the surface.
    int x0 = int(std::clamp<int64_t>(x, 0, db->width)), x1 = int(std::clamp<int64_t>(x + w, 0, db->width));
    int y0 = int(std::clamp<int64_t>(y, 0, db->height)), y1 = int(std::clamp<int64_t>(y + h, 0, db->height));
    if (x0 >= x1 || y0 >= y1) return TRUE;

    // Source column and row for each destination column and row (nearest pixel), -1 outside the source.
    std::vector<int> xs, ys;
    std::vector<uint32_t> copy;
    const BitmapData* sb = nullptr;
    if (needS) {
        sb = src->bmp;
        if (sb == db) {  // overlapping copy within one bitmap reads the original pixels
            // Without this snapshot, an overlapping copy would read pixels it had already
            // overwritten in the same pass.
            copy.assign(sb->data(), sb->data() + sb->size());
        }
        // An unscaled copy of one format moves whole rows and needs no table of columns; an unscaled side
        // needs no division per column or row.
        if (map || !(code == 0xCC && sb->bpp == db->bpp && sw == w)) xs.resize(size_t(x1 - x0));
        ys.resize(size_t(y1 - y0));
        // Device sides reach past 32 bits, so their products are worked out in 128.
        for (int dx = x0; dx < x1 && !xs.empty(); ++dx) {
            // Scaled example: with w 100 and sw 50, column x + 10 reads source column sx +
            // 10*50/100 = sx + 5, since the division truncates.
            int64_t v = map       ? map->Column(dx)
                        : sw == w ? sx + int64_t(dx) - x
                                  : sx + int64_t(__int128(int64_t(dx) - x) * sw / w);
            // A column outside the source is marked -1 rather than clamped, so its destination
            // pixels are left untouched.
            xs[size_t(dx - x0)] = (v >= 0 && v < sb->width) ? int(v) : -1;
        }
        for (int dy = y0; dy < y1; ++dy) {
            int64_t v = map       ? map->Row(dy)
                        : sh == h ? sy + int64_t(dy) - y
                                  : sy + int64_t(__int128(int64_t(dy) - y) * sh / h);
            ys[size_t(dy - y0)] = (v >= 0 && v < sb->height) ? int(v) : -1;
        }
    }
    // Reads go to the snapshot when one was taken.
    const uint32_t* spx = copy.empty() ? (sb ? sb->data() : nullptr) : copy.data();
    bool sameFormat = sb && sb->bpp == db->bpp;
    bool plainCopy = code == 0xCC && sameFormat;
    // A solid brush with no source gives the same p everywhere, so it is fetched once.
    bool solidPattern = pat && !needS && brush->style == BS_SOLID;
    uint32_t p = 0;
    if (solidPattern) pat->at(0, 0, p);

    for (int dy = y0; dy < y1; ++dy) {
        uint32_t* row = &db->at(0, dy);
        const uint32_t* srow = nullptr;
        if (needS) {
            int ry = ys[size_t(dy - y0)];
            // A row whose source row lies outside the source is skipped whole.
            if (ry < 0) continue;
            srow = spx + size_t(ry) * size_t(sb->width);
        }
        // A plain pattern copy with a solid brush becomes a fill of the clipped row.
        if (solidPattern && code == 0xF0) {
            FillPixels(row + x0, size_t(x1 - x0), p);
            continue;
        }
        if (plainCopy && sw == w && !map) {
            // Unscaled: the source columns are consecutive, so the row is one copy of the part inside.
            const int64_t shift = sx - x;
            // The clip keeps only destination columns whose source column dx + shift lies inside
            // [0, sb->width). With x0 0 and shift -3, the copy starts at column 3, which reads
            // source column 0.
            const int from = int(std::max<int64_t>(x0, -shift));
            const int to = int(std::min<int64_t>(x1, int64_t(sb->width) - shift));
            if (from < to)
                std::memmove(row + from, srow + (from + shift), size_t(to - from) * sizeof(uint32_t));
            continue;
        }
        for (int dx = x0; dx < x1; ++dx) {
            uint32_t s = 0;
            if (needS) {
                int rx = xs[size_t(dx - x0)];
                if (rx < 0) continue;
                s = srow[rx];
                // A same-format copy stores the source pixel as it is, skipping both the operation
                // and Store.
                if (plainCopy) {
                    row[dx] = s;
                    continue;
                }
                if (!sameFormat) s = ConvertSource(s, *sb, *src->dc, *db, dst);
            }
            // A transparent pattern pixel leaves the destination as it is.
            if (pat && !solidPattern && !pat->at(dx, dy, p)) continue;
            // The current destination pixel is d, so the result combines with what is already
            // drawn there.
            row[dx] = Store(Apply(code, p, s, row[dx]), mono);
        }
    }
    return TRUE;
}
}  // namespace

// Negative sizes become zero, giving an empty mask for which get answers false everywhere.
Coverage::Coverage(int l, int t, int w, int h)
    : left(l), top(t), width(std::max(w, 0)), height(std::max(h, 0)) {
    on.assign(size_t(width) * size_t(height), 0);
}

// The offset is worked out in 64 bits, so extreme coordinates cannot overflow. Points outside the
// box are ignored.
void Coverage::set(int x, int y) {
    int64_t cx = int64_t(x) - left, cy = int64_t(y) - top;
    if (cx < 0 || cy < 0 || cx >= width || cy >= height) return;
    on[size_t(cy) * size_t(width) + size_t(cx)] = 1;
}

bool Coverage::get(int x, int y) const {
    int64_t cx = int64_t(x) - left, cy = int64_t(y) - top;
    if (cx < 0 || cy < 0 || cx >= width || cy >= height) return false;
    return on[size_t(cy) * size_t(width) + size_t(cx)] != 0;
}

namespace {
// A coverage of logical pixels as the device pixels of their spans.
Coverage DeviceCoverage(const Coverage& cov, const BitmapData& surface) {
    // Each set logical pixel fills every device pixel from its own device edge up to its
    // neighbour's, so spans tile with no gaps. The result is marked as device so that ApplyBrush
    // does not scale it a second time.
    const int64_t l = surface.Device(cov.left), t = surface.Device(cov.top);
    Coverage dev(int(l), int(t), int(surface.Device(int64_t(cov.left) + cov.width) - l),
                 int(surface.Device(int64_t(cov.top) + cov.height) - t));
    dev.device = true;
    for (int y = 0; y < cov.height; ++y) {
        const int64_t y0 = surface.Device(int64_t(cov.top) + y),
                      y1 = surface.Device(int64_t(cov.top) + y + 1);
        for (int x = 0; x < cov.width; ++x) {
            if (!cov.on[size_t(y) * size_t(cov.width) + size_t(x)]) continue;
            const int64_t x0 = surface.Device(int64_t(cov.left) + x),
                          x1 = surface.Device(int64_t(cov.left) + x + 1);
            for (int64_t dy = y0; dy < y1; ++dy)
                for (int64_t dx = x0; dx < x1; ++dx) dev.set(int(dx), int(dy));
        }
    }
    return dev;
}
}  // namespace

void ApplyBrush(DC& dc, const Coverage& logical, const Brush& brush) {
    BitmapData* db = Surface(dc);
    if (!db) return;
    std::optional<Coverage> scaled;
    // A coverage already in device pixels, or a surface at ratio 1, is used as it is given.
    if (!logical.device && db->ratio != 1.0) scaled.emplace(DeviceCoverage(logical, *db));
    const Coverage& cov = scaled ? *scaled : logical;
    PatternSource pat(brush, dc, *db);
    if (pat.empty()) return;
    // The loops cover the coverage box clipped to the surface. Brush values are stored directly,
    // without a raster operation.
    int y0 = std::max(cov.top, 0), y1 = int(std::min<int64_t>(int64_t(cov.top) + cov.height, db->height));
    int x0 = std::max(cov.left, 0), x1 = int(std::min<int64_t>(int64_t(cov.left) + cov.width, db->width));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            uint32_t p;
            if (!cov.get(x, y) || !pat.at(x, y, p)) continue;
            db->at(x, y) = p;
        }
    }
}

// Draws the covered pixels in the pen's colour through a brush that has only its colour set. A
// null pen draws nothing.
void ApplyPen(DC& dc, const Coverage& cov) {
    const Pen* pen = SelectedPen(dc);
    if (pen->style == PS_NULL) return;
    Brush solid;
    solid.color = pen->color;
    ApplyBrush(dc, cov, solid);
}

// Runs are half-open [x0, x1) on row y. At a ratio other than 1, each logical run becomes one run
// for each device row of its span, with its ends mapped by Device and clamped into int.
void ApplyBrush(DC& dc, const std::vector<Run>& logical, const Brush& brush) {
    BitmapData* db = Surface(dc);
    if (!db || logical.empty()) return;
    // Each logical run as the device rows and columns of its span.
    std::vector<Run> scaled;
    if (db->ratio != 1.0) {
        const auto clamp = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        for (const Run& run : logical) {
            const int64_t y1 = db->Device(int64_t(run.y) + 1);
            for (int64_t y = db->Device(run.y); y < y1; ++y)
                scaled.push_back(Run{clamp(y), clamp(db->Device(run.x0)), clamp(db->Device(run.x1))});
        }
    }
    const std::vector<Run>& runs = db->ratio != 1.0 ? scaled : logical;
    PatternSource pat(brush, dc, *db);
    if (pat.empty()) return;
    bool solid = brush.style == BS_SOLID;
    uint32_t p = 0;
    if (solid) pat.at(0, 0, p);
    for (const Run& run : runs) {
        // Rows off the surface are skipped, and columns are clipped to the surface width.
        if (run.y < 0 || run.y >= db->height) continue;
        int x0 = std::max(run.x0, 0), x1 = std::min(run.x1, db->width);
        if (x0 >= x1) continue;
        uint32_t* row = &db->at(0, run.y);
        if (solid) {
            // A column's runs are single pixels, which a store does without the call.
            if (x1 - x0 == 1) {
                row[x0] = p;
            } else {
                FillPixels(row + x0, size_t(x1 - x0), p);
            }
            continue;
        }
        for (int x = x0; x < x1; ++x) {
            // Non-solid brushes go pixel by pixel so that transparent hatch gaps keep the
            // destination.
            if (pat.at(x, run.y, p)) row[x] = p;
        }
    }
}

void ApplyPen(DC& dc, const std::vector<Run>& runs) {
    const Pen* pen = SelectedPen(dc);
    if (pen->style == PS_NULL) return;
    Brush solid;
    solid.color = pen->color;
    ApplyBrush(dc, runs, solid);
}

}  // namespace platform::gdi::detail

using namespace platform::gdi::detail;

namespace {

// A brush argument: a handle of ours, never the system-colour numbers (those belong to the shell layer).
const Brush* BrushArg(HBRUSH hbr) {
    // A handle of another kind, or an unknown one, gives null, and the caller then fails.
    Object* o = Find(hbr, Kind::Brush);
    return o ? &o->brush : nullptr;
}

}  // namespace

// The point is checked in logical pixels, then every device pixel of its span is filled, so at a
// ratio above 1 one call sets a block. It returns the colour as stored, which on a one-bit surface
// is the nearest of black and white.
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    BitmapData* b = dc ? Surface(*dc) : nullptr;
    if (!b || x < 0 || y < 0 || x >= b->logicalWidth || y >= b->logicalHeight) return CLR_INVALID;
    const uint32_t value = b->bpp == 1 ? NearestMono(color) : ToPixel(color);
    const int x0 = int(b->Device(x)), y0 = int(b->Device(y));
    const int x1 = int(b->Device(int64_t(x) + 1)), y1 = int(b->Device(int64_t(y) + 1));
    for (int row = y0; row < y1; ++row) platform::gdi::FillPixels(&b->at(x0, row), size_t(x1 - x0), value);
    return ToColorRef(value);
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    if (!dc) return FALSE;
    // Operations that read a source fail here, since PatBlt has none.
    if (UsesSource(uint8_t(rop >> 16))) return FALSE;
    // A negative extent counts from the other edge, as the platform normalises it.
    int64_t lx = x, ly = y, lw = w, lh = h;
    // A negative extent is flipped: x 10 with w -4 becomes x 6 with w 4.
    if (lw < 0) lx += lw, lw = -lw;
    if (lh < 0) ly += lh, lh = -lh;
    // Values that no longer fit int after flipping fail: w INT32_MIN negates to more than
    // INT32_MAX.
    if (lx < INT32_MIN || ly < INT32_MIN || lw > INT32_MAX || lh > INT32_MAX) return FALSE;
    return Blit(*dc, int(lx), int(ly), int(lw), int(lh), nullptr, 0, 0, 0, 0, rop, SelectedBrush(*dc));
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                       int ySrc, int wSrc, int hSrc, DWORD rop) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdcDest);
    if (!dc) return FALSE;
    // A null source DC is accepted; Blit fails later only if the code needs a source.
    DC* sdc = hdcSrc ? FindDC(hdcSrc) : nullptr;
    if (hdcSrc && !sdc) return FALSE;
    if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) return FALSE;  // mirroring is not offered
    SourceView view;
    if (sdc) {
        view.dc = sdc;
        view.bmp = Surface(*sdc);
    }
    return Blit(*dc, xDest, yDest, wDest, hDest, sdc ? &view : nullptr, xSrc, ySrc, wSrc, hSrc, rop,
                SelectedBrush(*dc));
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    // Source and destination sizes are equal, so Blit keeps to its unscaled paths.
    if (cx < 0 || cy < 0) return FALSE;
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    Lock lock(Mutex());
    DC* dc = FindDC(hDC);
    const Brush* brush = BrushArg(hbr);
    if (!dc || !lprc || !brush) return 0;
    // Right and bottom are exclusive. The sizes are worked out in 64 bits so extreme rectangles
    // cannot overflow, then capped at INT32_MAX to fit Blit.
    int64_t w = int64_t(lprc->right) - lprc->left, h = int64_t(lprc->bottom) - lprc->top;
    if (w <= 0 || h <= 0) return 1;
    w = std::min<int64_t>(w, INT32_MAX);
    h = std::min<int64_t>(h, INT32_MAX);
    BitmapData* b = Surface(*dc);
    if (b && brush->style == BS_SOLID && !GeneralDrawingOnly()) {
        // A solid brush is one value: its rows are plain fills of the part of the box on the surface.
        const uint32_t value = b->bpp == 1 ? NearestMono(brush->color) : ToPixel(brush->color);
        const int x0 = int(std::clamp<int64_t>(b->Device(lprc->left), 0, b->width));
        // lprc->left + w is an int64_t sum, so it cannot wrap before Device maps it.
        const int x1 = int(std::clamp<int64_t>(b->Device(lprc->left + w), 0, b->width));
        const int y0 = int(std::clamp<int64_t>(b->Device(lprc->top), 0, b->height));
        const int y1 = int(std::clamp<int64_t>(b->Device(lprc->top + h), 0, b->height));
        b->FillBox(x0, y0, x1, y1, value);
        return 1;
    }
    // Other brushes, or any brush when GeneralDrawingOnly holds, go through a pattern-copy blit.
    // The result is 1 even when that blit draws nothing.
    Blit(*dc, lprc->left, lprc->top, int(w), int(h), nullptr, 0, 0, 0, 0, PATCOPY, brush);
    return 1;
}
