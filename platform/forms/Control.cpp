// Controls: design state, properties over the live widgets, events.
#include "forms/Control.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

#include "forms/Internal.h"
#include "forms/MsgBox.h"
#include "forms/WindowTable.h"
#include "gdi/gdi.h"
#include "rt/Error.h"

namespace forms {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The text a label shows: "&x" underlines x in the original, "&&" is one ampersand.
QString LabelText(const std::string& caption, bool mnemonic) {
    if (!mnemonic) return Q(caption);
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == '&')
            continue;
        out += caption[i];
    }
    return Q(out);
}

// Multi-line boxes hold CR LF line ends, as the original's do.
std::string WithCrLf(const QString& text) {
    std::string out;
    for (char c : text.toStdString()) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

Qt::Alignment AlignmentOf(int32_t value) {
    const Qt::Alignment h = value == vbRightJustify ? Qt::AlignRight
                            : value == vbCenter     ? Qt::AlignHCenter
                                                    : Qt::AlignLeft;
    return h | Qt::AlignTop;
}

}  // namespace

void RaiseNoSuchElement(int32_t index) {
    rt::Raise(340, "", "Control array element '" + std::to_string(index) + "' doesn't exist");
}

Control::Control(Form* form, ControlKind kind, std::string name, int16_t index)
    : mForm(form), mKind(kind), mName(std::move(name)), mIndex(index), mState(std::make_unique<State>()) {
    form->mControls.push_back(this);
}

Control::~Control() {
    auto& list = mForm->mControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

QWidget* Control::Widget() const {
    return mState->widget.data();
}

QWidget* Control::Live() {
    mForm->EnsureLoaded();
    if (mKind == ControlKind::Timer) return nullptr;
    return mState->widget.data();
}

void Control::Create(QWidget* parent) {
    auto fresh = std::make_unique<State>();
    fresh->generation = mForm->mState->generation;
    fresh->tabIndex = 0;
    for (Control* c : mForm->mControls) {
        if (c == this) break;
        ++fresh->tabIndex;
    }
    if (mKind == ControlKind::TextBox || mKind == ControlKind::ListBox || mKind == ControlKind::ComboBox)
        fresh->borderStyle = 1;
    if (mKind == ControlKind::PictureBox) fresh->borderStyle = 1;
    if (mKind == ControlKind::Label || mKind == ControlKind::Shape || mKind == ControlKind::Line ||
        mKind == ControlKind::Image || mKind == ControlKind::Frame)
        fresh->tabStop = false;
    mState = std::move(fresh);
    QWidget* w = nullptr;
    switch (mKind) {
        case ControlKind::Label: {
            auto* label = new LabelWidget(parent);
            label->setWordWrap(true);
            label->setAlignment(AlignmentOf(vbLeftJustify));
            w = label;
            break;
        }
        case ControlKind::CommandButton:
            w = new ButtonWidget(parent);
            break;
        case ControlKind::TextBox:
            w = new QLineEdit(parent);
            break;
        case ControlKind::CheckBox:
            w = new QCheckBox(parent);
            break;
        case ControlKind::OptionButton:
            w = new QRadioButton(parent);
            break;
        case ControlKind::Frame:
            w = new QGroupBox(parent);
            break;
        case ControlKind::PictureBox: {
            auto* box = new ImageWidget(parent);
            box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            box->setAutoFillBackground(true);  // a picture box paints its BackColor over what lies under it
            w = box;
            break;
        }
        case ControlKind::Image:
            w = new ImageWidget(parent);
            break;
        case ControlKind::Shape:
            w = new ShapeWidget(parent, false);
            break;
        case ControlKind::Line:
            w = new ShapeWidget(parent, true);
            break;
        case ControlKind::ListBox:
            w = new QListWidget(parent);
            break;
        case ControlKind::ComboBox:
            w = new QComboBox(parent);
            break;
        case ControlKind::Timer: {
            mState->timer = new QTimer(parent);
            Connect();
            return;
        }
        default:
            w = CreateWidget(parent);
            if (!w) return;  // a kind without a window
            break;
    }
    if (mKind == ControlKind::Shape || mKind == ControlKind::Line)
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!mState->tabStop) w->setFocusPolicy(Qt::NoFocus);
    mState->widget = w;
    Connect();
    ApplyGeometry();
    w->show();
}

