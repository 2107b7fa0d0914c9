// The error trap's cost. Each procedure shape is written once as its statements; the trapped build wraps
// them in the trap (a text local, the parameters and the object's members in its dump), the plain build
// runs the same statements bare. One benchmark per shape times both in alternating blocks and prints
// trapped time / plain time as "ratio"; the report road is timed on its own.
// A third build, "handled", puts each statement under a handler of its own that can run it again or go on
// after it, and nothing else: no link, no statement number, no variables kept for a report. It is the
// least any trap with those two answers costs, so "floor" (handled / plain) is the part of "ratio" that
// comes from the statements' handlers themselves, and "over_floor" (trapped / handled) the trap's own. The
// program is built twice, once per flavour of the trap (a library raises 65535 on giving up, a program ends).
// The measured procedures take no facts from their callers (noipa): a real procedure's arguments are not
// constants of the loop that calls it, and the plain side must not fold away checks the trapped side keeps.
#include "errortrap/Trap.h"
#include "errortrap_bench_calls.h"

#include <rt/App.h>
#include <rt/Int.h>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <objbase.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

RT_DEFINE_APP(.Title = "Kesmo Trap Bench", .Major = 1, .Minor = 0, .Revision = 10)

std::string qltComponentGlobals() {
    return {};
}

using namespace benchcalls;

// The plain build of a statement: the statement alone.
#define PLAIN(line, ...) __VA_ARGS__

// The handled build: the statement under a handler of its own whose answer comes from another file.
#define HANDLED(line, ...)                          \
    for (bool again_ = true; again_;) {             \
        again_ = false;                             \
        try {                                       \
            __VA_ARGS__;                            \
        } catch (...) {                             \
            again_ = benchcalls::Answer(line) == 0; \
        }                                           \
    }

