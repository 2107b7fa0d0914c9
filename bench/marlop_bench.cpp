// The wizard with 100 installed products: from creating its window to its first complete paint, against a
// bare Qt window shown and painted the same way (x_bare); and a check run of the 100 products through the
// registered upgrade-check library against maker-service on loopback, against 100 bare libcurl fetches of
// the same addresses through the same proxy, configured as the internet client configures curl (x_bare, and
// x_bare_paired with the two alternated in one loop).
#include <forms/Form.h>
#include <rt/App.h>
#include <version/VersionBlock.h>

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/BareCurl.h"
#include "bench/MedianRatio.h"
#include "wizard/frmMarlop.h"
#include "wizard/modListView.h"
#include "wizard/modTovApplication.h"

// After the platform's headers: the resolver headers under the web server define DELETE as well.
#include <MakerService.h>
#include <VerFixture.h>

RT_DEFINE_APP(.Title = "Kesmo Marlop Wizard", .Major = 1, .Minor = 0, .Revision = 15)

std::string qltComponentGlobals() {
    return modListView::qltDumpMembers() + modTovApplication::qltDumpMembers();
}

namespace {

constexpr int kProducts = 100;
// The checks' requests carry the upgrade-check library's title and version (its own application block),
// so the bare fetches send the same.
const std::string kLibraryAgent = "Kesmo Tessity 1.0.10";

void Put(const char* key, const std::string& name, const std::string& value) {
    HKEY h = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
}

struct Setup {
    Setup() {
        dir = std::filesystem::temp_directory_path() / ("marlop-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "icons");
        setenv("KESMO_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
        void* library = dlopen((bin + "/libtessity.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        auto reg = library ? reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer")) : nullptr;
        if (!reg || FAILED(reg())) std::fprintf(stderr, "marlop_bench: cannot register libtessity.so\n");
        std::system(
            (bin + "/marlop-pictures --product-icons " + (dir / "icons").string() + " 2>/dev/null").c_str());
        const char* icons[] = {"office", "backup", "paint", "mail", "database"};
        platform::version::VersionInfo info;
        info.fileVersion = {1, 0, 0, 10};
        auto block = platform::version::BuildBlock(info);
        std::ofstream catalogue(dir / "catalogue.txt");
        for (int i = 0; i < kProducts; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "P%03d", i);
            std::string file = (dir / (std::string(code) + ".exe")).string();
            verfixture::WriteFile(file, verfixture::MakeFile(verfixture::Format::Pe32, block));
            Put("SOFTWARE\\Kesmo Software\\Versions", code, file);
            Put("SOFTWARE\\Kesmo Software\\Products", code, std::string("Kesmo Product Number ") + code);
            Put("SOFTWARE\\Kesmo Software\\Products\\Icons", code,
                (dir / "icons" / (std::string(icons[i % 5]) + ".ico")).string());
            catalogue << "[" << code << "]\nVersion=1.00.00" << (i % 3 == 0 ? "11" : "10") << "\n";
            urls.push_back(std::string("http://www.kesmo.example/apps/marlop/marlop.asp?productid=") + code +
                           "&userid=0");
        }
        catalogue.close();
        service = std::make_unique<makerservice::MakerService>(
            makerservice::Options{0, (dir / "catalogue.txt").string(), {}});
        service->SetLog(nullptr);
        proxy = "http://127.0.0.1:" + std::to_string(service->Bind());
        service->Start();
        setenv("http_proxy", proxy.c_str(), 1);
        for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    }
    ~Setup() {
        service->Stop();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<makerservice::MakerService> service;
    std::string proxy;
    std::vector<std::string> urls;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

// Counts the paint events that reach top-level windows: both sides check that their window really
// painted, through its backing store, before the clock stops.
struct TopLevelPaints : QObject {
    int count = 0;
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Paint && target->isWidgetType() &&
            static_cast<QWidget*>(target)->isWindow())
            ++count;
        return false;
    }
};

// From making a window to its first paint: `open` makes and shows it, the events shown windows post
// are processed as the wizard's program does (its first paint among them), and the clock stops; `close`
// takes the window down untimed, so every iteration starts afresh.
template <class Open, class Close>
void FirstPaint(benchmark::State& state, Open open, Close close) {
    using Clock = std::chrono::steady_clock;
    Shared();
    forms::DoEvents();
    TopLevelPaints paints;
    qApp->installEventFilter(&paints);
    for (auto _ : state) {
        paints.count = 0;
        const auto start = Clock::now();
        open();
        forms::DoEvents();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (paints.count == 0) state.SkipWithError("the window did not paint");
        close();
        forms::DoEvents();
    }
    qApp->removeEventFilter(&paints);
}

void BM_WizardFirstPaint(benchmark::State& state) {
    rt::ObjPtr<frmMarlop> wizard;
    FirstPaint(
        state,
        [&] {
            wizard = rt::New<frmMarlop>();
            wizard->Show(forms::vbModeless);
        },
        [&] {
            if (wizard->lvwProducts.ListItems().Count() != kProducts) state.SkipWithError("products missing");
            wizard->Unload();
            wizard = nullptr;
        });
}
BENCHMARK(BM_WizardFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime();

// A bare top-level window of the wizard's size, made and shown the same way.
void BM_BareWindowFirstPaint(benchmark::State& state) {
    std::unique_ptr<QWidget> window;
    FirstPaint(
        state,
        [&] {
            window = std::make_unique<QWidget>();
            window->setWindowTitle("Kesmo Marlop");
            window->resize(566, 404);
            window->show();
        },
        [&] { window.reset(); });
}
BENCHMARK(BM_BareWindowFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime();

void RunChecks(benchmark::State& state, frmMarlop& wizard) {
    if (!wizard.CheckProducts()) state.SkipWithError("check run failed");
    benchmark::DoNotOptimize(wizard.lvwResults.ListItems().Count());
}

void BM_CheckRun(benchmark::State& state) {
    Shared();
    auto wizard = rt::New<frmMarlop>();
    wizard->Show(forms::vbModeless);
    forms::DoEvents();
    for (auto _ : state) RunChecks(state, *wizard);
    if (wizard->lvwResults.ListItems().Count() != kProducts) state.SkipWithError("rows missing");
    wizard->Unload();
    forms::DoEvents();
    state.SetItemsProcessed(state.iterations() * kProducts);
}
BENCHMARK(BM_CheckRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 100 bare fetches, each on a new handle and connection.
void FetchAll(benchmark::State& state, const Setup& setup) {
    for (const std::string& url : setup.urls) {
        std::string body;
        if (!barecurl::Fetch(url, setup.proxy, body, kLibraryAgent) || body.empty())
            state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(body);
    }
}

void BM_BareCurl(benchmark::State& state) {
    Setup& setup = Shared();
    for (auto _ : state) FetchAll(state, setup);
    state.SetItemsProcessed(state.iterations() * kProducts);
}
BENCHMARK(BM_BareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

// One check run and 100 bare fetches alternated in one loop: x_bare_paired is the ratio of their summed
// times, steadier than x_bare on a busy machine.
void BM_PairedCheckRunAndBareCurl(benchmark::State& state) {
    Setup& setup = Shared();
    auto wizard = rt::New<frmMarlop>();
    wizard->Show(forms::vbModeless);
    forms::DoEvents();
    benchratio::Paired(
        state, "x_bare_paired", [&] { RunChecks(state, *wizard); }, [&] { FetchAll(state, setup); });
    wizard->Unload();
    forms::DoEvents();
}
BENCHMARK(BM_PairedCheckRunAndBareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Freed window pixels go back to the heap and are used again. Left to glibc's sliding threshold, whether
    // a window's backing store and images are fresh pages from the kernel (a page fault every 4 KiB) changes
    // from run to run, and with it the bare window's time by a factor of up to a hundred.
    if (!mallopt(M_MMAP_THRESHOLD, 32 << 20) || !mallopt(M_TRIM_THRESHOLD, 1 << 30))
        std::fprintf(stderr, "marlop_bench: cannot set the allocator's thresholds\n");
    return benchratio::Main(argc, argv,
                            {{"BM_WizardFirstPaint", "BM_BareWindowFirstPaint", "x_bare"},
                             {"BM_CheckRun", "BM_BareCurl", "x_bare"}});
}
