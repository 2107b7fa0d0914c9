// Fails a test that would hang: when the watched stretch has not ended in time, the process ends with a
// message naming it, so a deadlock is a failed test rather than a stuck run.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class Watchdog {
  public:
    Watchdog(std::string what, std::chrono::seconds limit) : mWhat(std::move(what)) {
        mThread = std::thread([this, limit] {
            std::unique_lock<std::mutex> hold(mLock);
            if (mEnded.wait_for(hold, limit, [this] { return mDone; })) return;
            std::fprintf(stderr, "deadlock: %s did not end within %lld s\n", mWhat.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(3);
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mDone = true;
        }
        mEnded.notify_all();
        mThread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::string mWhat;
    std::mutex mLock;
    std::condition_variable mEnded;
    bool mDone = false;
    std::thread mThread;
};
