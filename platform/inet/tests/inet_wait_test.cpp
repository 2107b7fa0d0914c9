// A fetch that waits on the window thread lets the window events run (timers, repaints, posted events, in
// order), can be aborted or closed from one of them, and stays sound when a handler starts a fetch of its
// own; off the window thread the wait is the plain one. Real Qt (offscreen) against loopback servers.
#include <gtest/gtest.h>

#include <winbase.h>
#include <wininet.h>

#include <QApplication>
#include <QPaintEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "LoopbackServers.h"
#include "gdi/qtapp.h"
#include "inet/FetchControl.h"

#include <chrono>
#include <string>
#include <vector>

using inettest::RawServer;
using Clock = std::chrono::steady_clock;

namespace {

int64_t MsSince(Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - at).count();
}

// The head at once, then the body a byte every `gapMs`.
RawServer::Handler Trickle(std::string body, int gapMs) {
    return [body, gapMs](int fd, const std::string&, const std::atomic<bool>& stopping) {
        inettest::sendAll(fd,
                          "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
        for (size_t i = 0; i < body.size() && !stopping; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            if (!inettest::sendAll(fd, body.substr(i, 1))) return;
        }
    };
}

void Silent(int, const std::string&, const std::atomic<bool>& stopping) {
    for (int i = 0; i < 500 && !stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

struct Outcome {
    BOOL sent = FALSE;
    BOOL readOk = FALSE;
    DWORD error = 0;  // of the send, or of the read that failed
    std::string body;
};

// One GET on its own session; the request handle stays reachable for event handlers.
class Exchange {
  public:
    explicit Exchange(int port) {
        session = InternetOpenA("Kesmo Test 1.0.9", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        connect = InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(port), nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0, 0);
        request =
            HttpOpenRequestA(connect, "GET", "/", "HTTP/1.0", nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
    }
    ~Exchange() { InternetCloseHandle(session); }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    Outcome run() const {
        Outcome o;
        o.sent = HttpSendRequestA(request, nullptr, 0, nullptr, 0);
        if (!o.sent) {
            o.error = GetLastError();
            return o;
        }
        char buf[2048];
        while (true) {
            DWORD got = 0;
            o.readOk = InternetReadFile(request, buf, sizeof buf, &got);
            if (!o.readOk) {
                o.error = GetLastError();
                return o;
            }
            if (got == 0) return o;
            o.body.append(buf, got);
        }
    }

    HINTERNET session = nullptr, connect = nullptr, request = nullptr;
};

// Runs `handler` once after `ms`; the timer ends with its scope, so a handler never outlives what it uses.
template <class Handler>
void After(QTimer& timer, int ms, Handler handler) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, handler);
    timer.start(ms);
}

Outcome Fetch(int port) {
    return Exchange(port).run();
}

class PaintCounter : public QWidget {
  public:
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class Recorder : public QObject {
  public:
    std::vector<int> seen;

  protected:
    bool event(QEvent* e) override {
        if (e->type() < QEvent::User) return QObject::event(e);
        seen.push_back(e->type() - QEvent::User);
        return true;
    }
};

class InetWaitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_NE(platform::EnsureQtApplication(), nullptr); }
};

// A Cancel pressed while the fetch waits for the head, or in the middle of a slow body, ends it at once
// with the cancelled error; later reads of that request fail the same way, and the next fetch is normal.
TEST_F(InetWaitTest, AnAbortFromAPumpedEventEndsTheFetchAtOnce) {
    const struct {
        const char* what;
        RawServer::Handler server;
        bool sent;
    } cases[] = {
        {"waiting for the head", Silent, false},
        {"in the middle of a slow body", Trickle(std::string(50, 'x'), 100), true},
    };
    RawServer quick(RawServer::answer("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    for (const auto& c : cases) {
        RawServer server(c.server);
        Exchange exchange(server.port());
        Clock::time_point abortedAt{};
        QTimer cancel;
        After(cancel, 300, [&] {
            abortedAt = Clock::now();
            inet::AbortFetchesOnThisThread();
        });
        const auto began = Clock::now();
        const Outcome o = exchange.run();
        ASSERT_NE(abortedAt, Clock::time_point{}) << c.what << ": the Cancel never ran";
        EXPECT_LT(MsSince(abortedAt), 500) << c.what;
        EXPECT_GE(MsSince(began), 250) << c.what;
        EXPECT_EQ(o.sent, c.sent) << c.what;
        EXPECT_FALSE(o.readOk) << c.what;
        EXPECT_EQ(o.error, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED)) << c.what;
        if (o.sent) {
            char buf[16];
            DWORD got = 7;
            EXPECT_FALSE(InternetReadFile(exchange.request, buf, sizeof buf, &got)) << c.what;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED)) << c.what;
            EXPECT_EQ(got, 0u) << c.what;
        }
        const Outcome next = Fetch(quick.port());
        EXPECT_TRUE(next.readOk) << c.what << ": " << next.error;
        EXPECT_EQ(next.body, "ok") << c.what;
    }
}

