// Shapes, what they share with lines, and the widget that draws them.
#include "forms/Shape.h"

#include <QPainter>

#include <algorithm>

#include "forms/Internal.h"
#include "rt/Error.h"

namespace forms {

Control::DesignDefaults ShapeControl::Defaults() const {
    return {.tabStop = false};
}

QWidget* ShapeControl::CreateWidget(QWidget* parent) {
    auto* shape = new ShapeWidget(parent, IsLine());
    shape->setAttribute(Qt::WA_TransparentForMouseEvents);
    return shape;
}

void ShapeControl::LookChanged() {
    static_cast<ShapeWidget*>(Widget())->update();
}

void ShapeControl::ApplyBorderStyle(QWidget* w, int32_t value) {
    auto* shape = static_cast<ShapeWidget*>(w);
    shape->borderWidth = value ? std::max(1, shape->borderWidth) : 0;
    shape->update();
}

void ShapeControl::SetBorderColor(OLE_COLOR colour) {
    auto* shape = static_cast<ShapeWidget*>(LiveWidget());
    shape->border = ToQColor(colour);
    shape->update();
}

Shape::Shape(Form* form, std::string name, int16_t index)
    : ShapeControl(form, ControlKind::Shape, std::move(name), index) {}

void Shape::SetFillStyle(int32_t value) {
    auto* shape = static_cast<ShapeWidget*>(LiveWidget());
    shape->filled = value == 0;
    shape->update();
}

// ---- the widget ----

ShapeWidget::ShapeWidget(QWidget* parent, bool isLine) : QWidget(parent), line(isLine) {}

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(border);
    pen.setWidth(borderWidth);
    painter.setPen(borderWidth > 0 ? pen : QPen(Qt::NoPen));
    if (line) {
        if (lineDown)
            painter.drawLine(0, 0, width() - 1, height() - 1);
        else
            painter.drawLine(0, height() - 1, width() - 1, 0);
        return;
    }
    painter.setBrush(filled ? QBrush(fill) : QBrush(Qt::NoBrush));
    QRect r =
        rect().adjusted(borderWidth / 2, borderWidth / 2, -(borderWidth + 1) / 2, -(borderWidth + 1) / 2);
    if (shape == vbShapeSquare || shape == vbShapeCircle || shape == vbShapeRoundedSquare) {
        const int side = std::min(r.width(), r.height());
        r = QRect(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
    }
    if (shape == vbShapeOval || shape == vbShapeCircle)
        painter.drawEllipse(r);
    else if (shape == vbShapeRoundedRectangle || shape == vbShapeRoundedSquare)
        painter.drawRoundedRect(r, std::min(r.width(), r.height()) / 6.0,
                                std::min(r.width(), r.height()) / 6.0);
    else
        painter.drawRect(r);
}

}  // namespace forms
