// Timers on the clock's tick, one per loaded window.
#include "forms/Timer.h"

#include "forms/Internal.h"
#include "forms/TimerClock.h"
#include "rt/Error.h"

namespace forms {

Timer::Timer(Form* form, std::string name, int16_t index)
    : Control(form, ControlKind::Timer, std::move(name), index) {}

Timer::~Timer() = default;

// Runs at each load: the interval goes back to 0 and a new clock timer fires Tick, so it stays
// idle until an interval is set. It has no widget.
QWidget* Timer::CreateWidget(QWidget*) {
    mInterval = 0;
    mTimer = std::make_unique<ClockTimer>(Fire(Tick));
    return nullptr;  // no window of its own
}

// Destroying the clock timer stops it; Apply then does nothing until the next load.
void Timer::WidgetDestroyed() {
    mTimer.reset();
}

void Timer::Apply() {
    if (!mTimer) return;
    // An interval of 0 or a disabled timer stops it.
    if (Enabled() && mInterval > 0)
        mTimer->Start(mInterval);
    else
        mTimer->Stop();
}

void Timer::SetEnabled(bool value) {
    Control::SetEnabled(value);
    Apply();
}

void Timer::SetInterval(int32_t milliseconds) {
    LiveWidget();
    // Checked before storing: an out-of-range value raises and keeps the old interval.
    if (milliseconds < 0 || milliseconds > 65535) rt::Raise(rt::errInvalidPropertyValue);
    mInterval = milliseconds;
    Apply();
}

}  // namespace forms
