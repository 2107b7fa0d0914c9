// Lines, rectangles and rounded rectangles drawn with the DC's pen and brush.
#include <algorithm>
#include <cmath>

#include "gdi/GdiState.h"

using namespace platform::gdi::detail;

namespace {

// Dash patterns: alternating on and off runs in pixels, counted along the line from the last MoveToEx.
const std::vector<int>& DashPattern(int style) {
    static const std::vector<int> solid{}, dash{6, 2}, dot{1, 1}, dashDot{6, 2, 1, 2},
        dashDotDot{6, 2, 1, 2, 1, 2};
    switch (style) {
        case PS_DASH:
            return dash;
        case PS_DOT:
            return dot;
        case PS_DASHDOT:
            return dashDot;
        case PS_DASHDOTDOT:
            return dashDotDot;
        default:
            return solid;
    }
}

bool DashOn(const std::vector<int>& pattern, int phase) {
    if (pattern.empty()) return true;
    int period = 0;
    for (int run : pattern) period += run;
    int p = phase % period;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (p < pattern[i]) return i % 2 == 0;
        p -= pattern[i];
    }
    return true;
}

// Square pen tip of `width` pixels centred on the point.
void Stamp(Coverage& cov, int x, int y, int width) {
    int lo = -(width / 2), hi = (width - 1) / 2;
    for (int dy = lo; dy <= hi; ++dy)
        for (int dx = lo; dx <= hi; ++dx) cov.set(x + dx, y + dy);
}

}  // namespace

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->pos;
    dc->pos = POINT{x, y};
    dc->penPhase = 0;
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    if (!dc) return FALSE;
    const Pen* pen = SelectedPen(*dc);
    int64_t x0 = dc->pos.x, y0 = dc->pos.y;
    dc->pos = POINT{x, y};
    int64_t dx = std::llabs(int64_t(x) - x0), dy = std::llabs(int64_t(y) - y0);
    BitmapData* surface = Surface(*dc);
    if (!surface || pen->style == PS_NULL) return TRUE;
    // Only the part that can land on the surface is walked; the pen tip may reach w/2 beyond.
    int w = pen->width;
    int64_t l = std::min<int64_t>(x0, x) - w, t = std::min<int64_t>(y0, y) - w;
    int64_t r = std::max<int64_t>(x0, x) + w + 1, b = std::max<int64_t>(y0, y) + w + 1;
    l = std::max<int64_t>(l, -w);
    t = std::max<int64_t>(t, -w);
    r = std::min<int64_t>(r, surface->width + w);
    b = std::min<int64_t>(b, surface->height + w);
    if (l >= r || t >= b) return TRUE;
    Coverage cov(int(l), int(t), int(r - l), int(b - t));
    // Dashes apply to thin pens only; wider pens draw solid, as on the platform.
    const std::vector<int>& dashes = w == 1 ? DashPattern(pen->style) : DashPattern(PS_SOLID);
    // Step i sits at major + i on the longer axis and at the rounded share of the shorter one, so only
    // the steps whose major coordinate can reach the surface are visited, however long the line.
    bool xMajor = dx >= dy;
    int64_t steps = std::max(dx, dy);  // the end point itself is not drawn
    int64_t m0 = xMajor ? x0 : y0, n0 = xMajor ? y0 : x0;
    int64_t dM = steps, dN = xMajor ? dy : dx;
    int64_t sM = (xMajor ? int64_t(x) > x0 : int64_t(y) > y0) ? 1 : -1;
    int64_t sN = (xMajor ? int64_t(y) > y0 : int64_t(x) > x0) ? 1 : -1;
    int64_t lo = xMajor ? l : t, hi = xMajor ? r : b;
    int64_t first = sM > 0 ? lo - m0 : m0 - hi + 1, last = sM > 0 ? hi - m0 : m0 - lo + 1;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, steps);
    for (int64_t i = first; i < last; ++i) {
        int64_t major = m0 + sM * i;
        int64_t minor = n0 + sN * ((2 * i * dN + dM) / (2 * dM));
        int64_t cx = xMajor ? major : minor, cy = xMajor ? minor : major;
        if (cx >= l && cx < r && cy >= t && cy < b && DashOn(dashes, int((dc->penPhase + i) % 1024))) {
            Stamp(cov, int(cx), int(cy), w);
        }
    }
    dc->penPhase = int((dc->penPhase + steps) % 1024);
    ApplyPen(*dc, cov);
    return TRUE;
}

namespace {

struct Box {
    int l, t, r, b;
};

// Normalised corners, refused when the box is absurd.
bool Normalise(int left, int top, int right, int bottom, Box& box) {
    box = Box{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return int64_t(box.r) - box.l <= 4 * kMaxSide && int64_t(box.b) - box.t <= 4 * kMaxSide;
}

// Fills the inside of `shape` with the brush and its edge with the pen (each pixel once).
void PaintShape(DC& dc, const Coverage& shape, bool pen) {
    Coverage edge(shape.left, shape.top, shape.width, shape.height);
    Coverage inside = edge;
    int w = SelectedPen(dc)->width;
    for (int y = shape.top; y < shape.top + shape.height; ++y) {
        for (int x = shape.left; x < shape.left + shape.width; ++x) {
            if (!shape.get(x, y)) continue;
            bool border = false;
            if (pen) {
                for (int k = 1; k <= w && !border; ++k) {
                    border = !shape.get(x - k, y) || !shape.get(x + k, y) || !shape.get(x, y - k) ||
                             !shape.get(x, y + k);
                }
            }
            if (border) {
                edge.set(x, y);
            } else {
                inside.set(x, y);
            }
        }
    }
    uint8_t rop = Rop2ToRop3(dc.rop2);
    ApplyBrush(dc, inside, *SelectedBrush(dc), rop);
    if (pen) ApplyPen(dc, edge);
}

}  // namespace

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    // A rectangle is a rounded one without corners: same edges, same null-pen rule.
    return RoundRect(hdc, left, top, right, bottom, 0, 0);
}

BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    Box box;
    if (!dc || !Normalise(left, top, right, bottom, box)) return FALSE;
    bool pen = SelectedPen(*dc)->style != PS_NULL;
    // Without a pen the platform's shape is one pixel smaller each way.
    if (!pen) box.r -= 1, box.b -= 1;
    if (box.r <= box.l || box.b <= box.t) return TRUE;
    int bw = box.r - box.l, bh = box.b - box.t;
    // Corner rule: the outline runs through the centres of the outermost pixels, (l, t) to (r-1, b-1),
    // and each corner is a quarter of a width x height ellipse through them (clamped to the box); a pixel
    // belongs to the shape when its centre lies on or inside that outline.
    double a = std::min(std::abs(width), bw - 1) / 2.0, c = std::min(std::abs(height), bh - 1) / 2.0;
    Coverage shape(box.l, box.t, bw, bh);
    for (int y = 0; y < bh; ++y) {
        for (int x = 0; x < bw; ++x) {
            double ex = 0, ey = 0;
            if (a > 0 && c > 0) {
                if (x < a) ex = (x - a) / a;
                if (x > bw - 1 - a) ex = (x - (bw - 1 - a)) / a;
                if (y < c) ey = (y - c) / c;
                if (y > bh - 1 - c) ey = (y - (bh - 1 - c)) / c;
            }
            if (ex * ex + ey * ey <= 1.0 + 1e-9) shape.set(box.l + x, box.t + y);
        }
    }
    PaintShape(*dc, shape, pen);
    return TRUE;
}
