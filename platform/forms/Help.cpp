// Context help: the help table, the help numbers of controls, F1 and What's This through one application
// event filter.
#include "forms/Help.h"
#include "forms/HelpTestHooks.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QWhatsThis>

#include <map>

#include "forms/Form.h"
#include "forms/Internal.h"

namespace forms {

namespace {

std::map<int32_t, std::string>& Table() {
    static std::map<int32_t, std::string> table;
    return table;
}

std::string gLastShown;

// The control a widget belongs to (the widget or one of its parents), or nullptr.
Control* ControlAround(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property("kesmoControl").isValid()) return ControlOfWidget(w);
    return nullptr;
}

void Show(QWidget* w, QPoint global, const std::string& text) {
    gLastShown = text;
    TraceKeys("help " + text);
    QWhatsThis::showText(global, QString::fromStdString(text), w);
}

class HelpFilter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::ShiftModifier && ControlAround(w)) {
                // The desktop's key for What's This: the next click shows that control's text, as after
                // the caption's button (X11 window managers draw no such button).
                TraceKeys("whatsthis");
                QWhatsThis::enterWhatsThisMode();
                return true;
            }
            if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
            Control* control = ControlAround(w);
            if (!control) return false;
            const std::string text = HelpText(control->HelpContextID());
            if (text.empty()) return false;
            QWidget* cw = control->Widget();
            Show(cw, cw->mapToGlobal(QPoint(cw->width() / 2, cw->height())), text);
            return true;
        }
        if (event->type() == QEvent::WhatsThis || event->type() == QEvent::QueryWhatsThis) {
            Control* control = ControlAround(w);
            if (!control) return false;
            const std::string text = HelpText(control->HelpContextID());
            if (text.empty()) return false;
            if (event->type() == QEvent::WhatsThis)
                Show(w, static_cast<QHelpEvent*>(event)->globalPos(), text);
            event->accept();
            return true;
        }
        return false;
    }
};

// Installed once Qt runs and the first help number or text is set.
void EnsureFilter() {
    static HelpFilter* filter = nullptr;
    if (filter || !qApp) return;
    filter = new HelpFilter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace

void SetHelpText(int32_t contextId, const std::string& text) {
    if (text.empty())
        Table().erase(contextId);
    else
        Table()[contextId] = text;
    EnsureFilter();
}

std::string HelpText(int32_t contextId) {
    const auto found = Table().find(contextId);
    return found == Table().end() || contextId == 0 ? std::string() : found->second;
}

std::string LastHelpShown() {
    return gLastShown;
}

// ---- help numbers of controls, the What's This button ----

int32_t Control::HelpContextID() {
    Live();
    return mState->helpContextId;
}
void Control::SetHelpContextID(int32_t value) {
    Live();
    mState->helpContextId = value;
    EnsureFilter();
}

void Form::SetWhatsThisButton(bool value) {
    EnsureLoaded();
    mState->whatsThisButton = value;
    ApplyFrame();
    EnsureFilter();
}

// ---- the custom pointer ----

void Control::SetMouseIcon(HICON icon) {
    Live();
    mState->mouseIcon.reset();
    const QImage image = IconImage(icon);
    ICONINFO info{};
    if (!image.isNull() && GetIconInfo(icon, &info)) {
        mState->mouseIcon = QCursor(QPixmap::fromImage(image), static_cast<int>(info.xHotspot),
                                    static_cast<int>(info.yHotspot));
        if (info.hbmMask) DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
    }
    ApplyPointer();
}

}  // namespace forms
