// Reports from any thread at the windows: window work runs on the thread that owns the windows, and a report
// made on another thread waits its turn for the one dialog (the nested-error rule is the core's,
// errorlib/Reporting.h).
#pragma once
#include <functional>
#include <mutex>
#include <type_traits>

#include "errorlib/Reporting.h"
#include "forms/Form.h"

namespace orbalt {

// True on the toolkit's application thread, and on any thread while there is no application yet.
bool IsWindowThread();

// Runs `Work` on the window thread and waits for it; any failure of it is raised here. At once when this
// is the window thread.
void OnWindowThread(const std::function<void()>& Work);

// One report's turn at the windows. On the window thread its work runs at once; from another thread the
// first Run waits until no other thread's report holds the windows and none of the window thread's own
// is in progress, and the turn is kept until this object ends.
class WindowTurn {
  public:
    void Run(const std::function<void()>& Work);

  private:
    std::unique_lock<std::mutex> mTurn;
};

// Runs `Release` as a thread ends. The window thread's objects stay to the end of the process: its
// windows must never be destroyed after the toolkit. Another thread's object that still has a window is
// released on the window thread, which owns the widgets; without a toolkit left it is kept.
void ReleaseAtThreadEnd(std::function<void()> Release, bool HasWindow);

// A thread's own object of a kind (a library window, the current request), made at its first use and
// released when the thread ends, so a thread that reported keeps nothing once it is gone.
template <class T>
class ThreadOwned {
  public:
    explicit ThreadOwned(T* Object) : mObject(Object) {}
    ~ThreadOwned() {
        T* Object = mObject;
        if constexpr (std::is_base_of_v<forms::Form, T>)
            ReleaseAtThreadEnd([Object] { Object->Release(); }, Object->IsLoaded());
        else
            ReleaseAtThreadEnd([Object] { delete Object; }, false);
    }
    ThreadOwned(const ThreadOwned&) = delete;
    ThreadOwned& operator=(const ThreadOwned&) = delete;
    T& operator*() const { return *mObject; }

  private:
    T* mObject;
};

}  // namespace orbalt
