#include "errorlib/WindowThread.h"

#include <QCoreApplication>
#include <QThread>

#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace orbalt {

namespace {
thread_local int tReports = 0;
// Held by the report of a thread other than the window thread while it uses the windows.
std::mutex gWindows;

struct HandedOver {
    std::function<void()> Work;
    bool WaitForReport;
    std::promise<void> Done;
};

// On the window thread: the reports handed over while its own report was on screen, waiting for it to end.
thread_local std::vector<std::shared_ptr<HandedOver>> tWaiting;

void RunHandedOver(const std::shared_ptr<HandedOver>& Job);

// Without a toolkit left the job is dropped, and its waiter gets the broken promise instead of waiting on.
void Queue(const std::shared_ptr<HandedOver>& Job) {
    if (QCoreApplication* App = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            App, [Job] { RunHandedOver(Job); }, Qt::QueuedConnection);
}

void RunHandedOver(const std::shared_ptr<HandedOver>& Job) {
    if (Job->WaitForReport && tReports > 0) {
        // The window thread's own report is on screen: this one comes once it has ended.
        tWaiting.push_back(Job);
        return;
    }
    try {
        if (Job->WaitForReport) {
            Reporting Busy;
            Job->Work();
        } else {
            Job->Work();
        }
        Job->Done.set_value();
    } catch (...) {
        Job->Done.set_exception(std::current_exception());
    }
}

void HandOver(const std::function<void()>& Work, bool WaitForReport) {
    if (IsWindowThread()) {
        Work();
        return;
    }
    auto Job = std::make_shared<HandedOver>(HandedOver{Work, WaitForReport, {}});
    std::future<void> Done = Job->Done.get_future();
    Queue(Job);
    Done.get();
}
}  // namespace

bool IsWindowThread() {
    const QCoreApplication* App = QCoreApplication::instance();
    return !App || App->thread() == QThread::currentThread();
}

void OnWindowThread(const std::function<void()>& Work) {
    HandOver(Work, false);
}

void ReleaseAtThreadEnd(std::function<void()> Release, bool HasWindow) {
    QCoreApplication* App = QCoreApplication::instance();
    if (App && App->thread() == QThread::currentThread()) return;
    if (!HasWindow)
        Release();
    else if (App)
        QMetaObject::invokeMethod(App, std::move(Release), Qt::QueuedConnection);
}

Reporting::Reporting() : mNested(tReports > 0) {
    ++tReports;
}

Reporting::~Reporting() {
    // The window thread's last report has ended: what waited for it runs next, from the event loop rather
    // than inside this report's unwinding.
    if (--tReports > 0 || tWaiting.empty()) return;
    for (const auto& Job : std::exchange(tWaiting, {})) Queue(Job);
}

void WindowTurn::Run(const std::function<void()>& Work) {
    if (IsWindowThread()) {
        Work();
        return;
    }
    if (!mTurn) mTurn = std::unique_lock<std::mutex>(gWindows);
    HandOver(Work, true);
}

}  // namespace orbalt
