// Controls: the design state every kind shares, properties over the live widgets, events.
#include "forms/Control.h"

#include <QApplication>

#include <algorithm>

#include "forms/Internal.h"
#include "forms/WindowTable.h"
#include "rt/Error.h"

namespace forms {

Qt::Alignment AlignmentOf(int32_t value) {
    const Qt::Alignment h = value == vbRightJustify ? Qt::AlignRight
                            : value == vbCenter     ? Qt::AlignHCenter
                                                    : Qt::AlignLeft;
    return h | Qt::AlignTop;
}

void CheckAlignment(int32_t value) {
    if (value < vbLeftJustify || value > vbCenter) rt::Raise(rt::errInvalidPropertyValue);
}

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
    return mState->widget.data();
}

void Control::Create(QWidget* parent) {
    const DesignDefaults defaults = Defaults();
    auto fresh = std::make_unique<State>();
    fresh->generation = mForm->mState->generation;
    fresh->tabIndex = 0;
    for (Control* c : mForm->mControls) {
        if (c == this) break;
        ++fresh->tabIndex;
    }
    fresh->borderStyle = defaults.borderStyle;
    fresh->tabStop = defaults.tabStop;
    mState = std::move(fresh);
    QWidget* w = CreateWidget(parent);
    if (!w) return;  // a kind without a window
    if (!mState->tabStop) w->setFocusPolicy(Qt::NoFocus);
    mState->widget = w;
    Connect();
    ApplyGeometry();
    w->show();
}

std::function<void()> Control::Fire(std::function<void()>& event) {
    const uint32_t gen = mState->generation;
    std::function<void()>* target = &event;
    return [this, gen, target] {
        if (mState->generation != gen || !*target) return;
        auto handler = *target;
        Dispatch(handler);
    };
}

Control* ControlOfWidget(const QWidget* w) {
    const QVariant c = w->property("kesmoControl");
    if (!c.isValid()) return nullptr;
    auto* control = reinterpret_cast<Control*>(c.value<quintptr>());
    return control->Widget() == w ? control : nullptr;
}

void Control::Connect() {
    QWidget* w = mState->widget;
    w->setProperty("kesmoControl", QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    w->setProperty("kesmoGeneration", mState->generation);
    if (FormEvents* filter = mForm->mState->window->events) w->installEventFilter(filter);
    ConnectEvents(w);
}

void Control::Destroy() {
    WidgetDestroyed();
    ++mState->generation;
    mState->widget = nullptr;
}

void Control::ReplaceWidget(QWidget* w) {
    QWidget* old = mState->widget;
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
}

const std::string& Control::StoredCaption() const {
    return mState->caption;
}

void Control::SetStoredSize(int32_t width, int32_t height) {
    mState->width = width;
    mState->height = height;
    ApplyGeometry();
}

// ---- geometry, font, colours ----

QRect Control::TargetGeometry() const {
    const int room = Room();
    return QRect(ToPixels(mState->left), ToPixels(mState->top), std::max(0, ToPixels(mState->width)),
                 std::max(0, ToPixels(mState->height)))
        .adjusted(-room, -room, room, room);
}

void Control::ApplyGeometry() {
    QWidget* w = mState->widget;
    if (!w) return;
    w->setGeometry(TargetGeometry());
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
    // A place the widget already has (a label that follows its text sets the same height word after
    // word) tells nobody anything: no resize, no repaint, the image of a user control stays.
    if (QWidget* w = mState->widget; w && w->geometry() == TargetGeometry()) return;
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
    TextChanged();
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

void Control::SetForeColor(OLE_COLOR colour) {
    QWidget* w = Live();
    mState->foreColor = colour;
    if (!w) return;
    QPalette p = w->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::All, role, ToQColor(colour));
    w->setPalette(p);
}

void Control::SetBackColor(OLE_COLOR colour) {
    QWidget* w = Live();
    mState->backColor = colour;
    if (!w) return;
    QPalette p = w->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) p.setColor(role, ToQColor(colour));
    w->setPalette(p);
    w->setAutoFillBackground(mState->backStyle == vbOpaque);
    LookChanged();
}

