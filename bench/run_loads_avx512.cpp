// bench/run_loads.h on eight AVX-512 lanes, as many groups as the walk sets
// take (see run_loads_paths.h).
#include "bench/run_loads_paths.h"
#include "simd/lanes_avx512.h"
#include "bench/run_loads.h"

RunLoadsWalk RunLoadsAvx512(int groups, bool adjacent) {
    return bench_runs::LoadRunsWalk<simd::Avx512Lanes>(groups, adjacent);
}

RunLoadsWalk StrictRunsAvx512(int groups, bool adjacent, bool wholeRows) {
    return bench_runs::StrictRunsWalk<simd::Avx512Lanes>(groups, adjacent, wholeRows);
}
