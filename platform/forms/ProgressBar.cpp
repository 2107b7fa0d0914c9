// Progress bars: the range and value kept by the widget, the classic look painted by hand.
#include "forms/ProgressBar.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "forms/Internal.h"
#include "rt/Error.h"

namespace forms {

namespace {

// Blocks two thirds as wide as the bar is high.
int Block(const QRect& inner) {
    return std::max(2, inner.height() * 2 / 3);
}

// A change to what a bar shows; it paints again only when what it shows changes.
template <class Change>
void Update(ProgressWidget& bar, Change change) {
    const bool wasSmooth = bar.smooth;
    const int shown = bar.Shown();
    change();
    if (bar.smooth != wasSmooth || bar.Shown() != shown) bar.update();
}

}  // namespace

// Every pixel is painted: what lies under the bar is not painted first.
ProgressWidget::ProgressWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int ProgressWidget::Filled(const QRect& inner) const {
    const double fraction = max > min ? (value - min) / double(max - min) : 0;
    return static_cast<int>(std::lround(inner.width() * std::clamp(fraction, 0.0, 1.0)));
}

int ProgressWidget::Shown() const {
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    if (inner.width() <= 0 || inner.height() <= 0) return 0;
    const int filled = Filled(inner);
    if (smooth || filled == 0) return filled;
    const int step = Block(inner) + 2;
    return (filled + step - 1) / step;
}

void ProgressWidget::paintEvent(QPaintEvent*) {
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
    if (inner.width() <= 0 || inner.height() <= 0) return;
    const QColor highlight = ToQColor(0x8000000D);
    const int filled = Filled(inner);
    if (smooth) {
        p.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), highlight);
        return;
    }
    // Blocks two pixels apart; a started block is drawn whole.
    const int block = Block(inner), step = block + 2;
    for (int x = 0; x < filled; x += step)
        p.fillRect(QRect(inner.left() + x, inner.top(), std::min(block, inner.width() - x), inner.height()),
                   highlight);
}

ProgressBar::ProgressBar(Form* form, std::string name, int16_t index)
    : Control(form, ControlKind::ProgressBar, std::move(name), index) {}

QWidget* ProgressBar::CreateWidget(QWidget* parent) {
    return new ProgressWidget(parent);
}

ProgressWidget& ProgressBar::Bar() {
    return *static_cast<ProgressWidget*>(LiveWidget());
}

void ProgressBar::SetMin(float value) {
    ProgressWidget& bar = Bar();
    if (!(value < bar.max)) rt::Raise(rt::errInvalidPropertyValue);
    Update(bar, [&] {
        bar.min = value;
        bar.value = std::max(bar.value, value);
    });
}

void ProgressBar::SetMax(float value) {
    ProgressWidget& bar = Bar();
    if (!(value > bar.min)) rt::Raise(rt::errInvalidPropertyValue);
    Update(bar, [&] {
        bar.max = value;
        bar.value = std::min(bar.value, value);
    });
}

void ProgressBar::SetValue(float value) {
    ProgressWidget& bar = Bar();
    if (!(value >= bar.min && value <= bar.max)) rt::Raise(rt::errInvalidPropertyValue);
    Update(bar, [&] { bar.value = value; });
}

void ProgressBar::SetScrolling(int32_t value) {
    ProgressWidget& bar = Bar();
    if (value != ccScrollingStandard && value != ccScrollingSmooth) rt::Raise(rt::errInvalidPropertyValue);
    Update(bar, [&] { bar.smooth = value == ccScrollingSmooth; });
}

}  // namespace forms
