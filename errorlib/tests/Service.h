// A loopback diagnosis service that records the posted forms and answers with a fixed page; with a pause
// it sends the page a few bytes at a time, each after the pause. Held, it answers no request before a given
// number of them have come (or a bound has passed), so the reports that make them are all under way at once.
#pragma once
// The platform headers first: the server's system headers then keep their own DELETE quietly.
#include <windows.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct Service {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::vector<std::string> bodies;  // read once the requests are answered
    std::mutex bodiesLock;            // requests may come from several threads at once
    std::atomic<int> posts{0};        // requests that have reached the service, for a window thread to read
    std::string answer;
    int heldUntil = 0;  // requests that must have come before any is answered
    std::chrono::seconds holdBound{30};
    std::condition_variable arrived;
    explicit Service(std::string reply, std::chrono::milliseconds pause = {}) : answer(std::move(reply)) {
        // Enough workers for every held request and one more.
        server.new_task_queue = [] { return new httplib::ThreadPool(16); };
        server.Post("/diagnose", [this, pause](const httplib::Request& req, httplib::Response& res) {
            {
                std::unique_lock<std::mutex> hold(bodiesLock);
                bodies.push_back(req.body);
                ++posts;
                arrived.notify_all();
                arrived.wait_for(hold, holdBound, [this] { return posts >= heldUntil; });
            }
            if (pause.count() == 0) {
                res.set_content(answer, "text/html");
                return;
            }
            res.set_chunked_content_provider(
                "text/html", [this, pause](size_t offset, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(pause);
                    if (offset >= answer.size()) {
                        sink.done();
                        return true;
                    }
                    return sink.write(answer.data() + offset, std::min<size_t>(4, answer.size() - offset));
                });
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~Service() {
        server.stop();
        thread.join();
    }
    std::string URL() const { return "127.0.0.1:" + std::to_string(port) + "/diagnose"; }
};