void Control::Connect() {
    const uint32_t gen = mState->generation;
    auto fire = [this, gen](std::function<void()> Control::*event) {
        return [this, gen, event] {
            if (mState->generation != gen || !(this->*event)) return;
            auto handler = this->*event;
            Dispatch(handler);
        };
    };
    if (mState->timer) {
        QObject::connect(mState->timer, &QTimer::timeout, mState->timer, fire(&Control::Tick));
        return;
    }
    QWidget* w = mState->widget;
    w->setProperty("kesmoControl", QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    w->setProperty("kesmoGeneration", gen);
    if (FormEvents* filter = mForm->mState->window->events) w->installEventFilter(filter);
    switch (mKind) {
        case ControlKind::CommandButton:
            QObject::connect(static_cast<QPushButton*>(w), &QPushButton::clicked, w, fire(&Control::Click));
            break;
        case ControlKind::CheckBox:
            QObject::connect(static_cast<QCheckBox*>(w), &QCheckBox::stateChanged, w, fire(&Control::Click));
            break;
        case ControlKind::OptionButton: {
            auto click = fire(&Control::Click);
            QObject::connect(static_cast<QRadioButton*>(w), &QRadioButton::toggled, w, [click](bool on) {
                if (on) click();
            });
            break;
        }
        case ControlKind::TextBox:
            if (auto* line = qobject_cast<QLineEdit*>(w))
                QObject::connect(line, &QLineEdit::textChanged, w, fire(&Control::Change));
            else
                QObject::connect(static_cast<QPlainTextEdit*>(w), &QPlainTextEdit::textChanged, w,
                                 fire(&Control::Change));
            break;
        case ControlKind::ListBox: {
            auto* list = static_cast<QListWidget*>(w);
            QObject::connect(list, &QListWidget::currentRowChanged, w, fire(&Control::Click));
            QObject::connect(list, &QListWidget::itemDoubleClicked, w, fire(&Control::DblClick));
            break;
        }
        case ControlKind::ComboBox: {
            auto* combo = static_cast<QComboBox*>(w);
            QObject::connect(combo, &QComboBox::currentIndexChanged, w, fire(&Control::Click));
            QObject::connect(combo, &QComboBox::editTextChanged, w, fire(&Control::Change));
            break;
        }
        default:
            break;
    }
}

void Control::Destroy() {
    WidgetDestroyed();
    ++mState->generation;
    mState->widget = nullptr;
    if (mState->timer) mState->timer->stop();
    mState->timer = nullptr;
}

void Control::Rebuild() {
    // Only a text box changes its widget class (single-line to multi-line and back).
    QWidget* old = mState->widget;
    QWidget* parent = old->parentWidget();
    const std::string text = Text();
    QWidget* w = mState->multiLine ? static_cast<QWidget*>(new QPlainTextEdit(parent))
                                   : static_cast<QWidget*>(new QLineEdit(parent));
    w->setFont(old->font());
    w->setToolTip(old->toolTip());
    w->setEnabled(old->isEnabled());
    w->setPalette(old->palette());
    w->setVisible(!old->isHidden());
    old->setProperty("kesmoControl", QVariant());
    old->hide();
    old->deleteLater();
    mState->widget = w;
    Connect();
    ApplyGeometry();
    SetScrollBars(mState->scrollBars);
    SetLocked(mState->locked);
    SetMaxLength(mState->maxLength);
    SetText(text);
}

// ---- geometry, font, colours ----

void Control::ApplyGeometry() {
    QWidget* w = mState->widget;
    if (!w) return;
    w->setGeometry(ToPixels(mState->left), ToPixels(mState->top), std::max(0, ToPixels(mState->width)),
                   std::max(0, ToPixels(mState->height)));
    GeometryApplied();
}

int32_t Control::Left() {
    Live();
    return mState->left;
}
int32_t Control::Top() {
    Live();
    return mState->top;
}
int32_t Control::Width() {
    Live();
    return mState->width;
}
int32_t Control::Height() {
    Live();
    return mState->height;
}
void Control::SetLeft(int32_t twips) {
    Move(twips, Top(), Width(), Height());
}
void Control::SetTop(int32_t twips) {
    Move(Left(), twips, Width(), Height());
}
void Control::SetWidth(int32_t twips) {
    Move(Left(), Top(), twips, Height());
}
void Control::SetHeight(int32_t twips) {
    Move(Left(), Top(), Width(), twips);
}

void Control::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
    Live();
    if ((width < -1 || height < -1)) rt::Raise(rt::errInvalidPropertyValue);
    mState->left = left;
    mState->top = top;
    if (width >= 0) mState->width = width;
    if (height >= 0) mState->height = height;
    ApplyGeometry();
}

