// Text boxes: a QLineEdit, or a QPlainTextEdit when multi-line.
#include "forms/TextBox.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>

#include "forms/Internal.h"
#include "forms/MsgBox.h"
#include "rt/Error.h"

namespace forms {

namespace {

// Multi-line boxes hold CR LF line ends, as the original's do.
std::string WithCrLf(const QString& text) {
    // Scans the UTF-8 bytes and puts a CR before each LF, so "a\nb" becomes "a\r\nb". An LF byte
    // never occurs inside a multi-byte UTF-8 sequence, so no character is split.
    std::string out;
    for (char c : text.toStdString()) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

TextBox::TextBox(Form* form, std::string name, int16_t index)
    : Control(form, ControlKind::TextBox, std::move(name), index) {}

Control::DesignDefaults TextBox::Defaults() const {
    return {.borderStyle = 1, .windowColours = true};
}

// Runs at each load. It resets the design state to its defaults and always makes a single-line
// box; a multi-line box comes only from SetMultiLine replacing this widget.
QWidget* TextBox::CreateWidget(QWidget* parent) {
    mDesign = {};
    return new QLineEdit(parent);
}

// Anything that is not a QLineEdit is cast to QPlainTextEdit unchecked, so the widget must be one
// of the two classes. Either one's textChanged raises Change.
void TextBox::ConnectEvents(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w))
        QObject::connect(line, &QLineEdit::textChanged, w, Fire(Change));
    else
        QObject::connect(static_cast<QPlainTextEdit*>(w), &QPlainTextEdit::textChanged, w, Fire(Change));
}

// A QLineEdit draws its own frame besides the base border, so style 0 turns that frame off too; a
// multi-line box gets only the base border.
void TextBox::ApplyBorderStyle(QWidget* w, int32_t value) {
    Control::ApplyBorderStyle(w, value);
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setFrame(value != 0);
}

std::string TextBox::Caption() {
    return Text();
}

void TextBox::SetCaption(const std::string& value) {
    SetText(value);
}

// Reads from whichever widget class is live. Multi-line text comes back with CR LF line ends; a
// widget of neither class gives an empty string.
std::string TextBox::Text() {
    QWidget* w = LiveWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text().toStdString();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) return WithCrLf(box->toPlainText());
    return {};
}

// setText leaves a QLineEdit's cursor at the end, so the cursor is moved back to 0 and a long
// value shows from its start.
void TextBox::SetText(const std::string& value) {
    QWidget* w = LiveWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setText(QString::fromStdString(value));
        line->setCursorPosition(0);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        box->setPlainText(QString::fromStdString(NormaliseLineBreaks(value)));
    }
}

// LiveWidget's result is dropped. The answer comes from the design state, not from the widget's
// class.
bool TextBox::MultiLine() {
    LiveWidget();
    return mDesign.multiLine;
}

// An unchanged value returns at once and keeps the widget, its text and its selection. Otherwise
// the flag is stored first, and the old widget is read before it is replaced.
void TextBox::SetMultiLine(bool value) {
    QWidget* old = LiveWidget();
    if (value == mDesign.multiLine) return;
    mDesign.multiLine = value;
    // The widget class changes (single-line to multi-line and back).
    const std::string text = Text();
    QWidget* parent = old->parentWidget();
    QWidget* box = nullptr;
    if (value) {
        auto* edit = new QPlainTextEdit(parent);
        // Tab moves on as in every other control; Ctrl+Tab types a tab (the form's keys).
        edit->setTabChangesFocus(true);
        box = edit;
    } else {
        box = new QLineEdit(parent);
    }
    ReplaceWidget(box);
    // The new widget starts with Qt's defaults, so the stored scroll bars, lock and length limit
    // are applied to it again before the text is set.
    SetScrollBars(mDesign.scrollBars);
    SetLocked(mDesign.locked);
    SetMaxLength(mDesign.maxLength);
    SetText(text);
}

