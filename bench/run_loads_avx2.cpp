// bench/run_loads.h on four AVX2 lanes, as many groups as the walk sets take
// (see run_loads_paths.h).
#include "bench/run_loads_paths.h"
#include "simd/lanes_avx2.h"
#include "bench/run_loads.h"

RunLoadsWalk RunLoadsAvx2(int groups, bool adjacent) {
    return bench_runs::LoadRunsWalk<simd::Avx2Lanes>(groups, adjacent);
}

RunLoadsWalk StrictRunsAvx2(int groups, bool adjacent, bool wholeRows) {
    return bench_runs::StrictRunsWalk<simd::Avx2Lanes>(groups, adjacent, wholeRows);
}
