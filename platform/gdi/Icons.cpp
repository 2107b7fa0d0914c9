// Icons (colour image and AND mask) and state drawing of icons and bitmaps.
#include <algorithm>
#include <vector>

#include "gdi/GdiState.h"

using namespace platform::gdi::detail;
using platform::gdi::LogicalPixel;

namespace {

// The platform's classic 3D colours, used by the disabled look and the union dither without a brush.
constexpr COLORREF kHighlight3D = 0xFFFFFF;
constexpr COLORREF kShadow3D = 0x808080;
constexpr COLORREF kSelection = 0x800000;  // navy, the classic selection colour
constexpr int kSystemIconSize = 32;

std::shared_ptr<BitmapData> CopyAs(const BitmapData& src, int bpp) {
    auto copy = std::make_shared<BitmapData>(src);
    copy->selectedIn = 0;
    copy->bpp = bpp;
    if (bpp == 1 && src.bpp != 1)
        for (uint32_t *v = copy->data(), *end = v + copy->size(); v != end; ++v)
            *v = NearestMono(ToColorRef(*v));
    return copy;
}

// Mask bit (1 = transparent) and colour word of icon pixel (x, y).
void IconPixel(const Icon& ic, int x, int y, bool& transparent, uint32_t& colour) {
    transparent = ic.mask->get(x, y);
    colour = ic.color ? ic.color->at(x, y) : (ic.mask->get(x, y + ic.height()) ? kWhite : kBlack);
}

// Draws the icon stretched to w x h at (x, y), touching only the part inside `clip` (relative to x, y); all
// logical, the icon's pixels spread over the device pixels of that area.
void PaintIcon(DC& dc, const Icon& ic, int lx, int ly, int lw, int lh, int lclipW, int lclipH, UINT flags) {
    BitmapData* b = Surface(dc);
    int iw = ic.width(), ih = ic.height();
    if (!b || iw <= 0 || ih <= 0 || lw <= 0 || lh <= 0) return;
    const int64_t x = b->Device(lx), y = b->Device(ly);
    const int64_t w = b->Device(int64_t(lx) + lw) - x, h = b->Device(int64_t(ly) + lh) - y;
    const int64_t clipW = b->Device(int64_t(lx) + lclipW) - x, clipH = b->Device(int64_t(ly) + lclipH) - y;
    if (w <= 0 || h <= 0) return;
    bool mono = b->bpp == 1;
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>({x + w, x + clipW, b->width});
    int64_t y1 = std::min<int64_t>({y + h, y + clipH, b->height});
    if (x0 >= x1 || y0 >= y1) return;
    // A colour icon at its own size (the usual case) walks its rows directly, without a branch per pixel;
    // any other takes each destination column's source column from a table made once, not per pixel.
    // Device pixels find their icon pixel through the logical pixel holding them, so each icon pixel fills
    // whole device spans.
    const bool plain = ic.color && !mono && (flags & DI_NORMAL) == DI_NORMAL && w == iw && b->ratio == 1.0;
    std::vector<int> columns(plain ? 0 : size_t(x1 - x0));
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = int((LogicalPixel(x0 + int64_t(i), b->ratio) - lx) * iw / lw);
    const MaskBits& mask = *ic.mask;
    for (int64_t dy = y0; dy < y1; ++dy) {
        int sy = int((LogicalPixel(dy, b->ratio) - ly) * ih / lh);
        const uint8_t* andRow = &mask.bits[size_t(sy) * mask.stride];
        // A monochrome icon keeps its image as the lower half of the mask.
        const uint32_t* colourRow = ic.color ? &ic.color->at(0, sy) : nullptr;
        const uint8_t* xorRow = ic.color ? nullptr : &mask.bits[size_t(sy + ih) * mask.stride];
        uint32_t* row = &b->at(0, int(dy));
        if (plain) {
            uint32_t* out = row + x0;
            for (uint32_t sx = uint32_t(x0 - x), end = uint32_t(x1 - x); sx < end; ++sx, ++out) {
                const uint32_t keep = 0u - ((andRow[sx >> 3] >> (7 - (sx & 7))) & 1u);
                *out = ((*out & keep) ^ (colourRow[sx] & 0xFFFFFFu)) | kBlack;
            }
            continue;
        }
        for (int64_t dx = x0; dx < x1; ++dx) {
            const int sx = columns[size_t(dx - x0)];
            const int shift = 7 - sx % 8;
            const bool transparent = (andRow[sx / 8] >> shift) & 1;
            uint32_t colour = colourRow ? colourRow[sx] : (((xorRow[sx / 8] >> shift) & 1) ? kWhite : kBlack);
            if (mono) colour = NearestMono(ToColorRef(colour));
            uint32_t& d = row[dx];
            uint32_t v = d;
            // The platform's formula: AND the mask, then XOR the image (so masked colour inverts).
            if (flags & DI_MASK) v &= transparent ? 0xFFFFFFFFu : kBlack;
            if (flags & DI_IMAGE) v = (flags & DI_MASK) ? (v ^ (colour & 0xFFFFFFu)) : colour;
            d = mono ? ((v & 1) ? kWhite : kBlack) : (v | kBlack);
        }
    }
}

// The device pixels of the area w x h at (x, y) (logical) where the image differs from white when drawn on
// white: what the mono, union and disabled states paint. A bitmap of the surface's ratio gives its own device
// pixels, so its shape is as sharp as the surface; an icon's pixels are spread over their device spans.
Coverage Ink(const BitmapData& surface, const Icon* ic, const BitmapData* bmp, int x, int y, int w, int h) {
    const int64_t dx = surface.Device(x), dy = surface.Device(y);
    const int dw = int(surface.Device(int64_t(x) + w) - dx), dh = int(surface.Device(int64_t(y) + h) - dy);
    Coverage cov(int(dx), int(dy), dw, dh);
    cov.device = true;
    const bool same = bmp && bmp->ratio == surface.ratio;
    // The image pixel under a device pixel: the bitmap's own device pixel at one ratio, else the one of the
    // logical pixel holding it.
    const auto Source = [&](int64_t d, int64_t origin) {
        if (same) return d - surface.Device(origin);
        const int64_t l = LogicalPixel(d, surface.ratio) - origin;
        return ic ? l : bmp->Device(l);
    };
    for (int j = 0; j < dh; ++j) {
        const int64_t sj = Source(dy + j, y);
        for (int i = 0; i < dw; ++i) {
            const int64_t si = Source(dx + i, x);
            bool ink = false;
            if (ic && si < ic->width() && sj < ic->height()) {
                bool transparent;
                uint32_t c;
                IconPixel(*ic, int(si), int(sj), transparent, c);
                ink = transparent ? (c & 0xFFFFFFu) != 0 : (c | kBlack) != kWhite;
            } else if (bmp && si < bmp->width && sj < bmp->height) {
                ink = (bmp->at(int(si), int(sj)) | kBlack) != kWhite;
            }
            if (ink) cov.on[size_t(j) * size_t(dw) + size_t(i)] = 1;
        }
    }
    return cov;
}

Coverage Shifted(const Coverage& c, int dx, int dy) {
    Coverage s = c;
    s.left += dx;
    s.top += dy;
    return s;
}

}  // namespace