// While a slow answer arrives, timers fire, a window repaints and posted events run in the order they
// were posted; the answer itself comes out whole.
TEST_F(InetWaitTest, WindowEventsRunInOrderWhileAFetchWaits) {
    RawServer slow(Trickle("0123456789", 100));
    PaintCounter window;
    window.resize(200, 100);
    window.show();
    QCoreApplication::processEvents();
    const int paintsBefore = window.paints;

    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        window.update();
    });
    timer.start();
    Recorder recorder;
    for (int i = 1; i <= 3; ++i)
        QCoreApplication::postEvent(&recorder, new QEvent(static_cast<QEvent::Type>(QEvent::User + i)));

    const Outcome o = Fetch(slow.port());
    timer.stop();
    EXPECT_TRUE(o.readOk) << o.error;
    EXPECT_EQ(o.body, "0123456789");
    EXPECT_GE(ticks, 10);
    EXPECT_GE(window.paints, paintsBefore + 2);
    EXPECT_EQ(recorder.seen, (std::vector<int>{1, 2, 3}));
}

// A handler run during the wait may fetch on its own; a call on the request that is waiting is refused
// instead of waiting for itself; closing that request ends its wait.
TEST_F(InetWaitTest, HandlersRunDuringTheWaitStaySound) {
    RawServer inner(RawServer::answer("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\ninner"));
    RawServer slow(Trickle(std::string(12, 'o'), 100));
    {
        Exchange outer(slow.port());
        Outcome nested;
        BOOL readAgain = TRUE, queried = TRUE;
        DWORD readError = 0, queryError = 0;
        QTimer handler;
        After(handler, 300, [&] {
            nested = Fetch(inner.port());
            char buf[8];
            DWORD got = 0;
            readAgain = InternetReadFile(outer.request, buf, sizeof buf, &got);
            readError = GetLastError();
            DWORD status = 0, len = sizeof status;
            queried = HttpQueryInfoA(outer.request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                                     &len, nullptr);
            queryError = GetLastError();
        });
        const Outcome o = outer.run();
        EXPECT_TRUE(nested.readOk) << nested.error;
        EXPECT_EQ(nested.body, "inner");
        EXPECT_FALSE(readAgain);
        EXPECT_EQ(readError, static_cast<DWORD>(ERROR_INTERNET_REQUEST_PENDING));
        EXPECT_FALSE(queried);
        EXPECT_EQ(queryError, static_cast<DWORD>(ERROR_INTERNET_REQUEST_PENDING));
        EXPECT_TRUE(o.readOk) << o.error;
        EXPECT_EQ(o.body, std::string(12, 'o'));
    }
    {
        RawServer longer(Trickle(std::string(50, 'c'), 100));
        Exchange outer(longer.port());
        Clock::time_point closedAt{};
        QTimer close;
        After(close, 300, [&] {
            closedAt = Clock::now();
            InternetCloseHandle(outer.request);
        });
        const Outcome o = outer.run();
        EXPECT_TRUE(o.sent);
        EXPECT_FALSE(o.readOk);
        EXPECT_EQ(o.error, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
        ASSERT_NE(closedAt, Clock::time_point{});
        EXPECT_LT(MsSince(closedAt), 500);
    }
}

// On a thread of its own the wait runs none of that thread's events: its timer stays silent until the
// fetch is over.
TEST_F(InetWaitTest, OffTheWindowThreadTheWaitIsPlain) {
    RawServer slow(Trickle("abcde", 100));
    int ticks = -1;
    Outcome o;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        int count = 0;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++count; });
        timer.start();
        o = Fetch(slow.port());
        ticks = count;
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_TRUE(o.readOk) << o.error;
    EXPECT_EQ(o.body, "abcde");
    EXPECT_EQ(ticks, 0);
}

}  // namespace
