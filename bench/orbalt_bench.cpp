// One unattended error report end to end: settings, report, log file, no diagnosis service; and the error
// dialog on screen with a description of a megabyte against one of a kilobyte.
#include "bench/MedianRatio.h"
#include "errorlib/Error.h"
#include "errorlib/frmError.h"

#include <forms/MsgBoxTestHooks.h>
#include <windows.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void SetMachine(const char* name, const std::string& value) {
    HKEY h = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kesmo Software\\ErrorHandling", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &h, nullptr);
    RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
}

std::filesystem::path UseBenchSettings() {
    // A new folder for every run of a benchmark: the registry keeps its hives open per folder, so a folder
    // removed and made again under the same name would leave it writing into the removed files.
    static int runs = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("orbalt-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++runs));
    std::filesystem::create_directories(dir);
    ::setenv("KESMO_REGISTRY_DIR", dir.c_str(), 1);
    forms::SetMessageBoxHook([](const forms::MessageBoxRequest&) { return forms::vbOK; });
    SetMachine("Unattended", "True");
    SetMachine("LogFile", (dir / "log.txt").string());
    return dir;
}

void OneReport() {
    auto e = rt::New<Error>();
    e->ErrorHandler(91, "Marlop", "frmMarlop", "CheckProducts", "Object variable not set", 365,
                    "<Variables>\r\n    <a>1</a>\r\n</Variables>\r\n", "1.0.15");
    benchmark::DoNotOptimize(e->Action);
}

void UnattendedReport(benchmark::State& state) {
    auto dir = UseBenchSettings();
    for (auto _ : state) OneReport();
    std::filesystem::remove_all(dir);
}
BENCHMARK(UnattendedReport)->Unit(benchmark::kMicrosecond);

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// 2,000 reports in one process: the time per report of reports 1,801 to 2,000 against reports 1 to 200
// (late_to_early, 1 when the cost stays flat), and what the process grew by over the last 1,800.
void ManyReportsInOneProcess(benchmark::State& state) {
    auto dir = UseBenchSettings();
    constexpr int kBlock = 200, kReports = 2000;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto block = [] {
            const auto start = Clock::now();
            for (int i = 0; i < kBlock; ++i) OneReport();
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kBlock;
        };
        const double early = block();
        const long residentAfterEarly = ResidentKiB();
        for (int i = 2 * kBlock; i < kReports; ++i) OneReport();
        const double late = block();
        state.counters["early_ms"] = early;
        state.counters["late_ms"] = late;
        state.counters["late_to_early"] = late / early;
        state.counters["grown_KiB"] = static_cast<double>(ResidentKiB() - residentAfterEarly);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(ManyReportsInOneProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

// The error dialog loaded, filled and painted once, then unloaded: what the user waits for.
void ShowDialog(const rt::ObjPtr<Error>& error) {
    frmError& dialog = frmError::Instance();
    dialog.Attach(*error, error);
    dialog.ShowPanel(ErrorPanel::Default);
    dialog.Initialise();
    dialog.Show(forms::vbModeless);
    benchmark::DoNotOptimize(dialog.Window()->grab());
    dialog.Unload();
}

rt::ObjPtr<Error> ErrorWithDescription(size_t size) {
    auto error = rt::New<Error>();
    error->Component = "Marlop, Version 1.0.15";
    error->Location = "Module 'frmMarlop', Routine 'CheckProducts', Line Number 365";
    const std::string sentence = "The customer record could not be saved because the shared folder is full. ";
    while (error->Description.size() < size) error->Description += sentence;
    return error;
}

void BM_DialogMegabyteDescription(benchmark::State& state) {
    auto dir = UseBenchSettings();
    auto error = ErrorWithDescription(1 << 20);
    for (auto _ : state) ShowDialog(error);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DialogMegabyteDescription)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DialogKilobyteDescription(benchmark::State& state) {
    auto dir = UseBenchSettings();
    auto error = ErrorWithDescription(1 << 10);
    for (auto _ : state) ShowDialog(error);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DialogKilobyteDescription)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return benchratio::Main(argc, argv,
                            {{"BM_DialogMegabyteDescription", "BM_DialogKilobyteDescription", "x_kilobyte"}});
}
