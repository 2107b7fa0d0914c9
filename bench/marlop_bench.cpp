// The wizard with 100 installed products: from creating its window to its first complete paint, against a
// bare Qt window shown and painted the same way (x_bare); and a check run of the 100 products through the
// registered upgrade-check library against maker-service on loopback, against 100 bare libcurl fetches of
// the same addresses through the same proxy, configured as the internet client configures curl (x_bare, and
// x_bare_paired with the two alternated in one loop). And the whole program's start: marlop from process
// start to its first complete paint with 0, 100 and 2,000 products, as the CPU time the operating system
// counts, against a bare Qt program showing an empty window of the same size on the same platform plugin
// (x_bare), against a bare Qt program showing the first page's text with plain widgets (x_bare_page: what
// the wizard adds to showing that text at all), and the cost of each product (us_per_product: 2,000
// products against none).
#include <forms/Form.h>
#include <rt/App.h>
#include <version/VersionBlock.h>

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "bench/BareCurl.h"
#include "bench/MedianRatio.h"
#include "wizard/frmMarlop.h"
#include "wizard/modListView.h"
#include "wizard/modTovApplication.h"

// After the platform's headers: the resolver headers under the web server define DELETE as well.
#include <MakerService.h>
#include <VerFixture.h>

RT_DEFINE_APP(.Title = "Kesmo Marlop Wizard", .Major = 1, .Minor = 0, .Revision = 15, .EXEName = "Marlop")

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

// Registers the upgrade-check library and writes `count` products (version files, registry values, icons,
// the maker's catalogue) into `dir`, whose registry the process uses; returns the products' check addresses.
std::vector<std::string> WriteProducts(const std::filesystem::path& dir, int count) {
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
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i) {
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
    return urls;
}

