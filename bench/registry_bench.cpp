// Walking every value of a key with RegEnumValueA (name, type and data), for keys of 1,000 to 16,000
// values: the time per value stays flat as the key grows. And keys 10,000 levels deep, exported whole and
// queried by their full path, against the same at 1,000 levels: the ratio stays near 10 (linear in depth).
// Reading 2,000 products' values (open with 0x3F, query, close, as the wizard does) right after another
// process wrote the hive: with the commit file's change sequence, against the same reads of a hive that has
// none, which check the file's stamp and change counter at every call ("x_without_commit_file"). And the
// same 2,000 values of a hive nobody writes, each read through a handle opened for it (open, query, close)
// against all read through one handle ("x_one_handle"): what opening a key per read adds. And one value
// set to new data, each call a commit that waits for its syncs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <windows.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MedianRatio.h"
#include "registry/RegFile.h"

namespace {

// A hive folder of its own, made once.
void UseBenchFolder() {
    static const struct Folder {
        Folder() {
            std::filesystem::create_directories(path);
            setenv("KESMO_REGISTRY_DIR", path.c_str(), 1);
        }
        ~Folder() { std::filesystem::remove_all(path); }
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("registry-bench-" + std::to_string(getpid()));
    } folder;
    setenv("KESMO_REGISTRY_DIR", folder.path.c_str(),
           1);  // the products benchmarks use a folder of their own
}

// One key per size, made once.
std::string KeyOf(int values) {
    UseBenchFolder();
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

constexpr int kProducts = 2000;
constexpr const char* kProductsKey = "SOFTWARE\\Kesmo Software\\Products";

// Both hives of a folder in memory hold the same products; the user's has no commit file.
const std::string& ProductsFolder() {
    static const struct Folder {
        Folder() {
            path = (std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                        : std::filesystem::temp_directory_path()) /
                   ("registry-bench-products-" + std::to_string(getpid()));
            std::filesystem::create_directories(path);
            setenv("KESMO_REGISTRY_DIR", path.c_str(), 1);
            std::string text = "Windows Registry Editor Version 5.00\n";
            for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"}) {
                text += std::string("\n[") + root + "\\" + kProductsKey + "]\n";
                for (int i = 0; i < kProducts; ++i)
                    text += "\"Product " + std::to_string(i) + "\"=\"/opt/kesmo/product" + std::to_string(i) +
                            "\"\n";
            }
            kesmo::regfile::Document doc;
            std::string error;
            if (!kesmo::regfile::Parse(text, doc, error) ||
                kesmo::regfile::Import(doc, error) != ERROR_SUCCESS)
                std::abort();
            std::filesystem::remove(path / "user.db-commit");
        }
        ~Folder() { std::filesystem::remove_all(path); }
        std::filesystem::path path;
    } folder;
    static const std::string path = folder.path.string();
    return path;
}

// Another program's commit to the hive file: the file's times have not settled when the reads begin.
void WriteBehind(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "UPDATE vals SET data=data WHERE name='Product 0'", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

void ReadProducts(benchmark::State& state, HKEY root, const char* file) {
    const std::string hive = ProductsFolder() + "/" + file;
    setenv("KESMO_REGISTRY_DIR", ProductsFolder().c_str(), 1);
    HKEY warm = nullptr;
    if (RegOpenKeyExA(root, kProductsKey, 0, KEY_READ, &warm) != ERROR_SUCCESS) std::abort();
    RegCloseKey(warm);
    for (auto _ : state) {
        state.PauseTiming();
        WriteBehind(hive);
        state.ResumeTiming();
        int found = 0;
        for (int i = 0; i < kProducts; ++i) {
            HKEY k = nullptr;
            if (RegOpenKeyExA(root, kProductsKey, 0, 0x3F, &k) != ERROR_SUCCESS) continue;
            char data[64];
            DWORD size = sizeof data, type = 0;
            const std::string name = "Product " + std::to_string(i);
            found += RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data),
                                      &size) == ERROR_SUCCESS;
            RegCloseKey(k);
        }
        if (found != kProducts) state.SkipWithError("values missing");
    }
    state.SetItemsProcessed(state.iterations() * kProducts);
}