void Control::ApplyFont() {
    if (QWidget* w = mState->widget) {
        if (mState->font)
            w->setFont(MapFont(*mState->font));
        else
            w->setFont(QFont());
    }
}

forms::Font Control::Font() {
    Live();
    return mState->font.value_or(mForm->mState->font);
}

void Control::SetFont(const forms::Font& font) {
    Live();
    mState->font = font;
    ApplyFont();
    if (mState->autoSize) SetAutoSize(true);
}

void Control::SetFontName(const std::string& name) {
    forms::Font f = Font();
    f.Name = name;
    SetFont(f);
}
void Control::SetFontSize(float points) {
    forms::Font f = Font();
    if (points <= 0 || points > 2160) rt::Raise(rt::errInvalidPropertyValue);
    f.Size = points;
    SetFont(f);
}
void Control::SetFontBold(bool value) {
    forms::Font f = Font();
    f.Bold = value;
    SetFont(f);
}
void Control::SetFontItalic(bool value) {
    forms::Font f = Font();
    f.Italic = value;
    SetFont(f);
}
void Control::SetFontUnderline(bool value) {
    forms::Font f = Font();
    f.Underline = value;
    SetFont(f);
}

OLE_COLOR Control::ForeColor() {
    Live();
    if (mState->foreColor) return *mState->foreColor;
    return mKind == ControlKind::TextBox || mKind == ControlKind::ListBox || mKind == ControlKind::ComboBox
               ? 0x80000008
               : 0x80000012;
}

void Control::SetForeColor(OLE_COLOR colour) {
    QWidget* w = Live();
    mState->foreColor = colour;
    if (!w) return;
    QPalette p = w->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::All, role, ToQColor(colour));
    w->setPalette(p);
}

OLE_COLOR Control::BackColor() {
    Live();
    if (mState->backColor) return *mState->backColor;
    return mKind == ControlKind::TextBox || mKind == ControlKind::ListBox || mKind == ControlKind::ComboBox
               ? 0x80000005
               : 0x8000000F;
}

void Control::SetBackColor(OLE_COLOR colour) {
    QWidget* w = Live();
    mState->backColor = colour;
    if (!w) return;
    QPalette p = w->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) p.setColor(role, ToQColor(colour));
    w->setPalette(p);
    w->setAutoFillBackground(mState->backStyle == vbOpaque);
    if (auto* shape = dynamic_cast<ShapeWidget*>(w)) shape->update();
}

// ---- texts ----

