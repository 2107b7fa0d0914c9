// Ends the process once the window titled "Kesmo Marlop" has painted for the first time: the start-up
// programs of marlop_bench stop there, so what the operating system counts for them is start to first paint.
#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace firstpaint {

// The process's CPU time at the paint, in nanoseconds, as one line on the descriptor named by
// KESMO_FIRSTPAINT_FD (when set): the figure without the exit's own work of taking the process down.
inline void ReportCpu() {
    const char* fd = std::getenv("KESMO_FIRSTPAINT_FD");
    if (!fd) return;
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%lld\n", cpu.tv_sec * 1000000000LL + cpu.tv_nsec);
    if (n > 0 && write(std::atoi(fd), line, static_cast<size_t>(n)) < 0) std::_Exit(2);
}

class ExitAfterPaint : public QObject {
  public:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Paint && target->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(target);
            // The exit waits for the event loop, so the rest of the window paints and reaches the screen.
            if (widget->isWindow() && widget->windowTitle() == QLatin1String("Kesmo Marlop"))
                QTimer::singleShot(0, [] {
                    ReportCpu();
                    std::_Exit(0);
                });
        }
        return false;
    }
};

// Call with the application made and before the event loop runs.
inline void ExitAfterFirstPaint() {
    static ExitAfterPaint filter;
    QCoreApplication::instance()->installEventFilter(&filter);
}

}  // namespace firstpaint
