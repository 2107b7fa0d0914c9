// Timers: no window; Tick (the Timer event) every Interval milliseconds while Enabled and Interval > 0,
// at the clock's tick (TimerClock.h: a 1 ms interval ticks 64 times a second).
//
//   forms::Timer tmrPoll{this, "tmrPoll"};
//   tmrPoll.Tick = [this] { Poll(); };
//   tmrPoll.SetInterval(500);                     // 380 outside 0 .. 65535
//   tmrPoll.SetEnabled(false);                    // stops it
#pragma once
#include "forms/Control.h"

namespace forms {

class ClockTimer;

class Timer : public Control {
  public:
    Timer(Form* form, std::string name, int16_t index = -1);
    ~Timer() override;
    std::function<void()> Tick;  // the Timer event (the kind's class name takes the event's name)
    void SetEnabled(bool value) override;
    void SetInterval(int32_t milliseconds);

  protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void WidgetDestroyed() override;

  private:
    void Apply();
    std::unique_ptr<ClockTimer> mTimer;  // while the window is loaded
    int32_t mInterval = 0;
};

}  // namespace forms