void Control::ApplyCaption() {
    QWidget* w = mState->widget;
    if (!w) return;
    const QString text = Q(mState->caption);
    if (auto* label = dynamic_cast<LabelWidget*>(w)) {
        label->setText(LabelText(mState->caption, mState->useMnemonic));
        label->Refit();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(text);
}

std::string Control::Caption() {
    Live();
    if (mKind == ControlKind::TextBox || mKind == ControlKind::ListBox || mKind == ControlKind::ComboBox)
        return Text();
    return mState->caption;
}

void Control::SetCaption(const std::string& value) {
    Live();
    if (mKind == ControlKind::TextBox || mKind == ControlKind::ComboBox) return SetText(value);
    mState->caption = value;
    ApplyCaption();
    if (mState->autoSize) SetAutoSize(true);
    if (mKind == ControlKind::Label && Change) Dispatch(Change);
}

std::string Control::Text() {
    QWidget* w = Live();
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text().toStdString();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) return WithCrLf(box->toPlainText());
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText().toStdString();
    if (auto* list = qobject_cast<QListWidget*>(w))
        return list->currentItem() ? list->currentItem()->text().toStdString() : std::string();
    return mState->caption;
}

void Control::SetText(const std::string& value) {
    QWidget* w = Live();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setText(Q(value));
        line->setCursorPosition(0);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        box->setPlainText(Q(NormaliseLineBreaks(value)));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable())
            combo->setEditText(Q(value));
        else
            combo->setCurrentIndex(combo->findText(Q(value)));
    } else if (mKind != ControlKind::ListBox) {
        SetCaption(value);
    }
}

std::string Control::Tag() {
    Live();
    return mState->tag;
}

void Control::SetTag(const std::string& value) {
    Live();
    mState->tag = value;
}

std::string Control::ToolTipText() {
    QWidget* w = Live();
    if (auto* label = dynamic_cast<LabelWidget*>(w)) return label->ownToolTip.toStdString();
    return w ? w->toolTip().toStdString() : std::string();
}

void Control::SetToolTipText(const std::string& value) {
    QWidget* w = Live();
    if (auto* label = dynamic_cast<LabelWidget*>(w)) {
        label->ownToolTip = Q(value);
        label->Refit();
    } else if (w) {
        w->setToolTip(Q(value));
    }
}

// ---- state ----

bool Control::Enabled() {
    Live();
    return mState->enabled;
}

void Control::SetEnabled(bool value) {
    QWidget* w = Live();
    mState->enabled = value;
    if (w) w->setEnabled(value);
    if (mState->timer) {
        if (value && mState->interval > 0)
            mState->timer->start(mState->interval);
        else
            mState->timer->stop();
    }
}

bool Control::Visible() {
    Live();
    return mState->visible;
}

void Control::SetVisible(bool value) {
    QWidget* w = Live();
    mState->visible = value;
    if (w) w->setVisible(value);
}

int16_t Control::TabIndex() {
    Live();
    return mState->tabIndex;
}

