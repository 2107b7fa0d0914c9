// Runs a benchmark program interleaved with repetitions and prints, on each measured benchmark's median
// line, its median time as a ratio to its baseline's median from the same run ("x_bare" and the like).
//
//   int main(int argc, char** argv) {
//       return benchratio::Main(argc, argv, {{"BM_HTTPTransfer", "BM_BareCurl", "x_bare"}});
//   }
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

struct Pair {
    std::string subject;   // function name of the measured benchmark
    std::string baseline;  // function name of what it is compared with
    std::string counter;   // name of the ratio counter
    // When set, the counter is (subject - baseline) / perItem in microseconds instead: the cost of each
    // of the perItem things the subject does more than the baseline.
    double perItem = 0;
};

class Reporter : public benchmark::ConsoleReporter {
  public:
    explicit Reporter(std::vector<Pair> pairs) : ConsoleReporter(OO_Tabular), mPairs(std::move(pairs)) {}

    // Interleaved runs report benchmark by benchmark; the ratios need both medians, so lines wait.
    void ReportRuns(const std::vector<Run>& runs) override {
        mRuns.insert(mRuns.end(), runs.begin(), runs.end());
    }

    void Finalize() override {
        std::map<std::string, double> medians;  // seconds per iteration
        for (const Run& run : mRuns)
            if (IsMedian(run))
                medians[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
        for (Run& run : mRuns) {
            if (!IsMedian(run)) continue;
            for (const Pair& pair : mPairs) {
                auto subject = medians.find(pair.subject), baseline = medians.find(pair.baseline);
                if (run.run_name.function_name != pair.subject || subject == medians.end() ||
                    baseline == medians.end() || baseline->second <= 0)
                    continue;
                run.counters[pair.counter] = benchmark::Counter(
                    pair.perItem > 0 ? (subject->second - baseline->second) / pair.perItem * 1e6
                                     : subject->second / baseline->second);
            }
        }
        ConsoleReporter::ReportRuns(mRuns);
        ConsoleReporter::Finalize();
    }

  private:
    static bool IsMedian(const Run& run) {
        return run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && run.iterations > 0;
    }

    std::vector<Pair> mPairs;
    std::vector<Run> mRuns;
};

// Interleaved, nine repetitions, aggregates only, unless the command line says otherwise.
inline int Main(int argc, char** argv, std::vector<Pair> pairs) {
    std::vector<std::string> defaults = {"--benchmark_enable_random_interleaving=true",
                                         "--benchmark_repetitions=9",
                                         "--benchmark_report_aggregates_only=true"};
    std::vector<char*> args = {argv[0]};
    for (auto& d : defaults) args.push_back(d.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    Reporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchratio

namespace benchratio {

// Runs `subject` and `baseline` alternately within one loop (the order swapped every other time) and
// sets `counter` to the ratio of their summed times, each run's time as it returns it in seconds (a child
// process's CPU time, say): a change in the machine's load touches both alike, so the median of this counter
// over repetitions is the steadier figure on a busy machine.
template <class Subject, class Baseline>
void PairedSeconds(benchmark::State& state, const char* counter, Subject subject, Baseline baseline) {
    double subjectTime = 0, baselineTime = 0;
    bool subjectFirst = true;
    for (auto _ : state) {
        for (int part = 0; part < 2; ++part) {
            if ((part == 0) == subjectFirst)
                subjectTime += subject();
            else
                baselineTime += baseline();
        }
        subjectFirst = !subjectFirst;
    }
    if (baselineTime > 0) state.counters[counter] = subjectTime / baselineTime;
}

// The same with each run timed by the clock. `prepare`, if given, runs untimed before each run of the
// subject, and `prepareBaseline` before each of the baseline.
template <class Subject, class Baseline, class Prepare = void (*)(), class PrepareBaseline = void (*)()>
void Paired(
    benchmark::State& state, const char* counter, Subject subject, Baseline baseline, Prepare prepare = [] {},
    PrepareBaseline prepareBaseline = [] {}) {
    const auto timed = [](auto& before, auto& run) {
        return [&before, &run] {
            before();
            const auto start = std::chrono::steady_clock::now();
            run();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
    };
    PairedSeconds(state, counter, timed(prepare, subject), timed(prepareBaseline, baseline));
}

}  // namespace benchratio
