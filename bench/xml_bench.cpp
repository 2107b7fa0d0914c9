// Loading XML beside pugixml and libxml2's tree parser, on a typical 300-byte answer, a 1 MB catalogue and
// a document with six attributes per element, entity references and multi-byte text at 1 MB and 10 MB.
//
// BM_Compare/<document> loads the text with all three parsers in every iteration, in a rotating order, and
// prints medians (of processor time) and ratios from that one run:
//   t_vs_libxml2   our median time / libxml2's     (below 1: we are faster)
//   t_vs_pugixml   our median time / pugixml's
//   mem_<parser>   peak bytes held during one load, per byte of input (fresh thread, so no cached blocks)
// BM_Linear loads the 1 MB and 10 MB documents alternately: t_10MB_vs_1MB is 10 when time is linear.
// Every parser's allocator is warmed alike: glibc keeps freed memory (no trimming, no mmap for big blocks),
// and each parser loads the text before timing starts. After each timed load, untimed, the allocator
// merges the small blocks just freed: otherwise whichever parser next asks for a large block pays for
// merging the previous parser's blocks. Run with
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <rt/App.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "errortrap/Trap.h"
#include "xml/XMLDocument.h"
#include "xml/modXMLParser.h"

RT_DEFINE_APP(.Title = "Kesmo Tessity", .Major = 1, .Minor = 0, .Revision = 10)

std::string qltComponentGlobals() {
    using modXMLParser::Indent;
    using modXMLParser::OldFormat;
    return QLT_MEMBERS(OldFormat, Indent);
}

// Every allocation of the process, counted while `gCounting` is set: current and peak bytes in use.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<int64_t> gInUse{0};
std::atomic<int64_t> gPeak{0};

void Counted(void* p) {
    if (!p || !gCounting.load(std::memory_order_relaxed)) return;
    const int64_t now = gInUse += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}
void Uncounted(void* p) {
    if (p && gCounting.load(std::memory_order_relaxed)) gInUse -= static_cast<int64_t>(malloc_usable_size(p));
}
void* CountedMalloc(size_t n) {
    void* p = std::malloc(n);
    Counted(p);
    return p;
}
void CountedFree(void* p) {
    Uncounted(p);
    std::free(p);
}
void* CountedRealloc(void* p, size_t n) {
    Uncounted(p);
    void* q = std::realloc(p, n);
    Counted(q ? q : p);
    return q;
}
char* CountedStrdup(const char* s) {
    const size_t n = std::char_traits<char>::length(s) + 1;
    auto* p = static_cast<char*>(CountedMalloc(n));
    if (p) std::char_traits<char>::copy(p, s, n);
    return p;
}
}  // namespace