HICON WINAPI CreateIconIndirect(PICONINFO piconinfo) {
    if (!piconinfo) return nullptr;
    Lock lock(Mutex());
    Object* mask = Find(piconinfo->hbmMask, Kind::Bitmap);
    Object* colour = piconinfo->hbmColor ? Find(piconinfo->hbmColor, Kind::Bitmap) : nullptr;
    if (!mask || (piconinfo->hbmColor && !colour)) return nullptr;
    Icon ic;
    ic.mask = MaskOf(*mask->bitmap);
    if (!ic.mask) return nullptr;
    if (colour) {
        if (colour->bitmap->width != ic.mask->width || colour->bitmap->height != ic.mask->height)
            return nullptr;
        ic.color = CopyAs(*colour->bitmap, 32);
    } else if (ic.mask->height < 2) {
        return nullptr;
    }
    ic.fIcon = piconinfo->fIcon;
    ic.xHotspot = piconinfo->xHotspot;
    ic.yHotspot = piconinfo->yHotspot;
    return NewIconHandle(std::move(ic));
}

BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
    Lock lock(Mutex());
    Object* o = Find(hIcon, Kind::Icon);
    if (!o || !piconinfo) return FALSE;
    const Icon& ic = o->icon;
    // The caller owns new copies, as on the platform.
    piconinfo->fIcon = ic.fIcon;
    piconinfo->xHotspot = ic.fIcon ? DWORD(ic.width() / 2) : ic.xHotspot;
    piconinfo->yHotspot = ic.fIcon ? DWORD(ic.height() / 2) : ic.yHotspot;
    piconinfo->hbmMask = NewBitmapHandle(BitmapOf(*ic.mask));
    piconinfo->hbmColor = ic.color ? NewBitmapHandle(CopyAs(*ic.color, 32)) : nullptr;
    return TRUE;
}

