// Screen readers, through Qt's accessibility interface: a window is a frame, or a dialog when it belongs to
// another window or is modal; the surfaces of user controls and picture boxes say what they draw; a control
// hidden by code is no part of its window while hidden; text boxes and lists are named by their labels.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <optional>

#include "forms/Internal.h"
#include "forms/UserControl.h"

namespace forms {

namespace {

// The children a screen reader walks: those not hidden by code (a wizard's other pages, a dialog's other
// panels), so nothing it finds there is out of sight or reachable by Tab.
QWidgetList ShownChildren(const QWidget* parent) {
    QWidgetList shown;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isVisibleTo(parent))
            shown.append(w);
    return shown;
}

// Windows, self-drawn surfaces, picture boxes and link labels. A link, of either kind, is named by its
// words and pressed as its user presses it.
class WidgetAccessible : public QAccessibleWidget {
  public:
    explicit WidgetAccessible(QWidget* w) : QAccessibleWidget(w) {}

    QAccessible::Role role() const override {
        QWidget* w = widget();
        if (w->isWindow())
            return w->windowType() == Qt::Dialog || w->isModal() ? QAccessible::Dialog : QAccessible::Window;
        if (const LabelWidget* label = LabelOf())
            return label->link ? QAccessible::Link : QAccessible::StaticText;
        const QVariant drawn = w->property(kAccessibleRole);
        if (drawn.isValid()) {
            switch (static_cast<AccessibleRole>(drawn.toInt())) {
                case AccessibleRole::Label:
                    return QAccessible::StaticText;
                case AccessibleRole::Link:
                    return QAccessible::Link;
                case AccessibleRole::Panel:
                    return QAccessible::Pane;
            }
        }
        const Control* control = ControlOfWidget(w);
        return control && control->Kind() == ControlKind::Image ? QAccessible::Graphic : QAccessible::Pane;
    }
    QString text(QAccessible::Text t) const override {
        if (const LabelWidget* label = LabelOf();
            label && t == QAccessible::Name && label->accessibleName().isEmpty())
            return label->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (widget()->isWindow() && widget()->isModal()) state.modal = true;
        state.linked = role() == QAccessible::Link;
        return state;
    }
    int childCount() const override { return static_cast<int>(ShownChildren(widget()).size()); }
    QAccessibleInterface* child(int index) const override {
        const QWidgetList shown = ShownChildren(widget());
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index))
                                                  : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object() || !child->object()->isWidgetType()) return -1;
        return static_cast<int>(ShownChildren(widget()).indexOf(static_cast<QWidget*>(child->object())));
    }
    // A link is pressed while it is enabled: a label as Space presses it, a surface as the mouse does.
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (role() == QAccessible::Link && widget()->isEnabled()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name != pressAction() || role() != QAccessible::Link || !widget()->isEnabled())
            return QAccessibleWidget::doAction(name);
        QWidget* w = widget();
        if (LabelOf()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(w, &press);
            return;
        }
        const QPointF at = QRectF(w->rect()).center();
        const QPointF global = w->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        if (widget()) QCoreApplication::sendEvent(w, &release);
    }

  private:
    const LabelWidget* LabelOf() const { return dynamic_cast<const LabelWidget*>(widget()); }
};

QAccessibleInterface* Factory(const QString& /*className*/, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (dynamic_cast<FormWindow*>(w) || dynamic_cast<ImageWidget*>(w) ||
        w->property(kAccessibleRole).isValid())
        return new WidgetAccessible(w);
    return nullptr;
}

// The words a label gives the control it leads to: its last line (a wrapped label's text has none), which
// is the one next to the control, without the colon that ends a caption. The access key's mark is not in
// the text shown.
QString LabelWords(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString words;
    for (auto line = lines.rbegin(); line != lines.rend() && words.isEmpty(); ++line) words = line->trimmed();
    while (words.endsWith(QLatin1Char(':'))) words = words.chopped(1).trimmed();
    return words;
}

struct LabelText {
    QString words;
    bool accessKey = false;
};

