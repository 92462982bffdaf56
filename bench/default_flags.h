// The benchmarks' default flags: every benchmark five short times in random
// interleaving, so that a slow phase of a shared machine hits single runs
// rather than a whole column, and the best of each one's runs counts (each
// benchmark's reporter keeps it). Flags given on the command line come after
// these and override them.
#pragma once

#include <vector>

#include <benchmark/benchmark.h>

namespace bench_flags {

// Initializes the library with the defaults and the command line. Returns
// false where a flag was not recognised.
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

}  // namespace bench_flags
