// bench/run_loads.h on four AVX2 lanes, as many groups as the walk sets take
// (see run_loads_paths.h).
#include "bench/run_loads_paths.h"
#include "simd/lanes_avx2.h"
#include "bench/run_loads.h"

RunLoadsWalk RunLoadsAvx2(int groups, bool adjacent) {
    using L = simd::Avx2Lanes;
    if (groups == 1) return &bench_runs::LoadRuns<L, 1, false>;
    if (groups == 2) return adjacent ? &bench_runs::LoadRuns<L, 2, true> : &bench_runs::LoadRuns<L, 2, false>;
    if (groups == 4) return adjacent ? &bench_runs::LoadRuns<L, 4, true> : &bench_runs::LoadRuns<L, 4, false>;
    return nullptr;
}
