// Window timers on the system clock's tick. The platform notices a timer's expiry only at a tick of its
// clock, 64 a second by default, and never sooner than its shortest timer period (USER_TIMER_MINIMUM,
// 10 ms): a timer's period is its interval rounded up to whole clock ticks, and every timer due at one
// clock tick runs in the same wake-up of the process. So a 1 ms timer ticks 64 times a second, and two
// timers wake the process no more often than the faster of them.
//
//   forms::ClockTimer poll([] { Poll(); });
//   poll.Start(1);    // first tick at the clock tick after 10 ms, then at every clock tick
//   poll.Stop();
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace forms {

// The system clock's tick: the resolution of window timers.
constexpr std::chrono::nanoseconds kClockTick{15'625'000};
// The shortest timer period, in milliseconds: a shorter interval takes it.
constexpr int32_t kShortestTimerPeriod = 10;

// Clock ticks from one tick of a timer of `milliseconds` (above 0) to its next.
int64_t TimerTicks(int32_t milliseconds);
// The clock tick that is under way: the ticks of the steady clock so far.
int64_t ClockTickNow();
// How many times the timers have woken the process (for tests and measurements).
uint64_t ClockTimerWakes();

// One timer on the clock. A tick comes through the event loop; it is not run again while its handler
// runs (a modal window shown from it), and ticks missed meanwhile do not pile up.
class ClockTimer {
  public:
    explicit ClockTimer(std::function<void()> tick);
    ~ClockTimer();
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;
    // (Re)starts the count: the first tick comes at the clock tick that ends the interval.
    void Start(int32_t milliseconds);
    void Stop();

    struct Entry;

  private:
    std::shared_ptr<Entry> mEntry;
};

}  // namespace forms
