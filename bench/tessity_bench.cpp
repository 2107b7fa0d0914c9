// 100 upgrade checks against maker-service on loopback, against 100 bare libcurl fetches of the same
// addresses through the same proxy (x_bare: ratio of the medians): the library's own overhead (registry,
// version file, transfer client, XML answer) on top of the HTTP exchange; also with the machine hive written
// just before each batch.
#include "http/HTTPTransfer.h"
#include "updatelib/Tessity.h"
#include "updatelib/modFileVersion.h"
#include "updatelib/modTessity.h"
#include "updatelib/modTovRegistry.h"

#include <MakerService.h>
#include <VerFixture.h>
#include <rt/App.h>
#include <version/VersionBlock.h>

#include <benchmark/benchmark.h>

#include "BareCurl.h"
#include "DesktopEnvironment.h"
#include "MedianRatio.h"
#include "WindowThread.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

constexpr int kChecks = 100;

// Names `file` as the primary version file of the product "UP" in the machine hive.
void SetVersionFile(const std::string& file) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    RegSetValueExA(key, "UP", 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                   static_cast<DWORD>(file.size() + 1));
    RegCloseKey(key);
}

struct Setup {
    Setup() {
        dir = std::filesystem::temp_directory_path() / ("tessity-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        setenv("KESMO_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        std::ofstream(dir / "catalogue.txt") << "[UP]\nVersion=1.00.0011\nRequiresLicenseKey=1\n";
        platform::version::VersionInfo info;
        info.fileVersion = {1, 0, 0, 10};
        auto file = (dir / "product.exe").string();
        verfixture::WriteFile(
            file, verfixture::MakeFile(verfixture::Format::Pe32, platform::version::BuildBlock(info)));
        SetVersionFile(file);
        service = std::make_unique<makerservice::MakerService>(
            makerservice::Options{0, (dir / "catalogue.txt").string(), {}});
        service->SetLog(nullptr);
        port = service->Bind();
        service->Start();
        proxy = "http://127.0.0.1:" + std::to_string(port);
        setenv("http_proxy", proxy.c_str(), 1);
        for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
        modTessity::StartThread();
        url = modTessity::FillTemplate(modTessity::DataURL, "UP", 0);
        // The transfer client names the application as its agent; the bare fetch sends the same bytes.
        agent = barecurl::AgentOf(rt::App());
    }
    ~Setup() {
        service->Stop();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<makerservice::MakerService> service;
    int port = 0;
    std::string proxy, url, agent;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

void BM_CheckForUpdate(benchmark::State& state) {
    Shared();
    auto tessity = rt::New<Tessity>();
    for (auto _ : state) {
        for (int i = 0; i < kChecks; ++i)
            if (tessity->CheckForUpdate("UP") != tsrUpgradeFound) state.SkipWithError("check failed");
    }
    state.SetItemsProcessed(state.iterations() * kChecks);
}
BENCHMARK(BM_CheckForUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writes a new value into the machine hive, as the wizard's own start does just before its checks: the
// checks that follow must then notice that the hive changed.
void WriteHive() {
    static DWORD stamp = 0;
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    ++stamp;
    RegSetValueExA(key, "Stamp", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stamp), sizeof stamp);
    RegCloseKey(key);
}

void CheckAll(benchmark::State& state, Tessity& tessity) {
    for (int i = 0; i < kChecks; ++i)
        if (tessity.CheckForUpdate("UP") != tsrUpgradeFound) state.SkipWithError("check failed");
}

void FetchAll(benchmark::State& state, const Setup& setup) {
    for (int i = 0; i < kChecks; ++i) {
        std::string body;
        if (!barecurl::Fetch(setup.url, setup.proxy, body, setup.agent) || body.empty())
            state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(body);
    }
}

// The same 100 checks, each batch on a machine hive written a moment before (untimed).
void BM_CheckForUpdateFreshHive(benchmark::State& state) {
    Shared();
    auto tessity = rt::New<Tessity>();
    for (auto _ : state) {
        state.PauseTiming();
        WriteHive();
        state.ResumeTiming();
        CheckAll(state, *tessity);
    }
    state.SetItemsProcessed(state.iterations() * kChecks);
}
BENCHMARK(BM_CheckForUpdateFreshHive)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where a check's time goes, part by part, 100 times each: the registry value, the version file, the
// fetch through the transfer client.
void BM_PartRegistry(benchmark::State& state) {
    Shared();
    for (auto _ : state)
        for (int i = 0; i < kChecks; ++i) {
            rt::Variant path = modTovRegistry::GetRegistryValue("SOFTWARE\\Kesmo Software\\Versions", "UP",
                                                                HKEY_LOCAL_MACHINE, rt::Variant(""));
            benchmark::DoNotOptimize(path);
        }
}
BENCHMARK(BM_PartRegistry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PartVersionFile(benchmark::State& state) {
    const std::string file = (Shared().dir / "product.exe").string();
    for (auto _ : state)
        for (int i = 0; i < kChecks; ++i) {
            std::string version = modFileVersion::GetFileVersion(file);
            benchmark::DoNotOptimize(version);
        }
}
BENCHMARK(BM_PartVersionFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PartFetch(benchmark::State& state) {
    Setup& setup = Shared();
    for (auto _ : state)
        for (int i = 0; i < kChecks; ++i) {
            std::string body = rt::New<HTTPTransfer>()->GetURLAsString(setup.url);
            if (body.empty()) state.SkipWithError("fetch failed");
            benchmark::DoNotOptimize(body);
        }
}
BENCHMARK(BM_PartFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the transfer client does at the least: one HTTP/1.0 GET per address on a new connection, through
// the same proxy, configured as the internet client configures curl.
void BM_BareCurl(benchmark::State& state) {
    Setup& setup = Shared();
    for (auto _ : state) FetchAll(state, setup);
    state.SetItemsProcessed(state.iterations() * kChecks);
}
BENCHMARK(BM_BareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

// One check and one bare fetch alternated in one loop: x_bare_paired is the ratio of their summed times.
void BM_PairedCheckAndBareCurl(benchmark::State& state) {
    Setup& setup = Shared();
    auto tessity = rt::New<Tessity>();
    benchratio::Paired(
        state, "x_bare_paired",
        [&] {
            if (tessity->CheckForUpdate("UP") != tsrUpgradeFound) state.SkipWithError("check failed");
        },
        [&] {
            std::string body;
            if (!barecurl::Fetch(setup.url, setup.proxy, body, setup.agent) || body.empty())
                state.SkipWithError("fetch failed");
            benchmark::DoNotOptimize(body);
        });
}
BENCHMARK(BM_PairedCheckAndBareCurl)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 100 checks on a hive written just before them (untimed) and 100 bare fetches, alternated in one loop.
void BM_PairedFreshHiveAndBareCurl(benchmark::State& state) {
    Setup& setup = Shared();
    auto tessity = rt::New<Tessity>();
    benchratio::Paired(
        state, "x_bare_paired", [&] { CheckAll(state, *tessity); }, [&] { FetchAll(state, setup); },
        WriteHive);
}
BENCHMARK(BM_PairedFreshHiveAndBareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the bare fetches also after such a write (untimed). A write waits for its syncs, and
// whatever runs first after that wait runs slower for a while, bare fetches as much as checks: here both
// sides start from that state, so x_bare_paired is what the checks themselves cost on a fresh hive.
void BM_PairedFreshHiveAndBareCurlAfterWrite(benchmark::State& state) {
    Setup& setup = Shared();
    auto tessity = rt::New<Tessity>();
    benchratio::Paired(
        state, "x_bare_paired", [&] { CheckAll(state, *tessity); }, [&] { FetchAll(state, setup); },
        WriteHive, WriteHive);
}
BENCHMARK(BM_PairedFreshHiveAndBareCurlAfterWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Checks after a pause of the length of a write (untimed) with no write at all, against bare fetches
// without one: the share of the fresh hive's figure that the wait alone makes.
void BM_PairedAfterPauseAndBareCurl(benchmark::State& state) {
    Setup& setup = Shared();
    auto tessity = rt::New<Tessity>();
    benchratio::Paired(
        state, "x_bare_paired", [&] { CheckAll(state, *tessity); }, [&] { FetchAll(state, setup); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
}
BENCHMARK(BM_PairedAfterPauseAndBareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

// A set-up made a moment before its checks, as a first check after an install meets it: a new registry
// folder whose machine hive is made for the product's value, and a real program file as the version file
// (the library's own, with its version resource), copied just then.
class FreshSetUp {
  public:
    explicit FreshSetUp(const Setup& setup) : mDir(setup.dir) {
        const auto library = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                             "bin" / "libtessity.so";
        if (!std::filesystem::exists(library))
            std::fprintf(stderr, "tessity_bench: no %s\n", library.c_str());
        mSource = library;
    }
    ~FreshSetUp() {
        for (int i = 0; i < mMade; ++i) std::filesystem::remove_all(Folder(i));
        setenv("KESMO_REGISTRY_DIR", (mDir / "registry").c_str(), 1);
    }
    // Untimed, before each batch.
    void operator()() {
        const std::filesystem::path folder = Folder(mMade++);
        std::filesystem::create_directories(folder);
        const std::string file = (folder / "product.so").string();
        std::filesystem::copy_file(mSource, file);
        setenv("KESMO_REGISTRY_DIR", (folder / "registry").c_str(), 1);
        SetVersionFile(file);
        // The folder before last is no longer used by anyone.
        if (mMade >= 2) std::filesystem::remove_all(Folder(mMade - 2));
    }

  private:
    std::filesystem::path Folder(int i) const { return mDir / ("fresh-" + std::to_string(i)); }
    std::filesystem::path mDir, mSource;
    int mMade = 0;
};

// 100 checks on a set-up made just before them (untimed), against 100 bare fetches after the same
// preparation (untimed too, so both sides start after the same writes), alternated in one loop.
void PairedFreshSetUp(benchmark::State& state) {
    Setup& setup = Shared();
    auto tessity = rt::New<Tessity>();
    FreshSetUp fresh(setup);
    benchratio::Paired(
        state, "x_bare_paired", [&] { CheckAll(state, *tessity); }, [&] { FetchAll(state, setup); },
        [&] { fresh(); }, [&] { fresh(); });
}

void BM_PairedFreshSetUpAndBareCurl(benchmark::State& state) {
    PairedFreshSetUp(state);
}
BENCHMARK(BM_PairedFreshSetUpAndBareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on the thread of a Qt application, as the wizard calls the library: the fetches wait in the
// window events' loop.
void BM_PairedFreshSetUpOnWindowThread(benchmark::State& state) {
    benchwindows::WindowThread windows;
    PairedFreshSetUp(state);
}
BENCHMARK(BM_PairedFreshSetUpOnWindowThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same in the environment of a desktop session or a build runner (a hundred and more variables).
void BM_PairedFreshSetUpInDesktopEnvironment(benchmark::State& state) {
    benchenv::DesktopEnvironment environment;
    PairedFreshSetUp(state);
}
BENCHMARK(BM_PairedFreshSetUpInDesktopEnvironment)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchratio::Main(argc, argv,
                            {{"BM_CheckForUpdate", "BM_BareCurl", "x_bare"},
                             {"BM_CheckForUpdateFreshHive", "BM_BareCurl", "x_bare"},
                             {"BM_PartFetch", "BM_BareCurl", "x_bare"}});
}
