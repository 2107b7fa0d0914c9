// Timers over a QTimer owned by the loaded window.
#include "forms/Timer.h"

#include <QTimer>

#include "forms/Internal.h"
#include "rt/Error.h"

namespace forms {

Timer::Timer(Form* form, std::string name, int16_t index)
    : Control(form, ControlKind::Timer, std::move(name), index) {}

QWidget* Timer::CreateWidget(QWidget* parent) {
    mInterval = 0;
    mTimer = new QTimer(parent);
    QObject::connect(mTimer, &QTimer::timeout, mTimer, Fire(Tick));
    return nullptr;  // no window of its own
}

void Timer::WidgetDestroyed() {
    if (mTimer) mTimer->stop();
    mTimer = nullptr;
}

void Timer::Apply() {
    if (!mTimer) return;
    if (Enabled() && mInterval > 0)
        mTimer->start(mInterval);
    else
        mTimer->stop();
}

void Timer::SetEnabled(bool value) {
    Control::SetEnabled(value);
    Apply();
}

void Timer::SetInterval(int32_t milliseconds) {
    LiveWidget();
    if (milliseconds < 0 || milliseconds > 65535) rt::Raise(rt::errInvalidPropertyValue);
    mInterval = milliseconds;
    Apply();
}

}  // namespace forms