// The replacements below take their blocks from malloc and give them back to free themselves; g++ sees
// only the free and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t n) {
    if (void* p = CountedMalloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, size_t) noexcept {
    CountedFree(p);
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

// A catalogue of products: nested elements, few attributes, text with an entity now and then; about 1 MB.
const std::string& Catalogue() {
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

// Six attributes on every element, entity references in attributes and text, and text in several
// scripts (two- and three-byte UTF-8), to about `bytes`.
std::string Rich(size_t bytes) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Releases>\r\n";
    static const std::array<const char*, 4> kNotes = {
        "Schnellere Pr\xC3\xBC"
        "fung &amp; weniger Speicher f\xC3\xBCr gro\xC3\x9F"
        "e Kataloge",
        "\xE6\x9B\xB4\xE6\x96\xB0\xE3\x81\xAE\xE7\xA2\xBA\xE8\xAA\x8D &lt;\xE9\xAB\x98\xE9\x80\x9F&gt;",
        "\xD0\x98\xD1\x81\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB8\xD1\x8F &#169; "
        "&quot;\xD0\x9A\xD0\xB5\xD1\x81\xD0\xBC\xD0\xBE&quot;",
        "Corrections &apos;d\xC3\xA9j\xC3\xA0 vues&apos; &#x2014; voir la page",
    };
    for (int i = 0; s.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        s += "  <Release id=\"R" + n + "\" product=\"MARLOP\" major=\"" + std::to_string(1 + i % 4) +
             "\" minor=\"" + std::to_string(i % 100) + "\" channel=\"" + (i % 2 ? "stable" : "beta") +
             "\" title=\"Build " + n + " &amp; fixes\">\r\n";
        s += "    <Note lang=\"x" + std::to_string(i % 4) + "\" kind=\"text\" size=\"" +
             std::to_string(i % 977) + "\" order=\"" + n + "\" seen=\"no\" mark=\"&lt;" + n + "&gt;\">" +
             kNotes[size_t(i) % 4] + "</Note>\r\n";
        s += "  </Release>\r\n";
    }
    return s + "</Releases>\r\n";
}

const std::string& Rich1MB() {
    static const std::string text = Rich(1000000);
    return text;
}
const std::string& Rich10MB() {
    static const std::string text = Rich(10000000);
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
    benchmark::DoNotOptimize(doc.first_child().internal_object());
}

void LoadLibxml2(const std::string& text) {
    xmlDocPtr doc =
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "answer.xml", nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
}

using Loader = void (*)(const std::string&);
constexpr std::array<Loader, 3> kLoaders = {LoadKesmo, LoadPugixml, LoadLibxml2};
constexpr std::array<const char*, 3> kNames = {"kesmo", "pugixml", "libxml2"};

// Done once for the process: the same allocator settings for all three parsers.
void Prepare() {
    static const bool done = [] {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        xmlMemSetup(CountedFree, CountedMalloc, CountedRealloc, CountedStrdup);
        pugi::set_memory_management_functions(CountedMalloc, CountedFree);
        xmlInitParser();
        return true;
    }();
    (void)done;
}

// A request of the large-block size makes glibc merge the freed small blocks it holds back.
void Settle() {
    void* block = std::malloc(64 * 1024);
    benchmark::DoNotOptimize(block);
    std::free(block);
}

// The calling thread's processor time in seconds: on a loaded machine, time spent waiting for a processor
// is not the parser's.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Peak bytes held while loading once, in a thread of its own so no block kept from earlier loads counts.
double PeakPerInputByte(Loader load, const std::string& text) {
    double result = 0;
    std::thread([&] {
        gInUse = 0;
        gPeak = 0;
        gCounting = true;
        load(text);
        gCounting = false;
        result = static_cast<double>(gPeak.load()) / static_cast<double>(text.size());
    }).join();
    return result;
}

void Compare(benchmark::State& state, const std::string& text) {
    Prepare();
    for (Loader load : kLoaders) load(text);  // warm every parser's blocks alike
    std::array<std::vector<double>, 3> times;
    size_t turn = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < kLoaders.size(); ++k) {
            const size_t which = (turn + k) % kLoaders.size();
            const double start = ThreadSeconds();
            kLoaders[which](text);
            times[which].push_back(ThreadSeconds() - start);
            Settle();
        }
        ++turn;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    std::array<double, 3> median{};
    for (size_t k = 0; k < kLoaders.size(); ++k) {
        median[k] = Median(times[k]);
        state.counters[std::string("ms_") + kNames[k]] = median[k] * 1e3;
    }
    state.counters["t_vs_libxml2"] = median[0] / median[2];
    state.counters["t_vs_pugixml"] = median[0] / median[1];
    if (text.size() > 100000)
        for (size_t k = 0; k < kLoaders.size(); ++k)
            state.counters[std::string("mem_") + kNames[k]] = PeakPerInputByte(kLoaders[k], text);
}

void BM_Compare_Answer(benchmark::State& state) {
    Compare(state, Answer());
}
void BM_Compare_Catalogue1MB(benchmark::State& state) {
    Compare(state, Catalogue());
}
void BM_Compare_Rich1MB(benchmark::State& state) {
    Compare(state, Rich1MB());
}
void BM_Compare_Rich10MB(benchmark::State& state) {
    Compare(state, Rich10MB());
}

// Our load of the 1 MB and the 10 MB document, alternately: linear time gives 10.
void BM_Linear(benchmark::State& state) {
    Prepare();
    LoadKesmo(Rich1MB());
    LoadKesmo(Rich10MB());
    std::vector<double> small, large;
    bool smallFirst = true;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool isSmall = (k == 0) == smallFirst;
            const double start = ThreadSeconds();
            LoadKesmo(isSmall ? Rich1MB() : Rich10MB());
            (isSmall ? small : large).push_back(ThreadSeconds() - start);
            Settle();
        }
        smallFirst = !smallFirst;
    }
    const double perMB1 = Median(small) / (static_cast<double>(Rich1MB().size()) / 1e6);
    const double perMB10 = Median(large) / (static_cast<double>(Rich10MB().size()) / 1e6);
    state.counters["t_10MB_vs_1MB"] = 10 * perMB10 / perMB1;
}

void BM_Save1MB_Kesmo(benchmark::State& state) {
    Prepare();
    auto doc = rt::New<XMLDocument>();
    doc->Load(Catalogue());
    for (auto _ : state) benchmark::DoNotOptimize(doc->Save());
}

}  // namespace

BENCHMARK(BM_Compare_Answer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compare_Catalogue1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compare_Rich1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compare_Rich10MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Linear)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Save1MB_Kesmo)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
