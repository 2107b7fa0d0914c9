// A small answer fetched on loopback through the internet client calls, against a bare libcurl easy
// fetch of the same address configured as the client configures curl, in the same interleaved run
// (x_bare: ratio of the medians).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <wininet.h>

#include "BareCurl.h"
#include "MedianRatio.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

// Both sides name the same agent, so they send the same bytes.
constexpr const char* kAgent = "Kesmo Bench 1.0.0";

struct Server {
    Server() {
        server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(512, 'k'), "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 500 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~Server() {
        server.stop();
        thread.join();
    }
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

Server& server() {
    static Server s;
    return s;
}

void BM_InternetCalls(benchmark::State& state) {
    const int port = server().port;
    HINTERNET session = InternetOpenA(kAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    for (auto _ : state) {
        HINTERNET connect = InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(port), nullptr,
                                             nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        HINTERNET request =
            HttpOpenRequestA(connect, "GET", "/small", "HTTP/1.0", nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
        if (!HttpSendRequestA(request, nullptr, 0, nullptr, 0)) state.SkipWithError("send failed");
        char buffer[2048];
        DWORD got = 0;
        size_t total = 0;
        while (InternetReadFile(request, buffer, sizeof buffer, &got) && got > 0) total += got;
        benchmark::DoNotOptimize(total);
        InternetCloseHandle(connect);
    }
    InternetCloseHandle(session);
}
BENCHMARK(BM_InternetCalls)->UseRealTime();

// The same fetch with libcurl alone, configured as the internet client configures curl.
void BM_BareCurlEasy(benchmark::State& state) {
    const std::string url = "http://127.0.0.1:" + std::to_string(server().port) + "/small";
    for (auto _ : state) {
        std::string body;
        if (!barecurl::Fetch(url, "", body, kAgent)) state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_BareCurlEasy)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchratio::Main(argc, argv, {{"BM_InternetCalls", "BM_BareCurlEasy", "x_bare"}});
}
