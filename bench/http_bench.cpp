// Fetch time of a small answer on loopback: through HTTPTransfer (session, request, status, body, close)
// against a bare libcurl fetch of the same address in the same run; x_bare is the ratio of the medians.
#include <benchmark/benchmark.h>

#include <string>

#include <rt/App.h>
#include "BareCurl.h"
#include "MedianRatio.h"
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

// The agent the transfer client sends, so both sides send the same bytes.
const std::string& Agent() {
    static const std::string agent = barecurl::AgentOf(rt::App());
    return agent;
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

// The same exchange with libcurl alone, configured as the internet client configures curl.
void BM_BareCurl(benchmark::State& state) {
    const std::string url = TheUrl();
    for (auto _ : state) {
        std::string body;
        if (!barecurl::Fetch(url, "", body, Agent()) || body != kAnswer) state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_BareCurl)->UseRealTime();

// Both fetches alternated in one loop: x_bare_paired is the ratio of their summed times.
void BM_PairedHTTPTransferAndBareCurl(benchmark::State& state) {
    const std::string url = TheUrl();
    benchratio::Paired(
        state, "x_bare_paired",
        [&] {
            std::string body = rt::New<HTTPTransfer>()->GetURLAsString(url);
            if (body != kAnswer) state.SkipWithError("wrong answer");
            benchmark::DoNotOptimize(body);
        },
        [&] {
            std::string body;
            if (!barecurl::Fetch(url, "", body, Agent()) || body != kAnswer)
                state.SkipWithError("wrong answer");
            benchmark::DoNotOptimize(body);
        });
}
BENCHMARK(BM_PairedHTTPTransferAndBareCurl)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchratio::Main(argc, argv, {{"BM_HTTPTransfer", "BM_BareCurl", "x_bare"}});
}