void Control::SetTabIndex(int16_t value) {
    Live();
    std::vector<Control*> order(mForm->mControls);
    std::stable_sort(order.begin(), order.end(),
                     [](Control* a, Control* b) { return a->mState->tabIndex < b->mState->tabIndex; });
    order.erase(std::find(order.begin(), order.end(), this));
    const size_t at = std::min<size_t>(static_cast<size_t>(std::max<int16_t>(value, 0)), order.size());
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), this);
    QWidget* previous = nullptr;
    for (size_t i = 0; i < order.size(); ++i) {
        order[i]->mState->tabIndex = static_cast<int16_t>(i);
        QWidget* w = order[i]->mState->widget;
        if (!w || w->focusPolicy() == Qt::NoFocus) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

bool Control::TabStop() {
    Live();
    return mState->tabStop;
}

void Control::SetTabStop(bool value) {
    QWidget* w = Live();
    mState->tabStop = value;
    if (w) w->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

void Control::SetFocus() {
    QWidget* w = Live();
    if (!w || !w->isEnabled() || !w->isVisibleTo(mForm->Window()) || !mForm->Window()->isVisible())
        rt::Raise(rt::errInvalidProcedureCall, "", "Invalid procedure call or argument");
    mForm->Window()->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
}

void Control::ApplyPointer() {
    if (QWidget* w = mState->widget) {
        if (mState->mousePointer == vbDefault)
            w->unsetCursor();
        else if (mState->mousePointer == vbCustom && mState->mouseIcon)
            w->setCursor(*mState->mouseIcon);
        else
            w->setCursor(CursorOf(mState->mousePointer));
    }
}

int32_t Control::MousePointer() {
    Live();
    return mState->mousePointer;
}

void Control::SetMousePointer(int32_t value) {
    Live();
    mState->mousePointer = value;
    ApplyPointer();
}

void Control::ZOrder(int32_t position) {
    if (QWidget* w = Live()) {
        if (position == 0)
            w->raise();
        else
            w->lower();
    }
}

void Control::Refresh() {
    if (QWidget* w = Live()) w->repaint();
}

HWND Control::hWnd() {
    return detail::HwndOf(Live());
}

Control* Control::Container() {
    Live();
    return mState->container;
}

void Control::SetContainer(Control* container) {
    QWidget* w = Live();
    if (container && container->mKind != ControlKind::Frame && container->mKind != ControlKind::PictureBox &&
        container->mKind != ControlKind::UserControl)
        rt::Raise(rt::errInvalidPropertyValue);
    if (container && &container->Parent() != mForm) rt::Raise(rt::errInvalidPropertyValue);
    mState->container = container;
    if (!w) return;
    w->setParent(container ? container->Live() : mForm->Window());
    ApplyGeometry();
    w->setVisible(mState->visible);
}

// ---- labels ----

int32_t Control::Alignment() {
    Live();
    return mState->alignment;
}

void Control::SetAlignment(int32_t value) {
    QWidget* w = Live();
    if (value < vbLeftJustify || value > vbCenter) rt::Raise(rt::errInvalidPropertyValue);
    mState->alignment = value;
    if (auto* label = qobject_cast<QLabel*>(w)) label->setAlignment(AlignmentOf(value));
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setAlignment(AlignmentOf(value) & Qt::AlignHorizontal_Mask);
}

// An auto-sized label without word wrap takes the width of its text on one line (and the height of its
// lines); with word wrap it keeps its width and grows or shrinks in height to hold the wrapped text.
void Control::SetAutoSize(bool value) {
    QWidget* w = Live();
    mState->autoSize = value;
    auto* label = dynamic_cast<LabelWidget*>(w);
    if (!label) return;
    // Setting it again, even unchanged, makes the label lay itself out and ask its parent to.
    if (const bool wrap = mState->wordWrap || !value; label->wordWrap() != wrap) label->setWordWrap(wrap);
    if (!value) return;
    if (mState->wordWrap) {
        mState->height = ToTwips(label->NeededHeight());
    } else {
        const QSize size = label->OneLineSize();
        mState->width = ToTwips(size.width());
        mState->height = ToTwips(size.height());
    }
    ApplyGeometry();
}

// Without auto size a label always wraps within its width, as the original draws it.
void Control::SetWordWrap(bool value) {
    Live();
    mState->wordWrap = value;
    SetAutoSize(mState->autoSize);
}

int32_t Control::BackStyle() {
    Live();
    return mState->backStyle;
}

void Control::SetBackStyle(int32_t value) {
    QWidget* w = Live();
    mState->backStyle = value;
    if (!w) return;
    w->setAutoFillBackground(value == vbOpaque && mState->backColor.has_value());
    if (auto* shape = dynamic_cast<ShapeWidget*>(w)) shape->update();
}

void Control::SetUseMnemonic(bool value) {
    Live();
    mState->useMnemonic = value;
    ApplyCaption();
}

// ---- buttons ----

bool Control::Default() {
    Live();
    return mState->isDefault;
}

void Control::SetDefault(bool value) {
    QWidget* w = Live();
    // One default button per form: setting it clears the others, as in the original.
    if (value)
        for (Control* c : mForm->mControls)
            if (c != this && c->mState->isDefault) c->SetDefault(false);
    mState->isDefault = value;
    if (auto* button = qobject_cast<QPushButton*>(w)) button->setDefault(value);
}

bool Control::Cancel() {
    Live();
    return mState->isCancel;
}

void Control::SetCancel(bool value) {
    Live();
    if (value)
        for (Control* c : mForm->mControls) c->mState->isCancel = false;
    mState->isCancel = value;
}

// ---- text boxes ----

bool Control::MultiLine() {
    Live();
    return mState->multiLine;
}

void Control::SetMultiLine(bool value) {
    Live();
    if (mKind != ControlKind::TextBox || value == mState->multiLine) return;
    mState->multiLine = value;
    Rebuild();
}

int32_t Control::ScrollBars() {
    Live();
    return mState->scrollBars;
}

void Control::SetScrollBars(int32_t value) {
    QWidget* w = Live();
    if (value < vbSBNone || value > vbBoth) rt::Raise(rt::errInvalidPropertyValue);
    mState->scrollBars = value;
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        const bool horizontal = value == vbHorizontal || value == vbBoth;
        const bool vertical = value == vbVertical || value == vbBoth;
        // Without a horizontal bar the original wraps long lines at the box's width.
        box->setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        box->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
}

bool Control::Locked() {
    Live();
    return mState->locked;
}

void Control::SetLocked(bool value) {
    QWidget* w = Live();
    mState->locked = value;
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setReadOnly(value);
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        box->setReadOnly(value);
        box->setTextInteractionFlags(value ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                           : Qt::TextEditorInteraction);
    }
}

int32_t Control::MaxLength() {
    Live();
    return mState->maxLength;
}

void Control::SetMaxLength(int32_t value) {
    QWidget* w = Live();
    if (value < 0) rt::Raise(rt::errInvalidPropertyValue);
    mState->maxLength = value;
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setMaxLength(value == 0 ? 32767 : value);
}

std::string Control::PasswordChar() {
    Live();
    return mState->passwordChar;
}

void Control::SetPasswordChar(const std::string& value) {
    QWidget* w = Live();
    mState->passwordChar = value.substr(0, 1);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setEchoMode(value.empty() ? QLineEdit::Normal : QLineEdit::Password);
        // Each hidden character shows as the one given, not as the style's bullet.
        const QString mask = Q(mState->passwordChar);
        line->setStyleSheet(
            value.empty() || mask.isEmpty()
                ? QString()
                : QString("QLineEdit { lineedit-password-character: %1; }").arg(mask.at(0).unicode()));
    }
}

