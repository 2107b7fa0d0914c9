// Command buttons, and the button widget that draws the graphical style.
#include "forms/CommandButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include "forms/Internal.h"

namespace forms {

CommandButton::CommandButton(Form* form, std::string name, int16_t index)
    : Control(form, ControlKind::CommandButton, std::move(name), index) {}

QWidget* CommandButton::CreateWidget(QWidget* parent) {
    mDesign = {};
    return new ButtonWidget(parent);
}

void CommandButton::ConnectEvents(QWidget* w) {
    QObject::connect(static_cast<QPushButton*>(w), &QPushButton::clicked, w, Fire(Click));
}

void CommandButton::ShowCaption(const std::string& caption) {
    static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(caption));
}

bool CommandButton::Default() {
    LiveWidget();
    return mDesign.isDefault;
}

void CommandButton::SetDefault(bool value) {
    QWidget* w = LiveWidget();
    if (value)
        for (Control* c : Parent().Controls())
            if (auto* button = dynamic_cast<CommandButton*>(c);
                button && button != this && button->mDesign.isDefault)
                button->SetDefault(false);
    mDesign.isDefault = value;
    if (auto* button = static_cast<QPushButton*>(w)) button->setDefault(value);
}

bool CommandButton::Cancel() {
    LiveWidget();
    return mDesign.isCancel;
}

void CommandButton::SetCancel(bool value) {
    LiveWidget();
    if (value)
        for (Control* c : Parent().Controls())
            if (auto* button = dynamic_cast<CommandButton*>(c)) button->mDesign.isCancel = false;
    mDesign.isCancel = value;
}

void CommandButton::SetPicture(HICON icon) {
    auto* button = static_cast<ButtonWidget*>(LiveWidget());
    mDesign.picture = icon;
    button->picture = IconImage(icon);
    button->update();
}

// ---- the widget ----

void ButtonWidget::paintEvent(QPaintEvent* event) {
    if (picture.isNull()) {
        QPushButton::paintEvent(event);
        PaintFocusFrame();
        return;
    }
    PaintPicture();
    PaintFocusFrame();
}

// The dotted frame inside a focused button, whatever moved the focus there: the style draws its own only
// after a key moved the focus, and never on a picture button.
void ButtonWidget::PaintFocusFrame() {
    if (!hasFocus()) return;
    QStyleOptionButton option;
    initStyleOption(&option);
    DrawFocusFrame(
        this, style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this),
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
}

void DrawFocusFrame(QWidget* on, const QRect& place, const QColor& colour) {
    QPainter painter(on);
    QPen pen(colour);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(place.adjusted(0, 0, -1, -1));
}

void ButtonWidget::PaintPicture() {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    // The picture centred in the space above the caption's line; both move with the pressed button.
    const int shift = isDown() ? 1 : 0;
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int textHeight = fontMetrics().height();
    const int free = std::max(0, area.height() - textHeight - picture.height());
    const QPoint at(area.left() + (area.width() - picture.width()) / 2 + shift,
                    area.top() + free / 2 + shift);
    painter.drawImage(at, picture);
    const QRect caption(area.left() + shift, at.y() + picture.height(), area.width(), textHeight);
    painter.drawItemText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, palette(),
                         isEnabled(), text(), QPalette::ButtonText);
}

}  // namespace forms
