// The pointer's position and the window under a point. Both are asked by polling timers up to 64 times a
// second; on an X display each answer from Qt is a round trip to the server, so the answers are
// kept until an event could have changed them: a mouse event, the pointer entering or leaving one of our
// windows, a widget shown, hidden, moved, resized, restacked or removed. While the pointer is outside our
// windows we see none of its moves, so the position is then asked every time. Nor is it kept after the
// display reports a crossing that Qt passes over (another program grabbing the pointer sends one, and the
// pointer's moves then reach no window of ours), until Qt reports the pointer over our window again. So a
// pointer resting on a window of ours costs no round trip at all. The window under any other point is
// kept at most a tenth of a second, since other programs' windows move there without telling us.
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <cstring>

#include "forms/Internal.h"
#include "forms/WindowTable.h"
#include "gdi/qtapp.h"

namespace forms {
namespace {

constexpr qint64 kLongestKeptMs = 100;  // the window under a point not the pointer's

class PointerWatch : public QObject, public QAbstractNativeEventFilter {
  public:
    PointerWatch() {
        qApp->installEventFilter(this);
        qApp->installNativeEventFilter(this);
        clock.start();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
                confirmed = true;
                ++generation;
                break;
            case QEvent::Leave:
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

    // Sees the display's events before Qt turns them into its own, if it does. Every X event starts with
    // its code (the top bit marks one sent by another client); an XInput 2 event is a generic one with its
    // own type after the first eight bytes.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        constexpr uint8_t kLeaveNotify = 8, kGenericEvent = 35;
        constexpr uint16_t kXILeave = 8;
        if (eventType != "xcb_generic_event_t" || !message) return false;
        const auto* bytes = static_cast<const uint8_t*>(message);
        const uint8_t code = bytes[0] & 0x7F;
        uint16_t generic = 0;
        if (code == kGenericEvent) std::memcpy(&generic, bytes + 8, sizeof generic);
        if (code == kLeaveNotify || generic == kXILeave) {
            confirmed = false;
            ++generation;
        }
        return false;
    }

    uint64_t generation = 1;  // 0: nothing kept yet
    QElapsedTimer clock;
    // Qt's last word on the pointer came after the display's: no crossing it passed over since.
    bool confirmed = true;  // made before the first window of ours is, so no crossing went unseen

    bool over = false;  // the pointer over one of our windows, as of overTaken
    uint64_t overTaken = 0;

    QPoint position;
    uint64_t positionTaken = 0;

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

}  // namespace

void WatchPointer() {
    Watch();
}

namespace {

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

// True while the kept position is the pointer's: it rests over a window of ours, whose every move and
// crossing reach us as events, and none came since it was taken.
bool PositionHolds(const PointerWatch& w) {
    return w.positionTaken == w.generation && w.confirmed && PointerOverOurWindow();
}

}  // namespace
}  // namespace forms

// Keeps the screen coordinates of the pointer in pixels; FALSE for a null pointer.
BOOL GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint || !platform::EnsureQtApplication()) return FALSE;
    forms::PointerWatch& w = forms::Watch();
    if (!forms::PositionHolds(w)) {
        w.position = QCursor::pos();
        w.positionTaken = w.generation;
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
    const bool kept = at == w.point && w.underTaken == w.generation && (w.under || w.underNone) &&
                      ((at == w.position && forms::PositionHolds(w)) ||
                       w.clock.elapsed() - w.underAt < forms::kLongestKeptMs);
    if (!kept) {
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