int32_t Control::SelStart() {
    QWidget* w = Live();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) return box->textCursor().selectionStart();
    return 0;
}

void Control::SetSelStart(int32_t value) {
    QWidget* w = Live();
    if (value < 0) rt::Raise(rt::errInvalidPropertyValue);
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setCursorPosition(std::min<int32_t>(value, static_cast<int32_t>(line->text().size())));
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(std::min(value, box->document()->characterCount() - 1));
        box->setTextCursor(cursor);
    }
}

int32_t Control::SelLength() {
    QWidget* w = Live();
    if (auto* line = qobject_cast<QLineEdit*>(w)) return static_cast<int32_t>(line->selectedText().size());
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
        const QTextCursor cursor = box->textCursor();
        return cursor.selectionEnd() - cursor.selectionStart();
    }
    return 0;
}

void Control::SetSelLength(int32_t value) {
    QWidget* w = Live();
    if (value < 0) rt::Raise(rt::errInvalidPropertyValue);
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

std::string Control::SelText() {
    QWidget* w = Live();
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->selectedText().toStdString();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w))
        return WithCrLf(box->textCursor().selectedText().replace(QChar(0x2029), '\n'));
    return {};
}

// ---- values ----

int32_t Control::Value() {
    QWidget* w = Live();
    if (auto* check = qobject_cast<QCheckBox*>(w))
        return check->checkState() == Qt::Checked            ? vbChecked
               : check->checkState() == Qt::PartiallyChecked ? vbGrayed
                                                             : vbUnchecked;
    if (auto* option = qobject_cast<QRadioButton*>(w)) return option->isChecked() ? -1 : 0;
    return mState->value;
}

