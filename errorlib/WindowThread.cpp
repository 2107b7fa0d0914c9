#include "errorlib/WindowThread.h"

#include "forms/WindowThread.h"

#include <future>
#include <memory>
#include <utility>

namespace orbalt {

namespace {
// Held by the report of a thread other than the window thread while it uses the windows.
std::mutex gWindows;

struct HandedOver {
    std::function<void()> Work;
    bool WaitForReport;
    std::promise<void> Done;
};

void RunHandedOver(const std::shared_ptr<HandedOver>& Job);

// Without a toolkit left the job is dropped, and its waiter gets the broken promise instead of waiting on.
void Queue(const std::shared_ptr<HandedOver>& Job) {
    forms::PostToWindowThread([Job] { RunHandedOver(Job); });
}

void RunHandedOver(const std::shared_ptr<HandedOver>& Job) {
    if (Job->WaitForReport && ReportsInProgress() > 0) {
        // The window thread's own report is on screen: this one comes once it has ended, from the event loop
        // rather than inside that report's unwinding.
        AfterReports([Job] { Queue(Job); });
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
    return !forms::HasWindowThread() || forms::IsWindowThread();
}

void OnWindowThread(const std::function<void()>& Work) {
    HandOver(Work, false);
}

void ReleaseAtThreadEnd(std::function<void()> Release, bool HasWindow) {
    if (forms::IsWindowThread()) return;
    if (!HasWindow)
        Release();
    else
        forms::PostToWindowThread(std::move(Release));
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
