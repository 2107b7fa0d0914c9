// Walking every value of a key with RegEnumValueA (name, type and data), for keys of 1,000 to 16,000
// values: the time per value stays flat as the key grows.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "registry/RegFile.h"

namespace {

// A hive folder of its own with one key per size, made once.
std::string KeyOf(int values) {
    static const struct Folder {
        Folder() {
            std::filesystem::create_directories(path);
            setenv("KESMO_REGISTRY_DIR", path.c_str(), 1);
        }
        ~Folder() { std::filesystem::remove_all(path); }
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("registry-bench-" + std::to_string(getpid()));
    } folder;
    const std::string key = "SOFTWARE\\Bench\\" + std::to_string(values);
    HKEY probe = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS) {
        RegCloseKey(probe);
        return key;
    }
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" + key + "]\n";
    for (int i = 0; i < values; ++i) text += "\"Value" + std::to_string(i) + "\"=\"/opt/product/bin/p\"\n";
    kesmo::regfile::Document doc;
    std::string error;
    if (!kesmo::regfile::Parse(text, doc, error) || kesmo::regfile::Import(doc, error) != ERROR_SUCCESS)
        std::abort();
    return key;
}

void BM_EnumValues(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string key = KeyOf(count);
    HKEY k = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k);
    for (auto _ : state) {
        DWORD seen = 0;
        for (DWORD i = 0;; ++i) {
            char name[64];
            BYTE data[64];
            DWORD cch = sizeof name, size = sizeof data, type = 0;
            if (RegEnumValueA(k, i, name, &cch, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
            ++seen;
        }
        if (seen != static_cast<DWORD>(count)) state.SkipWithError("values missing");
        benchmark::DoNotOptimize(seen);
    }
    RegCloseKey(k);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_EnumValues)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
