// The pointer's position and the window under a point. Both are asked by polling timers up to a hundred
// times a second; on an X display each answer from Qt is a round trip to the server, so the answers are
// kept until an event could have changed them: a mouse event, the pointer entering or leaving one of our
// windows, a widget shown, hidden, moved, resized, restacked or removed. While the pointer is outside our
// windows we see none of its moves, so the position is then asked every time; and no position is kept
// longer than a tenth of a second, for moves that reach no window of ours (another program grabbing the
// pointer). A position asked again and found unchanged also vouches for the window kept under it: what
// lies under a resting pointer changes only by a crossing or one of our own changes, both events.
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

    bool over = false;  // the pointer over one of our windows, as of overTaken
    uint64_t overTaken = 0;

    QPoint position;
    uint64_t positionTaken = 0;
    qint64 positionAt = 0;

    QPoint point;
    QPointer<QWidget> under;
    HWND underHandle = nullptr;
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

PointerWatch& Watch() {
    static PointerWatch* watch = new PointerWatch;  // lives with the application, never destroyed before it
    return *watch;
}

// Qt's own record of the crossings the display reported: true while the pointer is over one of our
// windows, where each of its moves reaches us as an event. Only a crossing or a window shown or hidden
// changes it, and each of those is an event, so it is looked up once per change.
bool PointerOverOurWindow() {
    PointerWatch& w = Watch();
    if (w.overTaken != w.generation) {
        w.over = false;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->underMouse()) w.over = true;
        w.overTaken = w.generation;
    }
    return w.over;
}

}  // namespace
}  // namespace forms

// Keeps the screen coordinates of the pointer in pixels; FALSE for a null pointer.
BOOL GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint || !platform::EnsureQtApplication()) return FALSE;
    forms::PointerWatch& w = forms::Watch();
    if (!w.Holds(w.positionTaken, w.positionAt) || !forms::PointerOverOurWindow()) {
        const QPoint now = QCursor::pos();
        const qint64 at = w.clock.elapsed();
        if (now == w.position && w.point == now && w.underTaken == w.generation) w.underAt = at;
        w.position = now;
        w.positionTaken = w.generation;
        w.positionAt = at;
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
        w.underHandle = forms::detail::HwndOf(found);
        w.underNone = !found;
        w.underTaken = w.generation;
        w.underAt = w.clock.elapsed();
    }
    return w.under ? w.underHandle : nullptr;
}