// ---- texts ----

std::string Control::Caption() {
    Live();
    return mState->caption;
}

void Control::SetCaption(const std::string& value) {
    Live();
    mState->caption = value;
    if (mState->widget) ShowCaption(value);
    TextChanged();
}

std::string Control::Text() {
    return Caption();
}

void Control::SetText(const std::string& value) {
    SetCaption(value);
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
    return w ? w->toolTip().toStdString() : std::string();
}

void Control::SetToolTipText(const std::string& value) {
    if (QWidget* w = Live()) w->setToolTip(QString::fromStdString(value));
}

// ---- state ----

bool Control::Enabled() {
    Live();
    return mState->enabled;
}

// Code that disables or hides the control holding the focus: the desktop leaves the focus with the window
// when it disables it (Qt passes a hidden control's focus on down the tab order), and gives it back when the
// control is usable again, unless the user moved the focus meanwhile (after a check run, Next keeps it; after
// a busy panel, the button that started it has it again).
static void KeepFocusAcross(QWidget* w, bool usable, bool hiding, QPointer<QWidget>& kept,
                            QPointer<QWidget>& inPlace, const std::function<void()>& change) {
    QWidget* top = w->window();
    const auto within = [w](QWidget* f) { return f && (f == w || w->isAncestorOf(f)); };
    const bool keep = !usable && within(top->focusWidget());
    if (keep) {
        kept = top->focusWidget();
        if (!hiding) top->setFocus(Qt::OtherFocusReason);
    }
    change();
    if (keep) inPlace = top->focusWidget();
    if (usable && within(kept) && kept->isEnabled() && kept->isVisibleTo(top)) {
        QWidget* now = top->focusWidget();
        if (!now || now == top || now == inPlace) kept->setFocus(Qt::OtherFocusReason);
        kept = nullptr;
    }
}

void Control::SetEnabled(bool value) {
    QWidget* w = Live();
    mState->enabled = value;
    if (w)
        KeepFocusAcross(w, value, false, mForm->mState->focusOfDisabled, mForm->mState->focusInPlace,
                        [w, value] { w->setEnabled(value); });
}

bool Control::Visible() {
    Live();
    return mState->visible;
}

void Control::SetVisible(bool value) {
    QWidget* w = Live();
    mState->visible = value;
    if (w)
        KeepFocusAcross(w, value, true, mForm->mState->focusOfDisabled, mForm->mState->focusInPlace,
                        [w, value] { w->setVisible(value); });
}

void Control::SetTabIndex(int16_t value) {
    Live();
    std::vector<Control*> order(mForm->mControls);
    std::stable_sort(order.begin(), order.end(),
                     [](Control* a, Control* b) { return a->mState->tabIndex < b->mState->tabIndex; });
    order.erase(std::find(order.begin(), order.end(), this));
    const size_t at = std::min<size_t>(static_cast<size_t>(std::max<int16_t>(value, 0)), order.size());
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), this);
    mForm->mState->tabOrderSet = true;
    ChainTabOrder(order);
}

void Control::ChainTabOrder(const std::vector<Control*>& order) {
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
    if (container && !container->Defaults().holdsControls) rt::Raise(rt::errInvalidPropertyValue);
    if (container && &container->Parent() != mForm) rt::Raise(rt::errInvalidPropertyValue);
    mState->container = container;
    if (!w) return;
    w->setParent(container ? container->Live() : mForm->Window());
    ApplyGeometry();
    w->setVisible(mState->visible);
}

// ---- back and border ----

void Control::SetBackStyle(int32_t value) {
    QWidget* w = Live();
    mState->backStyle = value;
    if (!w) return;
    w->setAutoFillBackground(value == vbOpaque && mState->backColor.has_value());
    LookChanged();
}

void Control::SetBorderStyle(int32_t value) {
    QWidget* w = Live();
    mState->borderStyle = value;
    if (w) ApplyBorderStyle(w, value);
}

void Control::ApplyBorderStyle(QWidget* w, int32_t value) {
    if (auto* frame = dynamic_cast<QFrame*>(w))
        frame->setFrameStyle(value ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
}

}  // namespace forms
