// Fetch time of a small answer on loopback: through HTTPTransfer (session, request, status, body, close)
// against a bare libcurl fetch of the same address in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "http/HTTPTransfer.h"
#include "platform/inet/tests/LoopbackServers.h"

namespace {

const std::string kAnswer = "<Result><Version>1.00.0012</Version></Result>";

// Serves the answer until the program ends.
std::string TheUrl() {
    static inettest::HttplibServer<> server;
    static const int port = [] {
        server.server.Get("/check", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kAnswer, "text/xml");
        });
        return server.start();
    }();
    return "http://127.0.0.1:" + std::to_string(port) + "/check";
}

void BM_HTTPTransfer(benchmark::State& state) {
    const std::string url = TheUrl();
    for (auto _ : state) {
        auto transfer = rt::New<HTTPTransfer>();
        std::string body = transfer->GetURLAsString(url);
        if (body != kAnswer) state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_HTTPTransfer)->UseRealTime();

size_t Append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The same exchange with libcurl alone: a new handle per fetch, HTTP/1.0, no proxy.
void BM_BareCurl(benchmark::State& state) {
    const std::string url = TheUrl();
    for (auto _ : state) {
        std::string body;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(curl) != CURLE_OK || body != kAnswer) state.SkipWithError("wrong answer");
        curl_easy_cleanup(curl);
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_BareCurl)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