void BM_ReadProductsAfterAWrite(benchmark::State& state) {
    ReadProducts(state, HKEY_LOCAL_MACHINE, "machine.db");
}
BENCHMARK(BM_ReadProductsAfterAWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadProductsAfterAWriteWithoutCommitFile(benchmark::State& state) {
    ReadProducts(state, HKEY_CURRENT_USER, "user.db");
}
BENCHMARK(BM_ReadProductsAfterAWriteWithoutCommitFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadEachProduct(benchmark::State& state, bool handlePerValue) {
    setenv("KESMO_REGISTRY_DIR", ProductsFolder().c_str(), 1);
    HKEY shared = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductsKey, 0, KEY_READ, &shared) != ERROR_SUCCESS) std::abort();
    std::vector<std::string> names;
    for (int i = 0; i < kProducts; ++i) names.push_back("Product " + std::to_string(i));
    for (auto _ : state) {
        int found = 0;
        for (const std::string& name : names) {
            HKEY k = shared;
            if (handlePerValue &&
                RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductsKey, 0, KEY_READ, &k) != ERROR_SUCCESS)
                continue;
            char data[64];
            DWORD size = sizeof data, type = 0;
            found += RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data),
                                      &size) == ERROR_SUCCESS;
            if (handlePerValue) RegCloseKey(k);
        }
        if (found != kProducts) state.SkipWithError("values missing");
        benchmark::DoNotOptimize(found);
    }
    RegCloseKey(shared);
    state.SetItemsProcessed(state.iterations() * kProducts);
}

void BM_ReadProductsHandlePerValue(benchmark::State& state) {
    ReadEachProduct(state, true);
}
BENCHMARK(BM_ReadProductsHandlePerValue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadProductsOneHandle(benchmark::State& state) {
    ReadEachProduct(state, false);
}
BENCHMARK(BM_ReadProductsOneHandle)->Unit(benchmark::kMillisecond)->UseRealTime();

// A chain of `levels` keys below SOFTWARE\Deep\<levels> with a value at the bottom, made once; returns
// the deepest key's path.
std::string DeepChain(int levels) {
    UseBenchFolder();
    std::string deepest = "SOFTWARE\\Deep\\" + std::to_string(levels);
    for (int i = 0; i < levels; ++i) deepest += "\\k";
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, deepest.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) {
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, deepest.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr) != ERROR_SUCCESS ||
            RegSetValueExA(k, "Leaf", 0, REG_SZ, reinterpret_cast<const BYTE*>("bottom"), 7) != ERROR_SUCCESS)
            std::abort();
    }
    RegCloseKey(k);
    return deepest;
}

void ExportDeep(int levels) {
    kesmo::regfile::Document doc;
    std::string error;
    if (kesmo::regfile::Export("HKLM\\SOFTWARE\\Deep\\" + std::to_string(levels), doc, error) !=
            ERROR_SUCCESS ||
        doc.sections.size() != static_cast<size_t>(levels) + 1 || doc.sections.back().values.size() != 1)
        std::abort();
    benchmark::DoNotOptimize(doc);
}

// What "reg query" does with the deepest key: open it by its path, read its value, learn its stored name.
void QueryDeep(const std::string& deepest) {
    HKEY k = nullptr;
    char data[16];
    DWORD size = sizeof data;
    std::string stored;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, deepest.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS ||
        RegQueryValueExA(k, "Leaf", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS ||
        kesmo::regfile::StoredKeyName("HKLM\\" + deepest, stored) != ERROR_SUCCESS)
        std::abort();
    RegCloseKey(k);
    benchmark::DoNotOptimize(stored);
}

void BM_DeepExport(benchmark::State& state) {
    DeepChain(10000);
    DeepChain(1000);
    benchratio::Paired(
        state, "x_1000_levels", [] { ExportDeep(10000); }, [] { ExportDeep(1000); });
}
BENCHMARK(BM_DeepExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeepQuery(benchmark::State& state) {
    const std::string deep = DeepChain(10000), shallow = DeepChain(1000);
    benchratio::Paired(
        state, "x_1000_levels", [&] { QueryDeep(deep); }, [&] { QueryDeep(shallow); });
}
BENCHMARK(BM_DeepQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetValue(benchmark::State& state) {
    UseBenchFolder();
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Bench\\Set", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &k, nullptr) != ERROR_SUCCESS)
        std::abort();
    DWORD n = 0;
    for (auto _ : state) {
        ++n;
        if (RegSetValueExA(k, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n) !=
            ERROR_SUCCESS)
            state.SkipWithError("set failed");
    }
    RegCloseKey(k);
}
BENCHMARK(BM_SetValue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchratio::Main(argc, argv,
                            {{"BM_ReadProductsAfterAWrite", "BM_ReadProductsAfterAWriteWithoutCommitFile",
                              "x_without_commit_file"},
                             {"BM_ReadProductsHandlePerValue", "BM_ReadProductsOneHandle", "x_one_handle"}});
}