void Control::SetValue(int32_t value) {
    QWidget* w = Live();
    if (auto* check = qobject_cast<QCheckBox*>(w)) {
        if (value < vbUnchecked || value > vbGrayed) rt::Raise(rt::errInvalidPropertyValue);
        // The user's clicks toggle between ticked and clear; only code sets the grey state.
        check->setTristate(value == vbGrayed);
        check->setCheckState(value == vbChecked  ? Qt::Checked
                             : value == vbGrayed ? Qt::PartiallyChecked
                                                 : Qt::Unchecked);
        return;
    }
    if (auto* option = qobject_cast<QRadioButton*>(w)) {
        option->setChecked(value != 0);
        return;
    }
    mState->value = value;
}

// ---- pictures ----

void Control::SetPicture(HBITMAP bitmap) {
    auto* image = dynamic_cast<ImageWidget*>(Live());
    if (!image) rt::Raise(rt::errMethodNotSupported);
    mState->picture = bitmap;
    image->bitmap = bitmap;
    image->icon = QImage();
    const platform::gdi::PixelView view = platform::gdi::BitmapPixels(bitmap);
    if (mKind == ControlKind::Image && !image->stretch && view.pixels) {
        mState->width = ToTwips(view.width);
        mState->height = ToTwips(view.height);
        ApplyGeometry();
    }
    image->update();
}

void Control::SetPicture(HICON icon) {
    QWidget* w = Live();
    if (auto* button = dynamic_cast<ButtonWidget*>(w)) {
        mState->picture = icon;
        button->picture = IconImage(icon);
        button->update();
        return;
    }
    auto* image = dynamic_cast<ImageWidget*>(w);
    if (!image) rt::Raise(rt::errMethodNotSupported);
    mState->picture = icon;
    image->bitmap = nullptr;
    image->icon = IconImage(icon);
    if (mKind == ControlKind::Image && !image->stretch && !image->icon.isNull()) {
        mState->width = ToTwips(image->icon.width());
        mState->height = ToTwips(image->icon.height());
        ApplyGeometry();
    }
    image->update();
}

HANDLE Control::Picture() {
    Live();
    return mState->picture;
}

void Control::SetStretch(bool value) {
    if (auto* image = dynamic_cast<ImageWidget*>(Live())) {
        image->stretch = value;
        image->update();
    }
}

int32_t Control::BorderStyle() {
    Live();
    return mState->borderStyle;
}

void Control::SetBorderStyle(int32_t value) {
    QWidget* w = Live();
    mState->borderStyle = value;
    if (auto* frame = dynamic_cast<QFrame*>(w))
        frame->setFrameStyle(value ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setFrame(value != 0);
    if (auto* shape = dynamic_cast<ShapeWidget*>(w)) {
        shape->borderWidth = value ? std::max(1, shape->borderWidth) : 0;
        shape->update();
    }
}

int32_t Control::ScaleWidth() {
    QWidget* w = Live();
    if (auto* frame = dynamic_cast<QFrame*>(w)) return ToTwips(frame->contentsRect().width());
    return w ? ToTwips(w->width()) : 0;
}

int32_t Control::ScaleHeight() {
    QWidget* w = Live();
    if (auto* frame = dynamic_cast<QFrame*>(w)) return ToTwips(frame->contentsRect().height());
    return w ? ToTwips(w->height()) : 0;
}

// ---- shapes ----

void Control::SetShape(int32_t value) {
    if (value < vbShapeRectangle || value > vbShapeRoundedSquare) rt::Raise(rt::errInvalidPropertyValue);
    if (auto* shape = dynamic_cast<ShapeWidget*>(Live())) {
        shape->shape = value;
        shape->update();
    }
}

void Control::SetBorderColor(OLE_COLOR colour) {
    if (auto* shape = dynamic_cast<ShapeWidget*>(Live())) {
        shape->border = ToQColor(colour);
        shape->update();
    }
}

void Control::SetFillColor(OLE_COLOR colour) {
    if (auto* shape = dynamic_cast<ShapeWidget*>(Live())) {
        shape->fill = ToQColor(colour);
        shape->update();
    }
}

void Control::SetFillStyle(int32_t value) {
    if (auto* shape = dynamic_cast<ShapeWidget*>(Live())) {
        shape->filled = value == 0;
        shape->update();
    }
}

void Control::SetBorderWidth(int32_t pixels) {
    if (pixels < 1 || pixels > 8192) rt::Raise(rt::errInvalidPropertyValue);
    if (auto* shape = dynamic_cast<ShapeWidget*>(Live())) {
        shape->borderWidth = pixels;
        shape->update();
    }
}

void Control::SetLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    auto* shape = dynamic_cast<ShapeWidget*>(Live());
    if (!shape || !shape->line) rt::Raise(rt::errMethodNotSupported);
    shape->lineDown = (x2 >= x1) == (y2 >= y1);
    const int32_t pad = TwipsPerPixel;  // the end points lie inside the widget
    Move(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + pad, std::abs(y2 - y1) + pad);
}

