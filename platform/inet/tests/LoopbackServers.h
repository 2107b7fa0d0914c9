// Loopback servers for the internet client's tests: a raw socket server that records each request head
// and body byte for byte and answers through a handler (or never, or half), and a cpp-httplib server.
#pragma once
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace inettest {

inline bool sendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A socket bound to a free port of 127.0.0.1, not listening yet.
inline int bindToLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// A socket listening on a free port of 127.0.0.1.
inline int listenOnLoopback(int& port) {
    const int fd = bindToLoopback(port);
    ::listen(fd, 16);
    return fd;
}

class RawServer {
  public:
    // The handler gets the connection and the recorded request (head and body); returning closes it.
    using Handler =
        std::function<void(int fd, const std::string& request, const std::atomic<bool>& stopping)>;

    explicit RawServer(Handler handler) : mHandler(std::move(handler)) {
        mListen = listenOnLoopback(mPort);
        mThread = std::thread([this] { run(); });
    }

    ~RawServer() {
        mStopping = true;
        mThread.join();
        ::close(mListen);
    }

    int port() const { return mPort; }

    std::vector<std::string> requests() {
        std::lock_guard lock(mLock);
        return mRequests;
    }

    // A canned answer: status line, headers, blank line and body, then close.
    static Handler answer(std::string response) {
        return [response](int fd, const std::string&, const std::atomic<bool>&) { sendAll(fd, response); };
    }

  private:
    void run() {
        while (!mStopping) {
            pollfd p{mListen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(mListen, nullptr, nullptr);
            if (fd < 0) continue;
            const std::string request = readRequest(fd);
            {
                std::lock_guard lock(mLock);
                mRequests.push_back(request);
            }
            mHandler(fd, request, mStopping);
            ::close(fd);
        }
    }

    // The head up to the blank line, then as many body bytes as Content-Length says; bounded in time.
    std::string readRequest(int fd) {
        std::string data;
        size_t want = std::string::npos;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && !mStopping) {
            if (want == std::string::npos) {
                const size_t end = data.find("\r\n\r\n");
                if (end != std::string::npos) {
                    want = end + 4;
                    const std::string head = data.substr(0, end);
                    for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
                        const size_t at = head.find(name);
                        if (at != std::string::npos) want += std::stoul(head.substr(at + std::strlen(name)));
                    }
                }
            }
            if (want != std::string::npos && data.size() >= want) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            data.append(buf, static_cast<size_t>(n));
        }
        return data;
    }

    Handler mHandler;
    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStopping{false};
    std::mutex mLock;
    std::vector<std::string> mRequests;
    std::thread mThread;
};

// A cpp-httplib server on an ephemeral loopback port, listening until destroyed.
template <class Server = httplib::Server>
class HttplibServer {
  public:
    template <class... Args>
    explicit HttplibServer(Args&&... args) : server(std::forward<Args>(args)...) {}
    ~HttplibServer() {
        server.stop();
        if (mThread.joinable()) mThread.join();
    }
    // Call after registering the routes.
    int start() {
        mPort = server.bind_to_any_port("127.0.0.1");
        mThread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 500 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return mPort;
    }
    int port() const { return mPort; }
    Server server;

  private:
    int mPort = 0;
    std::thread mThread;
};

}  // namespace inettest
