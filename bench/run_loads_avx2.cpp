// bench/run_loads.h on four AVX2 lanes, as many groups as the walk sets take
// (see run_loads_paths.h).
#include "bench/run_loads_paths.h"
#include "simd/lanes_avx2.h"
#include "bench/run_loads.h"

RunLoadsWalk RunLoadsAvx2(int groups) {
    if (groups == 1) return &bench_runs::LoadRuns<simd::Avx2Lanes, 1>;
    if (groups == 2) return &bench_runs::LoadRuns<simd::Avx2Lanes, 2>;
    return groups == 4 ? &bench_runs::LoadRuns<simd::Avx2Lanes, 4> : nullptr;
}