// A label (or a label-like user control, one that passes its access key on) not hidden by code.
std::optional<LabelText> AsLabel(Control* c) {
    QWidget* w = c->Widget();
    if (!w || !w->isVisibleTo(w->parentWidget())) return std::nullopt;
    if (c->Kind() == ControlKind::Label) {
        const QString shown = static_cast<QLabel*>(w)->text();
        // The text shown lacks the caption's "&" exactly when the caption marks an access key.
        return LabelText{LabelWords(shown), shown != QString::fromStdString(c->Caption())};
    }
    if (auto* site = dynamic_cast<UserControlSiteBase*>(c)) {
        UserControl* object = site->Object();
        if (object && object->ForwardFocus())
            return LabelText{LabelWords(w->accessibleName()), !object->AccessKeys().empty()};
    }
    return std::nullopt;
}

bool TakesName(const Control* c) {
    return c->Kind() == ControlKind::TextBox || c->Kind() == ControlKind::ListView ||
           c->Kind() == ControlKind::ListBox;
}

// A box first in tab order: the label a reader meets before it, on its row to its left, else above it.
QString LabelByPlace(const std::vector<Control*>& controls, const QWidget* box) {
    const QRect place = box->geometry();
    QString best;
    int bestDistance = 0;
    for (Control* c : controls) {
        QWidget* w = c->Widget();
        if (!w || w->parentWidget() != box->parentWidget()) continue;
        const std::optional<LabelText> label = AsLabel(c);
        if (!label || label->words.isEmpty()) continue;
        const QRect r = w->geometry();
        int distance = -1;
        if (r.right() < place.left() && r.center().y() >= place.top() && r.center().y() <= place.bottom())
            distance = place.left() - r.right();
        else if (r.bottom() < place.top() && r.left() < place.right() && r.right() > place.left())
            distance = place.top() - r.bottom();
        if (distance >= 0 && (best.isEmpty() || distance < bestDistance))
            best = label->words, bestDistance = distance;
    }
    return best;
}

}  // namespace

// Registered for the widget itself (Qt keeps it until the widget goes), so it answers before any factory
// that would take the widget for a plain label.
void RegisterLinkAccessibility(LabelWidget* label) {
    if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(label))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
    QAccessible::registerAccessibleInterface(new WidgetAccessible(label));
}

void InstallAccessibility() {
    static bool installed = false;
    if (installed || !qApp) return;
    installed = true;
    QAccessible::installFactory(Factory);
}

// The name a box or list takes: the label whose access key leads to it (the nearest one before it in tab
// order with an access key, when no control that takes the focus lies between), else the nearest label
// before it, else the label beside or above a box that comes first in tab order.
void Form::NameByLabels() {
    std::vector<Control*> order(mControls);
    std::stable_sort(order.begin(), order.end(),
                     [](Control* a, Control* b) { return a->mState->tabIndex < b->mState->tabIndex; });
    for (size_t i = 0; i < order.size(); ++i) {
        QWidget* box = order[i]->Widget();
        if (!box || !TakesName(order[i]) || box->property("kesmoOwnName").toBool()) continue;
        std::optional<LabelText> nearest, keyed;
        bool first = true;
        for (size_t j = i; j-- > 0 && !keyed;) {
            QWidget* w = order[j]->Widget();
            if (!w) continue;
            if (const std::optional<LabelText> label = AsLabel(order[j])) {
                if (!nearest) nearest = label;
                if (label->accessKey) keyed = label;
            } else if (w->focusPolicy() & Qt::TabFocus) {
                first = false;
                break;
            }
        }
        QString name = keyed ? keyed->words : nearest ? nearest->words : QString();
        if (name.isEmpty() && first) name = LabelByPlace(mControls, box);
        if (box->accessibleName() != name) box->setAccessibleName(name);
    }
}

void Control::SetAccessibleName(const std::string& value) {
    if (QWidget* w = Live()) {
        w->setAccessibleName(QString::fromStdString(value));
        w->setProperty("kesmoOwnName", !value.empty());
    }
}

}  // namespace forms