namespace {

struct Holder {
    int32_t pCount = 4;
    std::string pName = "bench";
    std::string qltDumpMembers() const { return QLT_MEMBERS(pCount, pName); }
};

// Six statements, each a call into another file.
#define CALLS_BODY(S)                          \
    S(15, Result = Scale(Amount));             \
    S(20, Step = Mix(Result, Amount));         \
    S(25, Result += Lookup(Name));             \
    S(30, if (!Valid(Step)) Result = -Result); \
    S(35, Step = Scale(Step));                 \
    S(40, Result = Mix(Result, Step));

__attribute__((noipa)) int32_t CallsTrapped(const Holder& self, int32_t Amount, const std::string& Name) {
    int32_t Result = 0;
    int32_t Step = 0;
    QLT_TRAP(10, "modBench", "Calls", QLT_LOCALS(Result, Step), self.qltDumpMembers(),
             QLT_PARAMS(Amount, Name));
    CALLS_BODY(QLT)
    return Result;
}

__attribute__((noipa)) int32_t CallsPlain(const Holder& self, int32_t Amount, const std::string& Name) {
    (void)self;
    int32_t Result = 0;
    int32_t Step = 0;
    CALLS_BODY(PLAIN)
    return Result;
}

__attribute__((noipa)) int32_t CallsHandled(const Holder& self, int32_t Amount, const std::string& Name) {
    (void)self;
    int32_t Result = 0;
    int32_t Step = 0;
    CALLS_BODY(HANDLED)
    return Result;
}

// The same six calls as the steps of one Run, the form of the controls' property writers.
__attribute__((noipa)) int32_t CallsRun(const Holder& self, int32_t Amount, const std::string& Name) {
    int32_t Result = 0;
    int32_t Step = 0;
    QLT_TRAP(10, "modBench", "Calls", QLT_LOCALS(Result, Step), self.qltDumpMembers(),
             QLT_PARAMS(Amount, Name));
    qltTrap_.Run(
        QLT_STEPS(15, 20, 25, 30, 35, 40), [&] { Result = Scale(Amount); },
        [&] { Step = Mix(Result, Amount); }, [&] { Result += Lookup(Name); },
        [&] {
            if (!Valid(Step)) Result = -Result;
        },
        [&] { Step = Scale(Step); }, [&] { Result = Mix(Result, Step); });
    return Result;
}

// A text local built from a text parameter, through calls into another file.
#define TEXT_BODY(S)                           \
    S(50, Text = Prefix);                      \
    S(55, Append(Text, Amount));               \
    S(60, Result = Lookup(Text));              \
    S(65, Append(Text, Result));               \
    S(70, Result = Mix(Result, Lookup(Text))); \
    S(75, if (!Valid(Result)) Text.clear());

__attribute__((noipa)) int32_t TextTrapped(const Holder& self, int32_t Amount, const std::string& Prefix) {
    std::string Text;
    int32_t Result = 0;
    QLT_TRAP(45, "modBench", "Text", QLT_LOCALS(Text, Result), self.qltDumpMembers(),
             QLT_PARAMS(Amount, Prefix));
    TEXT_BODY(QLT)
    return Result + static_cast<int32_t>(Text.size());
}

__attribute__((noipa)) int32_t TextPlain(const Holder& self, int32_t Amount, const std::string& Prefix) {
    (void)self;
    std::string Text;
    int32_t Result = 0;
    TEXT_BODY(PLAIN)
    return Result + static_cast<int32_t>(Text.size());
}

__attribute__((noipa)) int32_t TextHandled(const Holder& self, int32_t Amount, const std::string& Prefix) {
    (void)self;
    std::string Text;
    int32_t Result = 0;
    TEXT_BODY(HANDLED)
    return Result + static_cast<int32_t>(Text.size());
}

// Six statements calling procedures of this file, which the optimiser may inline (they call on into
// another file, so any of them can fail).
int32_t Weighted(int32_t First, int32_t Second) {
    return Mix(First, Second) + (Second & 7);
}
int32_t Bounded(int32_t Value) {
    return Valid(Value) ? Scale(Value) : 0;
}

#define SAMEFILE_BODY(S)                               \
    S(120, Result = Weighted(Amount, 3));              \
    S(125, Step = Bounded(Result));                    \
    S(130, Result = Weighted(Result, Step));           \
    S(135, Step += static_cast<int32_t>(Name.size())); \
    S(140, Result = Bounded(Result + Step));           \
    S(145, Result = Weighted(Result, Amount));

__attribute__((noipa)) int32_t SameFileTrapped(const Holder& self, int32_t Amount, const std::string& Name) {
    int32_t Result = 0;
    int32_t Step = 0;
    QLT_TRAP(117, "modBench", "SameFile", QLT_LOCALS(Result, Step), self.qltDumpMembers(),
             QLT_PARAMS(Amount, Name));
    SAMEFILE_BODY(QLT)
    return Result;
}

__attribute__((noipa)) int32_t SameFilePlain(const Holder& self, int32_t Amount, const std::string& Name) {
    (void)self;
    int32_t Result = 0;
    int32_t Step = 0;
    SAMEFILE_BODY(PLAIN)
    return Result;
}

__attribute__((noipa)) int32_t SameFileHandled(const Holder& self, int32_t Amount, const std::string& Name) {
    (void)self;
    int32_t Result = 0;
    int32_t Step = 0;
    SAMEFILE_BODY(HANDLED)
    return Result;
}

// a \\ b as the language checks it: 11 for b = 0, 6 for the one quotient out of range.
inline int32_t Quotient(int32_t a, int32_t b) {
    if (b == 0) rt::Raise(rt::errDivisionByZero);
    return rt::ToInt32(int64_t{a} / b);
}

// Checked arithmetic of this file: every statement can fail (overflow, division by zero) without a call.
#define ARITHMETIC_BODY(S)                   \
    S(85, Result = rt::Add32(Amount, 7));    \
    S(90, Step = rt::Mul32(Result, 3));      \
    S(95, Result = Quotient(Step, Divisor)); \
    S(100, Step = rt::Sub32(Step, Result));  \
    S(105, Result = rt::Add32(Result, Step));

__attribute__((noipa)) int32_t ArithmeticTrapped(const Holder& self, int32_t Amount, int32_t Divisor) {
    int32_t Result = 0;
    int32_t Step = 0;
    QLT_TRAP(80, "modBench", "Arithmetic", QLT_LOCALS(Result, Step), self.qltDumpMembers(),
             QLT_PARAMS(Amount, Divisor));
    ARITHMETIC_BODY(QLT)
    return Result;
}

__attribute__((noipa)) int32_t ArithmeticPlain(const Holder& self, int32_t Amount, int32_t Divisor) {
    (void)self;
    int32_t Result = 0;
    int32_t Step = 0;
    ARITHMETIC_BODY(PLAIN)
    return Result;
}

__attribute__((noipa)) int32_t ArithmeticHandled(const Holder& self, int32_t Amount, int32_t Divisor) {
    (void)self;
    int32_t Result = 0;
    int32_t Step = 0;
    ARITHMETIC_BODY(HANDLED)
    return Result;
}

#if QLT_GIVE_UP_RAISES
__attribute__((noipa)) int32_t Failing(int32_t a) {
    std::string Name = "a local with some text";
    rt::Array Values(rt::vbLong, {rt::Bound{0, 9}});
    QLT_TRAP(110, "modBench", "Failing", QLT_LOCALS(Name, Values), QLT_NONE, QLT_PARAMS(a));
    QLT(115, if (a >= 0) rt::Raise(rt::errInvalidProcedureCall));
    return a;
}
#endif

// Runs `trapped`, `plain` and `handled` in blocks of calls, in a rotating order; the time of each is summed
// apart.
template <class Trapped, class Plain, class Handled>
void Compare(benchmark::State& state, Trapped trapped, Plain plain, Handled handled) {
    constexpr int kBlock = 256;
    using Clock = std::chrono::steady_clock;
    Clock::duration time[3]{};
    int first = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const int side = (first + round) % 3;
            const auto start = Clock::now();
            for (int i = 0; i < kBlock; ++i) {
                int32_t value = side == 0 ? trapped(i) : side == 1 ? plain(i) : handled(i);
                benchmark::DoNotOptimize(value);
            }
            time[side] += Clock::now() - start;
        }
        first = (first + 1) % 3;
    }
    const double calls = double(state.iterations()) * kBlock;
    state.counters["trapped_ns"] = std::chrono::duration<double, std::nano>(time[0]).count() / calls;
    state.counters["plain_ns"] = std::chrono::duration<double, std::nano>(time[1]).count() / calls;
    state.counters["handled_ns"] = std::chrono::duration<double, std::nano>(time[2]).count() / calls;
    state.counters["ratio"] = double(time[0].count()) / double(time[1].count());
    state.counters["floor"] = double(time[2].count()) / double(time[1].count());
    state.counters["over_floor"] = double(time[0].count()) / double(time[2].count());
}

