// Fetch time of a small answer on loopback: through HTTPTransfer (session, request, status, body, close)
// against a bare libcurl fetch of the same address in the same run; x_bare is the ratio of the medians.
// Also on the thread that owns the windows of a Qt application (offscreen), where the fetch's wait lets
// window events run, against the bare fetch in the same application (x_bare_window).
#include <benchmark/benchmark.h>

#include <string>

#include <rt/App.h>
#include "BareCurl.h"
#include "DesktopEnvironment.h"
#include "MedianRatio.h"
#include "WindowThread.h"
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

// One fetch through HTTPTransfer (session, request, status, body, close).
void TransferFetch(benchmark::State& state, const std::string& url) {
    std::string body = rt::New<HTTPTransfer>()->GetURLAsString(url);
    if (body != kAnswer) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(body);
}

// The same exchange with libcurl alone, configured as the internet client configures curl.
void BareFetch(benchmark::State& state, const std::string& url) {
    std::string body;
    if (!barecurl::Fetch(url, "", body, Agent()) || body != kAnswer) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(body);
}

void BM_HTTPTransfer(benchmark::State& state) {
    const std::string url = TheUrl();
    for (auto _ : state) TransferFetch(state, url);
}
BENCHMARK(BM_HTTPTransfer)->UseRealTime();

void BM_BareCurl(benchmark::State& state) {
    const std::string url = TheUrl();
    for (auto _ : state) BareFetch(state, url);
}
BENCHMARK(BM_BareCurl)->UseRealTime();

// Both fetches alternated in one loop: x_bare_paired is the ratio of their summed times.
void BM_PairedHTTPTransferAndBareCurl(benchmark::State& state) {
    const std::string url = TheUrl();
    benchratio::Paired(
        state, "x_bare_paired", [&] { TransferFetch(state, url); }, [&] { BareFetch(state, url); });
}
BENCHMARK(BM_PairedHTTPTransferAndBareCurl)->UseRealTime();

// The same on the thread of a Qt application, as a program with windows fetches: the transfer's wait runs
// the window events between its slices. The bare fetch runs in the same application.
void BM_HTTPTransferOnWindowThread(benchmark::State& state) {
    const std::string url = TheUrl();
    benchwindows::WindowThread windows;
    for (auto _ : state) TransferFetch(state, url);
}
BENCHMARK(BM_HTTPTransferOnWindowThread)->UseRealTime();

void BM_BareCurlOnWindowThread(benchmark::State& state) {
    const std::string url = TheUrl();
    benchwindows::WindowThread windows;
    for (auto _ : state) BareFetch(state, url);
}
BENCHMARK(BM_BareCurlOnWindowThread)->UseRealTime();

void BM_PairedOnWindowThread(benchmark::State& state) {
    const std::string url = TheUrl();
    benchwindows::WindowThread windows;
    benchratio::Paired(
        state, "x_bare_paired", [&] { TransferFetch(state, url); }, [&] { BareFetch(state, url); });
}
BENCHMARK(BM_PairedOnWindowThread)->UseRealTime();

// Both again in the environment of a desktop session or a build runner (a hundred and more variables).
void BM_PairedInDesktopEnvironment(benchmark::State& state) {
    const std::string url = TheUrl();
    benchenv::DesktopEnvironment environment;
    benchratio::Paired(
        state, "x_bare_paired", [&] { TransferFetch(state, url); }, [&] { BareFetch(state, url); });
}
BENCHMARK(BM_PairedInDesktopEnvironment)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchratio::Main(
        argc, argv,
        {{"BM_HTTPTransfer", "BM_BareCurl", "x_bare"},
         {"BM_HTTPTransferOnWindowThread", "BM_BareCurlOnWindowThread", "x_bare_window"}});
}
