// Text shaped as one line, as QPainter::drawText shapes it: the GDI layer's text calls and the form
// toolkit's one-line labels both keep shaped words and draw them again.
#pragma once
#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>

namespace platform::gdi {

// A printable character of a script written left to right, not a blank: a word of them shapes alone as it
// does within a line, and advances as far as horizontalAdvance measures (no control, which ends its text,
// no soft hyphen, nothing reordered).
inline bool WordCharacter(char16_t u) {
    return u > 0x20 && !(u >= 0x7F && u <= 0xA0) && u != 0xAD && u < 0x0590;
}

// The one installed family that stands for the original desktop's dialog faces (Tahoma, MS Sans Serif,
// MS Shell Dlg, Segoe UI ...), for the GDI layer's fonts and the form toolkit's alike, so that text drawn
// through either looks the same.
QString DialogFamily();

// `text` laid out on one line, its origin on the top left.
inline std::shared_ptr<QTextLayout> OneLineLayout(const QString& text, const QFont& font) {
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    return layout;
}

}  // namespace platform::gdi
