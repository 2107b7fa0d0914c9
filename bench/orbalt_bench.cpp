// One unattended error report end to end: settings, report, log file, no diagnosis service.
#include "errorlib/Error.h"

#include <forms/MsgBox.h>
#include <windows.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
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

void UnattendedReport(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("orbalt-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("KESMO_REGISTRY_DIR", dir.c_str(), 1);
    forms::SetMessageBoxHook([](const forms::MessageBoxRequest&) { return forms::vbOK; });
    SetMachine("Unattended", "True");
    SetMachine("LogFile", (dir / "log.txt").string());
    for (auto _ : state) {
        auto e = rt::New<Error>();
        e->ErrorHandler(91, "Marlop", "frmMarlop", "CheckProducts", "Object variable not set", 365,
                        "<Variables>\r\n    <a>1</a>\r\n</Variables>\r\n", "1.0.15");
        benchmark::DoNotOptimize(e->Action);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(UnattendedReport)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