BOOL WINAPI DestroyIcon(HICON hIcon) {
    Lock lock(Mutex());
    if (!Find(hIcon, Kind::Icon)) return FALSE;
    Erase(hIcon);
    return TRUE;
}

BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT,
                       HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    Object* o = Find(hIcon, Kind::Icon);
    if (!dc || !o || cxWidth < 0 || cyWidth < 0 || !(diFlags & DI_NORMAL)) return FALSE;
    const Icon& ic = o->icon;
    int w = cxWidth ? cxWidth : ((diFlags & DI_DEFAULTSIZE) ? kSystemIconSize : ic.width());
    int h = cyWidth ? cyWidth : ((diFlags & DI_DEFAULTSIZE) ? kSystemIconSize : ic.height());
    if (hbrFlickerFreeDraw) {
        // The background brush fills the area first, as the platform's flicker-free form does.
        Object* br = Find(hbrFlickerFreeDraw, Kind::Brush);
        if (!br) return FALSE;
        Blit(*dc, xLeft, yTop, w, h, nullptr, 0, 0, 0, 0, PATCOPY, &br->brush);
    }
    PaintIcon(*dc, ic, xLeft, yTop, w, h, w, h, diFlags);
    return TRUE;
}

BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    // The platform draws at the system's standard icon size, stretching smaller icons.
    return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

BOOL WINAPI DrawStateA(HDC hdc, HBRUSH hbrFore, DRAWSTATEPROC, LPARAM lData, WPARAM, int x, int y, int cx,
                       int cy, UINT uFlags) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    if (!dc || cx < 0 || cy < 0) return FALSE;
    UINT type = uFlags & 0x000F;
    const Brush* brush = nullptr;
    if (hbrFore) {
        Object* br = Find(hbrFore, Kind::Brush);
        if (!br) return FALSE;
        brush = &br->brush;
    }
    const Icon* ic = nullptr;
    const BitmapData* bmp = nullptr;
    void* handle = reinterpret_cast<void*>(lData);
    if (type == DST_ICON) {
        Object* o = Find(handle, Kind::Icon);
        if (!o) return FALSE;
        ic = &o->icon;
    } else if (type == DST_BITMAP) {
        Object* o = Find(handle, Kind::Bitmap);
        if (!o) return FALSE;
        bmp = o->bitmap.get();
    } else {
        return FALSE;  // text and callback images are not offered
    }
    int iw = ic ? ic->width() : bmp->logicalWidth, ih = ic ? ic->height() : bmp->logicalHeight;
    // A size of 0 means the image's own; a given size clips the image, it never stretches it.
    int w = cx ? std::min(cx, iw) : iw, h = cy ? std::min(cy, ih) : ih;

    auto drawNormal = [&] {
        if (ic) {
            PaintIcon(*dc, *ic, x, y, iw, ih, w, h, DI_NORMAL);
        } else {
            DC source;
            SourceView view{bmp, &source};
            Blit(*dc, x, y, w, h, &view, 0, 0, w, h, SRCCOPY, nullptr);
        }
    };
    Brush solid;
    auto paint = [&](const Coverage& cov, COLORREF fallback) {
        if (brush) {
            ApplyBrush(*dc, cov, *brush);
        } else {
            solid.color = fallback;
            ApplyBrush(*dc, cov, solid);
        }
    };
    BitmapData* surface = Surface(*dc);
    if (!surface) return TRUE;
    Coverage ink = Ink(*surface, ic, bmp, x, y, w, h);
    if (uFlags & DSS_DISABLED) {
        // Embossed: the shape in the 3D highlight one (logical) pixel down and right, the 3D shadow over it.
        solid.color = kHighlight3D;
        ApplyBrush(*dc,
                   Shifted(ink, int(surface->Device(int64_t(x) + 1) - ink.left),
                           int(surface->Device(int64_t(y) + 1) - ink.top)),
                   solid);
        solid.color = kShadow3D;
        ApplyBrush(*dc, ink, solid);
    } else if (uFlags & DSS_MONO) {
        paint(ink, dc->textColor);
    } else if (uFlags & DSS_UNION) {
        // The image, then every other pixel of its shape (checkerboard on the destination's device pixels)
        // in the brush.
        drawNormal();
        for (int j = 0; j < ink.height; ++j)
            for (int i = 0; i < ink.width; ++i)
                if (((int64_t(ink.left) + i + ink.top + j) & 1) != 0)
                    ink.on[size_t(j) * size_t(ink.width) + size_t(i)] = 0;
        paint(ink, kSelection);
    } else {
        drawNormal();
    }
    return TRUE;
}