struct Setup {
    Setup() {
        dir = std::filesystem::temp_directory_path() / ("marlop-bench-" + std::to_string(getpid()));
        urls = WriteProducts(dir, kProducts);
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

int RowCount(forms::ListView& list) {
    return static_cast<int>(list.ListItems().end() - list.ListItems().begin());
}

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
            if (RowCount(wizard->lvwProducts) != kProducts) state.SkipWithError("products missing");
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
    benchmark::DoNotOptimize(RowCount(wizard.lvwResults));
}

void BM_CheckRun(benchmark::State& state) {
    Shared();
    auto wizard = rt::New<frmMarlop>();
    wizard->Show(forms::vbModeless);
    forms::DoEvents();
    for (auto _ : state) RunChecks(state, *wizard);
    if (RowCount(wizard->lvwResults) != kProducts) state.SkipWithError("rows missing");
    wizard->Unload();
    forms::DoEvents();
    state.SetItemsProcessed(state.iterations() * kProducts);
}
BENCHMARK(BM_CheckRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 100 bare fetches, each on a new connection.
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

// ---- Process start to first paint ----

std::string BenchDir() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

// A registry with `count` products, written by a child of this program (a process reads its registry
// folder once, and this one already has its own).
struct StartProducts {
    // Each set in a folder of its own: a set the wizard starts on in place gains its registrations.
    explicit StartProducts(int count) {
        static int sets = 0;
        dir = std::filesystem::temp_directory_path() / ("marlop-start-" + std::to_string(getpid()) + "-" +
                                                        std::to_string(count) + "-" + std::to_string(++sets));
        const std::string self = BenchDir() + "/marlop_bench";
        const std::string command =
            "'" + self + "' --write-products " + std::to_string(count) + " '" + dir.string() + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "marlop_bench: cannot write products\n");
    }
    ~StartProducts() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

// How a start is set up and measured.
struct StartWay {
    // A new empty HOME for each run (no XDG folders set) and a copy of the products' machine hive made just
    // before it, so the user's hive is made afresh as on a first start.
    bool freshHome = false;
};

// Starts `program` with the registry in `registry` (none: the bench's environment) and returns the CPU
// time, user and system, the operating system counted for it, and its page faults in `faults`; negative when
// it did not end normally. `atPaint` is the child's own CPU time when it painted (its exit not counted).
double ChildCpuSeconds(const std::string& program, const std::filesystem::path& registry, long& faults,
                       const StartWay& way, double& atPaint) {
    static int runs = 0;
    const std::filesystem::path run =
        std::filesystem::temp_directory_path() /
        ("marlop-run-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (v.rfind("KESMO_REGISTRY_DIR=", 0) == 0) continue;
        if (way.freshHome && (v.rfind("HOME=", 0) == 0 || v.rfind("XDG_", 0) == 0)) continue;
        env.emplace_back(*e);
    }
    std::filesystem::path registryDir = registry.empty() ? registry : registry / "registry";
    if (way.freshHome) {
        std::filesystem::create_directories(run / "home");
        env.push_back("HOME=" + (run / "home").string());
        if (!registry.empty()) {
            std::filesystem::create_directories(run / "registry");
            for (const auto& entry : std::filesystem::directory_iterator(registryDir))
                if (entry.path().filename().string().rfind("machine.db", 0) == 0)
                    std::filesystem::copy_file(entry.path(), run / "registry" / entry.path().filename());
            registryDir = run / "registry";
        }
    }
    if (!registryDir.empty()) env.push_back("KESMO_REGISTRY_DIR=" + registryDir.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    int report[2] = {-1, -1};
    if (pipe(report) == 0) {
        fcntl(report[0], F_SETFD, FD_CLOEXEC);
        env.push_back("KESMO_FIRSTPAINT_FD=" + std::to_string(report[1]));
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
    if (report[1] >= 0) close(report[1]);
    int status = 0;
    rusage use{};
    const bool ended =
        spawned && wait4(pid, &status, 0, &use) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    char line[32] = {};
    atPaint = -1;
    if (report[0] >= 0) {
        if (read(report[0], line, sizeof line - 1) > 0) atPaint = std::atof(line) * 1e-9;
        close(report[0]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(run, ignored);
    if (!ended) return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    faults = use.ru_minflt + use.ru_majflt;
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// Also counts the child's page faults (`faults`, a run's average): on a virtual machine each costs several
// microseconds of the child's time. The time is the CPU time the operating system counted for the whole
// child; with a fresh home it is the child's own CPU time when it painted, and `at_exit_ms` the other.
void StartRuns(benchmark::State& state, const std::string& program, const std::filesystem::path& registry,
               const StartWay& way = {}) {
    long faults = 0, allFaults = 0;
    double allAtExit = 0;
    for (auto _ : state) {
        double atPaint = -1;
        const double cpu = ChildCpuSeconds(program, registry, faults, way, atPaint);
        if (cpu < 0 || (way.freshHome && atPaint < 0)) {
            state.SkipWithError("the program did not paint");
            break;
        }
        allFaults += faults;
        allAtExit += cpu * 1e3;
        state.SetIterationTime(way.freshHome ? atPaint : cpu);
    }
    state.counters["faults"] = benchmark::Counter(double(allFaults), benchmark::Counter::kAvgIterations);
    if (way.freshHome)
        state.counters["at_exit_ms"] = benchmark::Counter(allAtExit, benchmark::Counter::kAvgIterations);
}

template <int Products>
void BM_StartWizard(benchmark::State& state) {
    static StartProducts products(Products);
    StartRuns(state, BenchDir() + "/marlop_firstpaint", products.dir);
}

void BM_StartWizard0(benchmark::State& state) {
    BM_StartWizard<0>(state);
}
void BM_StartWizard100(benchmark::State& state) {
    BM_StartWizard<100>(state);
}
void BM_StartWizard2000(benchmark::State& state) {
    BM_StartWizard<2000>(state);
}
void BM_StartBareWindow(benchmark::State& state) {
    StartRuns(state, BenchDir() + "/bare_firstpaint", {});
}
void BM_StartBarePage(benchmark::State& state) {
    StartRuns(state, BenchDir() + "/bare_page_firstpaint", {});
}
// The same starts the way a first start on a new account meets them: a fresh HOME and user hive, the
// products' hive copied just before, the CPU time taken by the child at its first paint.
void BM_StartWizard100FreshHome(benchmark::State& state) {
    static StartProducts products(100);
    StartRuns(state, BenchDir() + "/marlop_firstpaint", products.dir, {.freshHome = true});
}
void BM_StartBarePageFreshHome(benchmark::State& state) {
    StartRuns(state, BenchDir() + "/bare_page_firstpaint", {}, {.freshHome = true});
}
// The products' set the wizard has started on once in place; null when that start failed.
const StartProducts* StartedOnProducts() {
    static StartProducts used(100);
    static const bool started = [] {
        long faults = 0;
        double at = -1;
        return ChildCpuSeconds(BenchDir() + "/marlop_firstpaint", used.dir, faults, {}, at) >= 0;
    }();
    return started ? &used : nullptr;
}

// Both fresh-home starts alternated in one loop, the order swapped every other time: a change of the
// machine's speed touches both alike, so x_bare_paired, the ratio of their summed CPU times at the first
// paint, is the steadier figure on a busy machine. The time is the wizard's.
// With `startedBefore`, the products' hive is one the wizard has already started on once, so it holds the
// wizard's own registrations (its program path and install path, written durably by its first start: five
// commits on a fresh machine hive); otherwise every run is the wizard's first start on the machine.
void PairedStartFreshHome(benchmark::State& state, bool startedBefore = false) {
    static StartProducts fresh(100);
    const StartProducts* chosen = startedBefore ? StartedOnProducts() : &fresh;
    if (!chosen) {
        state.SkipWithError("the wizard did not start on the products' hive");
        return;
    }
    const StartProducts& products = *chosen;
    const std::string wizard = BenchDir() + "/marlop_firstpaint", bare = BenchDir() + "/bare_page_firstpaint";
    const auto atPaint = [&state](const std::string& program, const std::filesystem::path& registry) {
        long faults = 0;
        double at = -1;
        if (ChildCpuSeconds(program, registry, faults, {.freshHome = true}, at) < 0 || at < 0) {
            state.SkipWithError("a program did not paint");
            return 0.0;
        }
        return at;
    };
    benchratio::PairedSeconds(
        state, "x_bare_paired",
        [&] {
            const double at = atPaint(wizard, products.dir);
            state.SetIterationTime(at);
            return at;
        },
        [&] { return atPaint(bare, {}); });
}
void BM_PairedStartFreshHome(benchmark::State& state) {
    PairedStartFreshHome(state);
}
// The same on a machine whose kernel gives no transparent huge pages (turned off, or none free): the
// wizard's start heap then takes a page fault per 4 KiB like the bare page's, and on a virtual machine each
// costs several microseconds. The setting is this process's and passes to the programs it starts.
void PairedStartFreshHomeSmallPages(benchmark::State& state, bool startedBefore) {
    if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {
        state.SkipWithError("cannot turn off huge pages");
        return;
    }
    PairedStartFreshHome(state, startedBefore);
    prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}
void BM_PairedStartFreshHomeSmallPages(benchmark::State& state) {
    PairedStartFreshHomeSmallPages(state, false);
}
void BM_PairedStartFreshHomeStartedBefore(benchmark::State& state) {
    PairedStartFreshHome(state, true);
}
void BM_PairedStartFreshHomeStartedBeforeSmallPages(benchmark::State& state) {
    PairedStartFreshHomeSmallPages(state, true);
}
// CPU time of the whole child, so the manual time is that figure; a few runs per repetition.
BENCHMARK(BM_StartWizard0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_StartWizard100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_StartWizard2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_StartBareWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_StartBarePage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_StartWizard100FreshHome)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_StartBarePageFreshHome)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PairedStartFreshHome)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_PairedStartFreshHomeSmallPages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_PairedStartFreshHomeStartedBefore)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);
BENCHMARK(BM_PairedStartFreshHomeStartedBeforeSmallPages)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--write-products") {
        WriteProducts(argv[3], std::atoi(argv[2]));
        return 0;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Freed window pixels go back to the heap and are used again. Left to glibc's sliding threshold, whether
    // a window's backing store and images are fresh pages from the kernel (a page fault every 4 KiB) changes
    // from run to run, and with it the bare window's time by a factor of up to a hundred.
    if (!mallopt(M_MMAP_THRESHOLD, 32 << 20) || !mallopt(M_TRIM_THRESHOLD, 1 << 30))
        std::fprintf(stderr, "marlop_bench: cannot set the allocator's thresholds\n");
    return benchratio::Main(argc, argv,
                            {{"BM_WizardFirstPaint", "BM_BareWindowFirstPaint", "x_bare"},
                             {"BM_CheckRun", "BM_BareCurl", "x_bare"},
                             {"BM_StartWizard100", "BM_StartBareWindow", "x_bare"},
                             {"BM_StartWizard100", "BM_StartBarePage", "x_bare_page"},
                             {"BM_StartWizard100FreshHome", "BM_StartBarePageFreshHome", "x_bare_page"},
                             {"BM_StartBarePage", "BM_StartBareWindow", "x_bare"},
                             {"BM_StartWizard2000", "BM_StartWizard0", "us_per_product", 2000}});
}
