// Window timers on the clock's tick: one Qt timer, set for the next clock tick at which some timer is due.
#include "forms/TimerClock.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <limits>
#include <ratio>
#include <utility>
#include <vector>

namespace forms {

struct ClockTimer::Entry {
    std::function<void()> tick;
    int64_t period = 0;    // clock ticks between ticks; 0 while stopped
    int64_t due = 0;       // the clock tick of the next tick
    uint64_t start = 0;    // counts the starts, so that a timer restarted meanwhile is not run early
    uint64_t runs = 0;     // counts the ticks run
    bool running = false;  // its handler is on the stack
};

namespace {

using Clock = std::chrono::steady_clock;
using Entry = ClockTimer::Entry;

class Alarm : public QObject {
  public:
    using QObject::QObject;
    QBasicTimer timer;

  protected:
    void timerEvent(QTimerEvent* event) override;
};

struct Grid {
    std::vector<std::shared_ptr<Entry>> started;  // in the order they started: the order ticks run in
    QPointer<Alarm> alarm;
    int64_t armedFor = -1;  // the clock tick the alarm is set for
    uint64_t wakes = 0;

    // Sets the alarm for the first clock tick at which a timer not running is due, or stops it.
    void Arm() {
        int64_t next = std::numeric_limits<int64_t>::max();
        for (const auto& e : started)
            if (!e->running) next = std::min(next, e->due);
        if (next == std::numeric_limits<int64_t>::max()) {
            if (alarm) alarm->timer.stop();
            armedFor = -1;
            return;
        }
        if (next == armedFor && alarm && alarm->timer.isActive()) return;
        if (!alarm) {
            if (!QCoreApplication::instance()) return;
            alarm = new Alarm(QCoreApplication::instance());
        }
        // Never early: the Qt timer fires once its whole milliseconds have passed.
        const auto wait = next * kClockTick - Clock::now().time_since_epoch();
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, Clock::duration::zero()));
        alarm->timer.start(static_cast<int>(ms.count()), Qt::PreciseTimer, alarm);
        armedFor = next;
    }

    void Remove(const Entry* entry) {
        std::erase_if(started, [entry](const auto& e) { return e.get() == entry; });
    }

    // Runs every timer due by now, each once: the next tick of each is counted from this clock tick.
    void Wake() {
        ++wakes;
        armedFor = -1;
        const int64_t now = ClockTickNow();
        struct Due {
            std::shared_ptr<Entry> entry;
            uint64_t start, runs;
        };
        std::vector<Due> due;
        for (const auto& e : started)
            if (!e->running && e->due <= now) {
                e->due = now + e->period;
                due.push_back({e, e->start, e->runs});
            }
        Arm();  // before the handlers: a modal window shown by one lets the timers tick
        for (const Due& d : due) {
            Entry& e = *d.entry;
            // Not if stopped or restarted by a handler before it, or run meanwhile by a modal loop.
            if (e.period == 0 || e.start != d.start || e.runs != d.runs || e.running) continue;
            ++e.runs;
            e.running = true;
            auto tick = e.tick;  // a handler may replace or end its timer
            tick();
            e.running = false;
        }
        if (!due.empty()) Arm();
    }
};

// An interval as the platform takes it: no shorter than its shortest period.
std::chrono::nanoseconds Interval(int32_t milliseconds) {
    return std::chrono::milliseconds(std::max(milliseconds, kShortestTimerPeriod));
}

// Whole clock ticks in `span`, a part of a tick counting as one.
int64_t TicksCovering(std::chrono::nanoseconds span) {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 64>>;
    static_assert(Ticks(1) == kClockTick);
    return std::chrono::ceil<Ticks>(span).count();
}

Grid& TheGrid() {
    static Grid& grid = *new Grid;  // never destroyed: a timer of static storage may stop after exit began
    return grid;
}

void Alarm::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer.timerId()) TheGrid().Wake();
}

}  // namespace

int64_t TimerTicks(int32_t milliseconds) {
    return TicksCovering(Interval(milliseconds));
}

int64_t ClockTickNow() {
    return Clock::now().time_since_epoch() / kClockTick;
}

uint64_t ClockTimerWakes() {
    return TheGrid().wakes;
}

ClockTimer::ClockTimer(std::function<void()> tick) : mEntry(std::make_shared<Entry>()) {
    mEntry->tick = std::move(tick);
}

ClockTimer::~ClockTimer() {
    Stop();
}

void ClockTimer::Start(int32_t milliseconds) {
    Grid& grid = TheGrid();
    grid.Remove(mEntry.get());
    ++mEntry->start;
    mEntry->period = TimerTicks(milliseconds);
    // The expiry is noticed at the first clock tick at or after it.
    mEntry->due = TicksCovering(Clock::now().time_since_epoch() + Interval(milliseconds));
    grid.started.push_back(mEntry);
    grid.Arm();
}

void ClockTimer::Stop() {
    if (mEntry->period == 0) return;
    mEntry->period = 0;
    Grid& grid = TheGrid();
    grid.Remove(mEntry.get());
    grid.Arm();
}

}  // namespace forms
