// Lines, rectangles and rounded rectangles drawn with the DC's pen and brush.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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
    r = std::min<int64_t>(r, surface->logicalWidth + w);
    b = std::min<int64_t>(b, surface->logicalHeight + w);
    if (l >= r || t >= b) return TRUE;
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
    const int phase = dc->penPhase;
    dc->penPhase = int((dc->penPhase + steps) % 1024);
    // Calls plot(x, y) for each step on the walked part that its dash draws.
    const auto eachStep = [&](auto&& plot) {
        for (int64_t i = first; i < last; ++i) {
            int64_t major = m0 + sM * i;
            int64_t minor = n0 + sN * ((2 * i * dN + dM) / (2 * dM));
            int64_t cx = xMajor ? major : minor, cy = xMajor ? minor : major;
            if (cx >= l && cx < r && cy >= t && cy < b && DashOn(dashes, int((phase + i) % 1024)))
                plot(int(cx), int(cy));
        }
    };
    if (w == 1 && !GeneralDrawingOnly()) {
        // A 1-pixel pen covers one pixel a step: its steps go straight to rows of pixels, with no coverage
        // box to clear and walk (for a slanted line that box is the whole rectangle the line spans).
        std::vector<Run> runs;
        if (dN == 0 && dashes.empty()) {
            if (first < last) {
                const int64_t a = m0 + sM * first, z = m0 + sM * (last - 1);
                const int from = int(std::min(a, z)), to = int(std::max(a, z)) + 1;
                if (xMajor) {
                    runs.push_back(Run{int(n0), from, to});
                } else {
                    runs.reserve(size_t(to - from));
                    for (int row = from; row < to; ++row) runs.push_back(Run{row, int(n0), int(n0) + 1});
                }
            }
        } else {
            eachStep([&](int cx, int cy) {
                Run* back = runs.empty() ? nullptr : &runs.back();
                if (back && back->y == cy && back->x1 == cx) {
                    ++back->x1;
                } else if (back && back->y == cy && back->x0 == cx + 1) {
                    --back->x0;
                } else {
                    runs.push_back(Run{cy, cx, cx + 1});
                }
            });
        }
        ApplyPen(*dc, runs);
        return TRUE;
    }
    Coverage cov(int(l), int(t), int(r - l), int(b - t));
    eachStep([&](int cx, int cy) { Stamp(cov, cx, cy, w); });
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

// A box with rounded corners as one span per row. Corner rule: the outline runs through the centres of
// the outermost pixels, (0, 0) to (bw-1, bh-1), and each corner is a quarter of a width x height ellipse
// through them (clamped to the box); a pixel belongs when its centre lies on or inside that outline.
class RoundedBox {
  public:
    RoundedBox(int bw, int bh, int width, int height)
        : bw_(bw),
          bh_(bh),
          a_(std::min(std::abs(width), bw - 1) / 2.0),
          c_(std::min(std::abs(height), bh - 1) / 2.0) {}

    // Columns [lo, hi) of row y; empty (lo >= hi) outside the box.
    std::pair<int, int> Row(int y) const {
        if (y < 0 || y >= bh_) return {0, 0};
        // Rows between the corners are whole: there the horizontal term alone never leaves the ellipse.
        if (!(a_ > 0 && c_ > 0) || (y >= c_ && y <= bh_ - 1 - c_)) return {0, bw_};
        // Within each half of a corner row the test changes once, so its ends are found by bisection.
        int half = (bw_ - 1) / 2;
        int lo = 0, hi = half + 1;  // first inside column of the left half, half + 1 when none
        while (lo < hi) {
            int m = lo + (hi - lo) / 2;
            if (Inside(m, y)) {
                hi = m;
            } else {
                lo = m + 1;
            }
        }
        int first = lo;
        lo = half + 1, hi = bw_;  // one past the last inside column of the right half
        while (lo < hi) {
            int m = lo + (hi - lo) / 2;
            if (Inside(m, y)) {
                lo = m + 1;
            } else {
                hi = m;
            }
        }
        return {first, lo};
    }

  private:
    // The rule itself, for one pixel of the box; the spans above must agree with it exactly.
    bool Inside(int x, int y) const {
        double ex = 0, ey = 0;
        if (x < a_) ex = (x - a_) / a_;
        if (x > bw_ - 1 - a_) ex = (x - (bw_ - 1 - a_)) / a_;
        if (y < c_) ey = (y - c_) / c_;
        if (y > bh_ - 1 - c_) ey = (y - (bh_ - 1 - c_)) / c_;
        return ex * ex + ey * ey <= 1.0 + 1e-9;
    }

    int bw_, bh_;
    double a_, c_;
};

}  // namespace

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
    BitmapData* surface = Surface(*dc);
    if (!surface) return TRUE;
    RoundedBox shape(bw, bh, width, height);
    // Only rows that land on the surface are worked out.
    int y0 = int(std::max<int64_t>(0, -int64_t(box.t)));
    int y1 = int(std::min<int64_t>(bh, int64_t(surface->logicalHeight) - box.t));
    // The edge is the shape's pixels with an outside pixel within the pen width along a row or column.
    // Rows and columns of the shape are unbroken, so only the pixels w away count, and a row's inside is
    // one span: w in from its own ends and within the rows w above and below.
    int w = pen ? SelectedPen(*dc)->width : 0;
    std::vector<Run> inside, edge;
    for (int y = y0; y < y1; ++y) {
        auto [lo, hi] = shape.Row(y);
        if (lo >= hi) continue;
        int py = box.t + y;
        int il = lo, ih = hi;
        if (w > 0) {
            auto [alo, ahi] = shape.Row(y - w);
            auto [blo, bhi] = shape.Row(y + w);
            il = std::max({lo + w, alo, blo});
            ih = std::min({hi - w, ahi, bhi});
        }
        if (il >= ih) {
            edge.push_back(Run{py, box.l + lo, box.l + hi});
            continue;
        }
        if (lo < il) edge.push_back(Run{py, box.l + lo, box.l + il});
        inside.push_back(Run{py, box.l + il, box.l + ih});
        if (ih < hi) edge.push_back(Run{py, box.l + ih, box.l + hi});
    }
    ApplyBrush(*dc, inside, *SelectedBrush(*dc));
    if (pen) ApplyPen(*dc, edge);
    return TRUE;
}
