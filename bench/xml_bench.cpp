// Loading a 1 MB document and a typical 300-byte answer, beside pugixml and libxml2's tree parser. The
// counters x_pugixml and x_libxml2 give how many times faster (above 1) or slower (below 1) our Load is.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <rt/App.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "errortrap/Trap.h"
#include "xml/XMLDocument.h"
#include "xml/modXMLParser.h"

RT_DEFINE_APP(.Title = "Kesmo Tessity", .Major = 1, .Minor = 0, .Revision = 10)

std::string qltComponentGlobals() {
    using modXMLParser::Indent;
    using modXMLParser::OldFormat;
    return QLT_MEMBERS(OldFormat, Indent);
}

namespace {

const std::string& Answer() {
    static const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Answer>\r\n  <Error></Error>\r\n"
        "  <Version>1.02.0030</Version>\r\n  <RequiresLicenseKey>True</RequiresLicenseKey>\r\n"
        "  <ProductName>Kesmo Marlop Wizard</ProductName>\r\n  <Released>2024-03-18</Released>\r\n"
        "  <Notes>Faster checks &amp; fixes</Notes>\r\n</Answer>\r\n";
    return text;
}

// A catalogue of products: nested elements, attributes, text with an entity now and then; about 1 MB.
const std::string& Large() {
    static const std::string text = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Catalogue>\r\n";
        for (int i = 0; s.size() < 1000000; ++i) {
            const std::string n = std::to_string(i);
            s += "  <Product id=\"P" + n + "\" licence=\"" + (i % 3 ? "yes" : "no") + "\">\r\n";
            s += "    <Name>Product number " + n + "</Name>\r\n";
            s += "    <Version>1.0" + std::to_string(i % 10) + ".00" + std::to_string(10 + i % 90) +
                 "</Version>\r\n";
            s += "    <Notes>Fixes &amp; improvements for release " + n +
                 "; see the maker's page.</Notes>\r\n";
            s += "    <Files><File size=\"" + std::to_string(1000 + i) + "\">setup" + n +
                 ".exe</File></Files>\r\n";
            s += "  </Product>\r\n";
        }
        return s + "</Catalogue>\r\n";
    }();
    return text;
}

void LoadKesmo(const std::string& text) {
    auto doc = rt::New<XMLDocument>();
    doc->Load(text);
    benchmark::DoNotOptimize(doc->Root.Get());
}

void LoadPugixml(const std::string& text) {
    pugi::xml_document doc;
    auto result = doc.load_buffer(text.data(), text.size());
    benchmark::DoNotOptimize(result);
}

void LoadLibxml2(const std::string& text) {
    xmlDocPtr doc =
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "answer.xml", nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
}

// Best time of a few rounds, for the ratio counters.
double Seconds(const std::function<void(const std::string&)>& load, const std::string& text) {
    const int perRound = text.size() > 100000 ? 3 : 3000;
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perRound; ++i) load(text);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / perRound);
    }
    return best;
}

void Run(benchmark::State& state, void (*load)(const std::string&), const std::string& text, bool ratios) {
    for (auto _ : state) load(text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    if (ratios) {
        const double ours = Seconds(LoadKesmo, text);
        state.counters["x_pugixml"] = Seconds(LoadPugixml, text) / ours;
        state.counters["x_libxml2"] = Seconds(LoadLibxml2, text) / ours;
    }
}

void BM_Load1MB_Kesmo(benchmark::State& state) {
    Run(state, LoadKesmo, Large(), true);
}
void BM_Load1MB_Pugixml(benchmark::State& state) {
    Run(state, LoadPugixml, Large(), false);
}
void BM_Load1MB_Libxml2(benchmark::State& state) {
    Run(state, LoadLibxml2, Large(), false);
}
void BM_LoadAnswer_Kesmo(benchmark::State& state) {
    Run(state, LoadKesmo, Answer(), true);
}
void BM_LoadAnswer_Pugixml(benchmark::State& state) {
    Run(state, LoadPugixml, Answer(), false);
}
void BM_LoadAnswer_Libxml2(benchmark::State& state) {
    Run(state, LoadLibxml2, Answer(), false);
}

void BM_Save1MB_Kesmo(benchmark::State& state) {
    auto doc = rt::New<XMLDocument>();
    doc->Load(Large());
    for (auto _ : state) benchmark::DoNotOptimize(doc->Save());
}

}  // namespace

BENCHMARK(BM_Load1MB_Kesmo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load1MB_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load1MB_Libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAnswer_Kesmo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAnswer_Pugixml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAnswer_Libxml2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save1MB_Kesmo)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
