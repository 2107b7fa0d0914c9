// Progress bars: the value kept here, the classic look painted by hand.
#include "forms/ProgressBar.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "forms/Internal.h"
#include "rt/Error.h"

namespace forms {

namespace {

class BarWidget : public QWidget {
  public:
    // Every pixel is painted: what lies under the bar is not painted first.
    explicit BarWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    double fraction = 0;
    bool smooth = false;

    // What the bar shows at its size: the filled pixels when smooth, else the blocks started (a started
    // block is drawn whole). A value that leaves it the same needs no paint.
    int Shown() const {
        const QRect inner = rect().adjusted(2, 2, -2, -2);
        if (inner.width() <= 0 || inner.height() <= 0 || fraction <= 0) return 0;
        const int filled = Filled(inner);
        if (smooth) return filled;
        const int step = Block(inner) + 2;
        return (filled + step - 1) / step;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, ToQColor(0x8000000F));  // button face
        // A one-pixel sunken edge: shadow on top and left, highlight on bottom and right.
        // Filled one pixel wide: the raster engine strokes a line for a pen, at many times the cost.
        const QColor shadow = ToQColor(0x80000010), light = ToQColor(0x80000014);
        p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), shadow);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), shadow);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), light);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), light);
        const QRect inner = r.adjusted(2, 2, -2, -2);
        if (inner.width() <= 0 || inner.height() <= 0 || fraction <= 0) return;
        const QColor highlight = ToQColor(0x8000000D);
        const int filled = Filled(inner);
        if (smooth) {
            p.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), highlight);
            return;
        }
        // Blocks two thirds as wide as the bar is high, two pixels apart; a started block is drawn whole.
        const int block = Block(inner), step = block + 2;
        for (int x = 0; x < filled; x += step)
            p.fillRect(
                QRect(inner.left() + x, inner.top(), std::min(block, inner.width() - x), inner.height()),
                highlight);
    }

  private:
    int Filled(const QRect& inner) const {
        return static_cast<int>(std::lround(inner.width() * std::min(1.0, fraction)));
    }
    static int Block(const QRect& inner) { return std::max(2, inner.height() * 2 / 3); }
};

}  // namespace

ProgressBar::ProgressBar(Form* form, std::string name, int16_t index)
    : Control(form, ControlKind::ProgressBar, std::move(name), index) {}

QWidget* ProgressBar::CreateWidget(QWidget* parent) {
    mMin = 0;
    mMax = 100;
    mValue = 0;
    mScrolling = ccScrollingStandard;
    return new BarWidget(parent);
}

void ProgressBar::Repaint() {
    if (auto* bar = dynamic_cast<BarWidget*>(Widget())) {
        const bool wasSmooth = bar->smooth;
        const int shown = bar->Shown();
        bar->fraction = mMax > mMin ? (mValue - mMin) / double(mMax - mMin) : 0;
        bar->smooth = mScrolling == ccScrollingSmooth;
        if (bar->smooth != wasSmooth || bar->Shown() != shown) bar->update();
    }
}

float ProgressBar::Min() {
    LiveWidget();
    return mMin;
}
float ProgressBar::Max() {
    LiveWidget();
    return mMax;
}
float ProgressBar::Value() {
    LiveWidget();
    return mValue;
}

void ProgressBar::SetMin(float value) {
    LiveWidget();
    if (!(value < mMax)) rt::Raise(rt::errInvalidPropertyValue);
    mMin = value;
    mValue = std::max(mValue, mMin);
    Repaint();
}

void ProgressBar::SetMax(float value) {
    LiveWidget();
    if (!(value > mMin)) rt::Raise(rt::errInvalidPropertyValue);
    mMax = value;
    mValue = std::min(mValue, mMax);
    Repaint();
}

void ProgressBar::SetValue(float value) {
    LiveWidget();
    if (!(value >= mMin && value <= mMax)) rt::Raise(rt::errInvalidPropertyValue);
    mValue = value;
    Repaint();
}

void ProgressBar::SetScrolling(int32_t value) {
    LiveWidget();
    if (value != ccScrollingStandard && value != ccScrollingSmooth) rt::Raise(rt::errInvalidPropertyValue);
    mScrolling = value;
    Repaint();
}

}  // namespace forms
