// The pointer's position and the window under a point. Both are asked by polling timers up to a thousand
// times a second; on an X display each answer from Qt is a round trip to the server, so the answers are
// kept until an event could have changed them: a mouse event, the pointer entering or leaving one of our
// windows, a widget shown, hidden, moved, resized, restacked or removed. While the pointer is outside our
// windows we see none of its moves, so the position is then asked every time; and no answer is kept longer
// than a tenth of a second, for moves that reach no window of ours (another program grabbing the pointer).
#include <windows.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "forms/Internal.h"
#include "forms/WindowTable.h"
#include "forms/qtapp.h"

namespace forms {
namespace {

constexpr qint64 kLongestKeptMs = 100;

class PointerWatch : public QObject {
  public:
    PointerWatch() {
        qApp->installEventFilter(this);
        clock.start();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::Leave:
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
            case QEvent::ZOrderChange:
            case QEvent::ParentChange:
            case QEvent::ChildRemoved:
            case QEvent::WindowStateChange:
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate:
            case QEvent::Expose:
                ++generation;
                break;
            default:
                break;
        }
        return false;
    }

    // True while an answer taken at `taken` still holds.
    bool Holds(uint64_t taken, qint64 at) const {
        return taken == generation && clock.elapsed() - at < kLongestKeptMs;
    }

    uint64_t generation = 1;  // 0: nothing kept yet
    QElapsedTimer clock;

    QPoint position;
    uint64_t positionTaken = 0;
    qint64 positionAt = 0;

    QPoint point;
    QPointer<QWidget> under;
    bool underNone = false;
    uint64_t underTaken = 0;
    qint64 underAt = 0;
};

bool IsControlOrForm(QWidget* widget) {
    return widget->property("kesmoControl").isValid() || dynamic_cast<FormWindow*>(widget);
}

// The innermost control or form window holding `widget`; else its top-level window.
QWidget* ControlOrForm(QWidget* widget) {
    for (QWidget* x = widget; x; x = x->parentWidget())
        if (IsControlOrForm(x)) return x;
    return widget->window();
}

// Qt's own record of the crossings the display reported: true while the pointer is over one of our
// windows, where each of its moves reaches us as an event.
bool PointerOverOurWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->underMouse()) return true;
    return false;
}

PointerWatch& Watch() {
    static PointerWatch* watch = new PointerWatch;  // lives with the application, never destroyed before it
    return *watch;
}

}  // namespace
}  // namespace forms

// Keeps the screen coordinates of the pointer in pixels; FALSE for a null pointer.
BOOL GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint || !platform::EnsureQtApplication()) return FALSE;
    forms::PointerWatch& w = forms::Watch();
    if (!w.Holds(w.positionTaken, w.positionAt) || !forms::PointerOverOurWindow()) {
        w.position = QCursor::pos();
        w.positionTaken = w.generation;
        w.positionAt = w.clock.elapsed();
    }
    lpPoint->x = w.position.x();
    lpPoint->y = w.position.y();
    return TRUE;
}

// Keeps the answer of the innermost window under a screen point: a control or a form, 0 for none.
HWND WindowFromPoint(POINT Point) {
    if (!platform::EnsureQtApplication()) return nullptr;
    forms::PointerWatch& w = forms::Watch();
    const QPoint at(Point.x, Point.y);
    if (at != w.point || !w.Holds(w.underTaken, w.underAt) || (!w.under && !w.underNone)) {
        QWidget* found = QApplication::widgetAt(at);
        if (found) found = forms::ControlOrForm(found);
        w.point = at;
        w.under = found;
        w.underNone = !found;
        w.underTaken = w.generation;
        w.underAt = w.clock.elapsed();
    }
    return w.under ? forms::detail::HwndOf(w.under) : nullptr;
}
