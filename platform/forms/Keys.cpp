// SendKeys and the timers of user controls, the two services a control uses without a form of its own, and
// the key codes and shift states key events report.
#include "forms/Form.h"
#include "forms/OwnTimerTestHooks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "forms/Internal.h"
#include "forms/TimerClock.h"
#include "forms/UserControl.h"
#include "gdi/qtapp.h"
#include "rt/Error.h"

namespace forms {

int16_t ShiftOf(Qt::KeyboardModifiers modifiers) {
    return static_cast<int16_t>(((modifiers & Qt::ShiftModifier) ? vbShiftMask : 0) |
                                ((modifiers & Qt::ControlModifier) ? vbCtrlMask : 0) |
                                ((modifiers & Qt::AltModifier) ? vbAltMask : 0));
}

// Letters, digits and space as their upper-case characters, the named keys as their virtual-key numbers.
int16_t KeyCodeOf(const QKeyEvent* event) {
    const int key = event->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
        key == Qt::Key_Space)
        return static_cast<int16_t>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<int16_t>(112 + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        default:
            return 0;
    }
}

void SendKeys(const std::string& Keys, bool Wait) {
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (Keys == "+{TAB}")
        modifiers = Qt::ShiftModifier;
    else if (Keys != "{TAB}")
        rt::Raise(rt::errInvalidProcedureCall);
    if (!platform::EnsureQtApplication()) return;
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (!target) return;
    // Shift and Tab arrive as Backtab, as a keyboard sends them.
    const int key = modifiers == Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
    if (Wait) QCoreApplication::sendPostedEvents(target);
}

struct OwnTimer::State {
    explicit State(std::function<void()> tick) : timer(std::move(tick)) {}
    ClockTimer timer;
    bool enabled = false;
    int32_t interval = 0;
    void Apply() {
        if (enabled && interval > 0)
            timer.Start(interval);
        else
            timer.Stop();
    }
};

OwnTimer::OwnTimer() {
    platform::EnsureQtApplication();
    mState = std::make_unique<State>([this] {
        auto handler = Timer;  // a handler may replace itself
        Dispatch(handler);
    });
}

OwnTimer::~OwnTimer() = default;

void OwnTimer::SetEnabled(bool value) {
    mState->enabled = value;
    mState->Apply();
}

bool TimerEnabled(const OwnTimer& timer) {
    return timer.mState->enabled;
}

int32_t TimerInterval(const OwnTimer& timer) {
    return timer.mState->interval;
}

void OwnTimer::SetInterval(int32_t milliseconds) {
    if (milliseconds < 0 || milliseconds > 65535) rt::Raise(rt::errInvalidPropertyValue);
    mState->interval = milliseconds;
    mState->Apply();
}

}  // namespace forms
