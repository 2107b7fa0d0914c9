// Icons (colour image and AND mask) and state drawing of icons and bitmaps.
#include <algorithm>
#include <vector>

#include "gdi/GdiState.h"

using namespace platform::gdi::detail;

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
        for (uint32_t& v : copy->px) v = NearestMono(ToColorRef(v));
    return copy;
}

// Mask bit (1 = transparent) and colour word of icon pixel (x, y).
void IconPixel(const Icon& ic, int x, int y, bool& transparent, uint32_t& colour) {
    transparent = ic.mask->get(x, y);
    colour = ic.color ? ic.color->at(x, y) : (ic.mask->get(x, y + ic.height()) ? kWhite : kBlack);
}

// Draws the icon stretched to w x h at (x, y), touching only the part inside `clip` (relative to x, y).
void PaintIcon(DC& dc, const Icon& ic, int x, int y, int w, int h, int clipW, int clipH, UINT flags) {
    BitmapData* b = Surface(dc);
    int iw = ic.width(), ih = ic.height();
    if (!b || iw <= 0 || ih <= 0 || w <= 0 || h <= 0) return;
    bool mono = b->bpp == 1;
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>({int64_t(x) + w, int64_t(x) + clipW, b->width});
    int64_t y1 = std::min<int64_t>({int64_t(y) + h, int64_t(y) + clipH, b->height});
    if (x0 >= x1 || y0 >= y1) return;
    // A colour icon at its own size (the usual case) walks its rows directly, without a branch per pixel;
    // any other takes each destination column's source column from a table made once, not per pixel.
    const bool plain = ic.color && !mono && (flags & DI_NORMAL) == DI_NORMAL && w == iw;
    std::vector<int> columns(plain ? 0 : size_t(x1 - x0));
    for (size_t i = 0; i < columns.size(); ++i) columns[i] = int((x0 + int64_t(i) - x) * iw / w);
    const MaskBits& mask = *ic.mask;
    for (int64_t dy = y0; dy < y1; ++dy) {
        int sy = int((dy - y) * ih / h);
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

// The pixels of an image that differ from white when it is drawn on white: what the mono, union and
// disabled states paint.
Coverage Ink(const Icon* ic, const BitmapData* bmp, int x, int y, int w, int h) {
    Coverage cov(x, y, w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            bool ink = false;
            if (ic && i < ic->width() && j < ic->height()) {
                bool transparent;
                uint32_t c;
                IconPixel(*ic, i, j, transparent, c);
                ink = transparent ? (c & 0xFFFFFFu) != 0 : (c | kBlack) != kWhite;
            } else if (bmp && i < bmp->width && j < bmp->height) {
                ink = (bmp->at(i, j) | kBlack) != kWhite;
            }
            if (ink) cov.set(x + i, y + j);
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
    int iw = ic ? ic->width() : bmp->width, ih = ic ? ic->height() : bmp->height;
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
    Coverage ink = Ink(ic, bmp, x, y, w, h);
    if (uFlags & DSS_DISABLED) {
        // Embossed: the shape in the 3D highlight one pixel down and right, the 3D shadow over it.
        solid.color = kHighlight3D;
        ApplyBrush(*dc, Shifted(ink, 1, 1), solid);
        solid.color = kShadow3D;
        ApplyBrush(*dc, ink, solid);
    } else if (uFlags & DSS_MONO) {
        paint(ink, dc->textColor);
    } else if (uFlags & DSS_UNION) {
        // The image, then every other pixel of its shape (checkerboard on the destination) in the brush.
        drawNormal();
        for (int j = 0; j < ink.height; ++j)
            for (int i = 0; i < ink.width; ++i)
                if (((int64_t(x) + i + y + j) & 1) != 0)
                    ink.on[size_t(j) * size_t(ink.width) + size_t(i)] = 0;
        paint(ink, kSelection);
    } else {
        drawNormal();
    }
    return TRUE;
}
