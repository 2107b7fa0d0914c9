// SendKeys and the timers of user controls: the two services a control uses without a form of its own.
#include "forms/Form.h"
#include "forms/OwnTimerTestHooks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "forms/Internal.h"
#include "forms/TimerClock.h"
#include "gdi/qtapp.h"
#include "rt/Error.h"

namespace forms {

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
