// Reports from any thread: window work runs on the thread that owns the windows, a report made on another
// thread waits its turn for the one dialog, and an error raised during a report is nested per thread.
#pragma once
#include <functional>
#include <mutex>

namespace orbalt {

// True on the toolkit's application thread, and on any thread while there is no application yet.
bool IsWindowThread();

// Runs `Work` on the window thread and waits for it; any failure of it is raised here. At once when this
// is the window thread.
void OnWindowThread(const std::function<void()>& Work);

// Marks a report in progress on this thread for its lifetime; an error raised while one is (a timer, a
// handler, the events of a dialog) is nested in it. A report of another thread never is.
class Reporting {
  public:
    Reporting();
    ~Reporting();
    Reporting(const Reporting&) = delete;
    Reporting& operator=(const Reporting&) = delete;
    bool Nested() const { return mNested; }

  private:
    bool mNested;
};

// One report's turn at the windows. On the window thread its work runs at once; from another thread the
// first Run waits until no other thread's report holds the windows and none of the window thread's own
// is in progress, and the turn is kept until this object ends.
class WindowTurn {
  public:
    void Run(const std::function<void()>& Work);

  private:
    std::unique_lock<std::mutex> mTurn;
};

}  // namespace orbalt