const Holder kSelf;
const std::string kName = "option";

// The six calls trapped by `Trapped`, against their plain and handled builds.
template <auto Trapped>
void CompareCalls(benchmark::State& state) {
    Compare(
        state, [](int i) { return Trapped(kSelf, i, kName); },
        [](int i) { return CallsPlain(kSelf, i, kName); },
        [](int i) { return CallsHandled(kSelf, i, kName); });
}

void BM_CallsIntoAnotherFile(benchmark::State& state) {
    CompareCalls<CallsTrapped>(state);
}
BENCHMARK(BM_CallsIntoAnotherFile);

// "ratio" here against BM_CallsIntoAnotherFile's: what running the statements as steps of Run adds.
void BM_CallsAsStepsOfRun(benchmark::State& state) {
    CompareCalls<CallsRun>(state);
}
BENCHMARK(BM_CallsAsStepsOfRun);

void BM_TextLocalAndParameter(benchmark::State& state) {
    Compare(
        state, [](int i) { return TextTrapped(kSelf, i, kName); },
        [](int i) { return TextPlain(kSelf, i, kName); }, [](int i) { return TextHandled(kSelf, i, kName); });
}
BENCHMARK(BM_TextLocalAndParameter);

void BM_CallsIntoThisFile(benchmark::State& state) {
    Compare(
        state, [](int i) { return SameFileTrapped(kSelf, i, kName); },
        [](int i) { return SameFilePlain(kSelf, i, kName); },
        [](int i) { return SameFileHandled(kSelf, i, kName); });
}
BENCHMARK(BM_CallsIntoThisFile);

void BM_CheckedArithmeticInThisFile(benchmark::State& state) {
    Compare(
        state, [](int i) { return ArithmeticTrapped(kSelf, i, 3); },
        [](int i) { return ArithmeticPlain(kSelf, i, 3); },
        [](int i) { return ArithmeticHandled(kSelf, i, 3); });
}
BENCHMARK(BM_CheckedArithmeticInThisFile);

// One failure reported to the recording stand-in, which answers "Cancel": the library gives up with 65535.
// The program flavour would end the process, so it does not run this road.
void BM_ReportRoad(benchmark::State& state) {
#if QLT_GIVE_UP_RAISES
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
#else
    state.SkipWithError("the program flavour ends the process on giving up");
#endif
}
BENCHMARK(BM_ReportRoad)->Unit(benchmark::kMicrosecond);

}  // namespace

// Interleaved repetitions with medians unless asked otherwise, so that one run shows the ratios.
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=9";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    if (argc == 1) {
        args.push_back(interleave.data());
        args.push_back(repetitions.data());
        args.push_back(aggregates.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
