// bench/run_loads.h on eight AVX-512 lanes, as many groups as the walk sets
// take (see run_loads_paths.h).
#include "bench/run_loads_paths.h"
#include "simd/lanes_avx512.h"
#include "bench/run_loads.h"

RunLoadsWalk RunLoadsAvx512(int groups) {
    if (groups == 1) return &bench_runs::LoadRuns<simd::Avx512Lanes, 1>;
    if (groups == 2) return &bench_runs::LoadRuns<simd::Avx512Lanes, 2>;
    return groups == 4 ? &bench_runs::LoadRuns<simd::Avx512Lanes, 4> : nullptr;
}