void TextBox::SetScrollBars(int32_t value) {
    QWidget* w = LiveWidget();
    // Checked before storing, so a bad value raises and the old setting stays. A single-line box
    // only stores it until it becomes multi-line. Example: vbVertical wraps long lines at the
    // box's width, always shows the vertical bar and hides the horizontal one.
    if (value < vbSBNone || value > vbBoth) rt::Raise(rt::errInvalidPropertyValue);
    mDesign.scrollBars = value;
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        const bool horizontal = value == vbHorizontal || value == vbBoth;
        const bool vertical = value == vbVertical || value == vbBoth;
        // Without a horizontal bar the original wraps long lines at the box's width.
        box->setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        box->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
}

void TextBox::SetLocked(bool value) {
    QWidget* w = LiveWidget();
    mDesign.locked = value;
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setReadOnly(value);
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        box->setReadOnly(value);
        // Locked, the text can still be selected by mouse and keyboard and so copied, but not
        // edited.
        box->setTextInteractionFlags(value ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                           : Qt::TextEditorInteraction);
    }
}

void TextBox::SetMaxLength(int32_t value) {
    QWidget* w = LiveWidget();
    if (value < 0) rt::Raise(rt::errInvalidPropertyValue);
    mDesign.maxLength = value;
    // 0 means no limit and is given to the QLineEdit as 32767; 10 allows ten characters. A
    // multi-line box only stores the value.
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setMaxLength(value == 0 ? 32767 : value);
}

void TextBox::SetPasswordChar(const std::string& value) {
    QWidget* w = LiveWidget();
    // Only the first byte is kept: "*#" keeps "*". The style sheet property takes the character's
    // code, so "*" is written as 42. An empty value restores normal echo and clears the style
    // sheet.
    mDesign.passwordChar = value.substr(0, 1);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setEchoMode(value.empty() ? QLineEdit::Normal : QLineEdit::Password);
        // Each hidden character shows as the one given, not as the style's bullet.
        const QString mask = QString::fromStdString(mDesign.passwordChar);
        line->setStyleSheet(
            value.empty() || mask.isEmpty()
                ? QString()
                : QString("QLineEdit { lineedit-password-character: %1; }").arg(mask.at(0).unicode()));
    }
}

int32_t TextBox::SelStart() {
    QWidget* w = LiveWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) return box->textCursor().selectionStart();
    return 0;
}

void TextBox::SetSelStart(int32_t value) {
    QWidget* w = LiveWidget();
    if (value < 0) rt::Raise(rt::errInvalidPropertyValue);
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setCursorPosition(std::min<int32_t>(value, static_cast<int32_t>(line->text().size())));
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor cursor = box->textCursor();
        // characterCount includes the document's final paragraph separator, hence the -1. For
        // "abc" it is 4, so a value of 10 puts the cursor at 3. Moving the cursor this way drops
        // any selection.
        cursor.setPosition(std::min(value, box->document()->characterCount() - 1));
        box->setTextCursor(cursor);
    }
}

int32_t TextBox::SelLength() {
    QWidget* w = LiveWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w)) return static_cast<int32_t>(line->selectedText().size());
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        const QTextCursor cursor = box->textCursor();
        return cursor.selectionEnd() - cursor.selectionStart();
    }
    return 0;
}

void TextBox::SetSelLength(int32_t value) {
    QWidget* w = LiveWidget();
    if (value < 0) rt::Raise(rt::errInvalidPropertyValue);
    // The selection runs from the current SelStart. Example: in "hello" with SelStart 2, a length
    // of 10 is clamped to end at 5 in a multi-line box, which selects "llo".
    const int32_t start = SelStart();
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setSelection(start, value);
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(std::min(start + value, box->document()->characterCount() - 1),
                           QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
    }
}

std::string TextBox::SelText() {
    QWidget* w = LiveWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->selectedText().toStdString();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w))
        return WithCrLf(box->textCursor().selectedText().replace(QChar(0x2029), '\n'));
    return {};
}

}  // namespace forms
