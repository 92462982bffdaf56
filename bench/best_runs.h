// How the benchmarks run and what they count: every benchmark five short
// times in random interleaving by default, so that a slow phase of a shared
// machine hits single runs rather than a whole column, and the best of each
// benchmark's runs counts. Another program on the machine only ever slows a
// run down, so the best run is the one it disturbed least (with the median,
// a kernel's column could come out a third slower than that of a set running
// the same or slower code beside it).
#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench_report {

// Initializes the library with the defaults, then the command line, whose
// flags override them. Returns false where a flag was not recognised.
inline bool InitializeWithDefaults(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char minTime[] = "--benchmark_min_time=0.1";
    std::vector<char*> args{argv[0], repetitions, interleaving, minTime};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// Google Benchmark's console table, and each benchmark's best items per
// second over its runs kept for the summary at the end.
class BestRateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (run.error_occurred || run.run_type != Run::RT_Iteration || rate == run.counters.end()) continue;
            double& best = rates_[run.run_name.str()];
            if (rate->second.value > best) best = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Items per second; 0 when the benchmark did not run (filtered out).
    double Rate(const std::string& name) const {
        const auto found = rates_.find(name);
        return found == rates_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace bench_report
