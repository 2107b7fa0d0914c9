// The error trap's cost: a trapped procedure on the normal path against the same procedure without the
// trap, and one whole report (rendering plus the late-bound call to a recording orbalt.Error).
#include "errortrap/Trap.h"

#include <rt/App.h>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <objbase.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

RT_DEFINE_APP(.Title = "Kesmo Trap Bench", .Major = 1, .Minor = 0, .Revision = 10)

std::string qltComponentGlobals() {
    return {};
}

namespace {

// The same arithmetic twice; noinline so both are real calls.
__attribute__((noinline)) int32_t Plain(int32_t a, int32_t b) {
    int32_t Result = 0;
    int32_t Step = 0;
    Result = a * 3;
    Step = Result ^ b;
    Result += Step % 7;
    return Result;
}

__attribute__((noinline)) int32_t Trapped(int32_t a, int32_t b) {
    int32_t Result = 0;
    int32_t Step = 0;
    QLT_TRAP(10, "modBench", "Trapped", QLT_LOCALS(Result, Step), QLT_NONE, QLT_PARAMS(a, b));
    QLT(15, Result = a * 3);
    QLT(20, Step = Result ^ b);
    QLT(25, Result += Step % 7);
    return Result;
}

__attribute__((noinline)) int32_t Failing(int32_t a) {
    std::string Name = "a local with some text";
    rt::Array Values(rt::vbLong, {rt::Bound{0, 9}});
    QLT_TRAP(30, "modBench", "Failing", QLT_LOCALS(Name, Values), QLT_NONE, QLT_PARAMS(a));
    QLT(35, if (a >= 0) rt::Raise(rt::errInvalidProcedureCall));
    return a;
}

void BM_Plain(benchmark::State& state) {
    int32_t x = 1;
    for (auto _ : state) benchmark::DoNotOptimize(x = Plain(x, 12345));
}
BENCHMARK(BM_Plain);

void BM_Trapped(benchmark::State& state) {
    int32_t x = 1;
    for (auto _ : state) benchmark::DoNotOptimize(x = Trapped(x, 12345));
}
BENCHMARK(BM_Trapped);

// One failure reported to the recording stand-in, which answers "Cancel": the give-up raises 65535.
void BM_ReportRoad(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("qlt-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("KESMO_REGISTRY_DIR", dir.c_str(), 1);
    unsetenv("KESMO_ERROR_RECORD");
    std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    std::string recorder = self + "/../bin/libqltrecorder.so";
    void* library = dlopen(recorder.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto reg = library ? reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer")) : nullptr;
    if (!reg || FAILED(reg())) {
        state.SkipWithError("libqltrecorder.so not found next to the benchmarks");
        return;
    }
    for (auto _ : state) {
        try {
            Failing(1);
        } catch (const rt::Error& e) {
            benchmark::DoNotOptimize(e.Number());
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReportRoad)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