// ---- timers ----

int32_t Control::Interval() {
    Live();
    return mState->interval;
}

void Control::SetInterval(int32_t milliseconds) {
    Live();
    if (milliseconds < 0 || milliseconds > 65535) rt::Raise(rt::errInvalidPropertyValue);
    mState->interval = milliseconds;
    if (!mState->timer) return;
    if (milliseconds > 0 && mState->enabled)
        mState->timer->start(milliseconds);
    else
        mState->timer->stop();
}

// ---- lists ----

void Control::AddItem(const std::string& item, int32_t index) {
    QWidget* w = Live();
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        if (index > list->count()) rt::Raise(rt::errInvalidProcedureCall);
        list->insertItem(index < 0 ? list->count() : index, Q(item));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (index > combo->count()) rt::Raise(rt::errInvalidProcedureCall);
        combo->insertItem(index < 0 ? combo->count() : index, Q(item));
        if (combo->currentIndex() >= 0 && combo->count() == 1) combo->setCurrentIndex(-1);
    } else {
        rt::Raise(rt::errMethodNotSupported);
    }
}

void Control::RemoveItem(int32_t index) {
    if (index < 0 || index >= ListCount()) rt::Raise(rt::errInvalidProcedureCall);
    QWidget* w = Live();
    if (auto* list = qobject_cast<QListWidget*>(w)) delete list->takeItem(index);
    if (auto* combo = qobject_cast<QComboBox*>(w)) combo->removeItem(index);
}

void Control::Clear() {
    QWidget* w = Live();
    if (auto* list = qobject_cast<QListWidget*>(w))
        list->clear();
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->clear();
    else if (mKind == ControlKind::TextBox)
        SetText("");
}

int32_t Control::ListCount() {
    QWidget* w = Live();
    if (auto* list = qobject_cast<QListWidget*>(w)) return list->count();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->count();
    return 0;
}

int32_t Control::ListIndex() {
    QWidget* w = Live();
    if (auto* list = qobject_cast<QListWidget*>(w)) return list->currentRow();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentIndex();
    return -1;
}

void Control::SetListIndex(int32_t index) {
    if (index < -1 || index >= ListCount()) rt::Raise(rt::errInvalidPropertyValue);
    QWidget* w = Live();
    if (auto* list = qobject_cast<QListWidget*>(w)) list->setCurrentRow(index);
    if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentIndex(index);
}

std::string Control::List(int32_t index) {
    QWidget* w = Live();
    if (index < 0 || index >= ListCount()) return {};
    if (auto* list = qobject_cast<QListWidget*>(w)) return list->item(index)->text().toStdString();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->itemText(index).toStdString();
    return {};
}

}  // namespace forms
