// Disabled text as the original desktop draws it: the text in the grey of disabled text with the 3D
// highlight (white) under it one pixel down and right, readable on the button face. Every caption the style
// draws (labels, buttons, check and option boxes, message boxes) goes through it; text boxes take the same
// grey from their palette.
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>

#include "forms/Internal.h"
#include "gdi/qtapp.h"

namespace forms {

namespace {

// The desktop's grey of disabled text (#808080) stands only 2.2:1 from the button face; a darker grey keeps
// its look and reads at 4:1, at least 3:1 where a thin stroke is smoothed.
const QColor kDisabledText(0x58, 0x58, 0x58);
constexpr OLE_COLOR kHighlight3D = 0x80000014;

class ToolkitStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override {
        if (enabled || text.isEmpty()) {
            QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
            return;
        }
        const QPen kept = painter->pen();
        painter->setPen(QPen(ToQColor(kHighlight3D), kept.widthF()));
        painter->drawText(rect.translated(1, 1), flags, text);
        painter->setPen(QPen(kDisabledText, kept.widthF()));
        painter->drawText(rect, flags, text);
        painter->setPen(kept);
    }
};

}  // namespace

void DisabledTextColours(QPalette& palette) {
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, kDisabledText);
    palette.setColor(QPalette::Disabled, QPalette::Light, ToQColor(kHighlight3D));
}

void InstallToolkitStyle() {
    QStyle* current = QApplication::style();
    if (!current || dynamic_cast<ToolkitStyle*>(current)) return;
    QStyle* base = QStyleFactory::create(current->name());
    if (!base) return;
    QApplication::setStyle(new ToolkitStyle(base));
    QPalette palette = QApplication::palette();
    DisabledTextColours(palette);
    QApplication::setPalette(palette);
}

// An application the platform starts gets the style as it is made.
[[maybe_unused]] const bool kStyleAtStart = (platform::SetQtApplicationStartHook(&InstallToolkitStyle), true);

}  // namespace forms
