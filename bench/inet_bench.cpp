// A small answer fetched on loopback through the internet client calls, against a bare libcurl easy
// fetch of the same address in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <wininet.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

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
    HINTERNET session = InternetOpenA("Kesmo Bench 1.0.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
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
BENCHMARK(BM_InternetCalls);

size_t collect(char*, size_t size, size_t count, void* total) {
    *static_cast<size_t*>(total) += size * count;
    return size * count;
}

void BM_BareCurlEasy(benchmark::State& state) {
    const std::string url = "http://127.0.0.1:" + std::to_string(server().port) + "/small";
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        size_t total = 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(total);
        curl_easy_cleanup(curl);
    }
}
BENCHMARK(BM_BareCurlEasy);

}  // namespace

BENCHMARK_MAIN();
