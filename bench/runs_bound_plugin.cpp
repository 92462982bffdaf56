// The bound of a norm plug-in over runs that must be transposed, in the host:
// the runs' own walk of groups (bench/run_loads.h, StrictRunsWalk) over the
// tiles of X, with nothing of a call around it but the host's output. The
// loads, the transposes and the arithmetic of the strict walk (each run's
// chain of squares in order) set its pace, so a benchmark shows Vexlen
// beside it where those, not the memory, bound the runs.
//
//   [Y, values] = RunsBound(X, variant)
//
// The columns of X are the runs (Vexlen(X, 1)), of at least the lanes'
// values (8 on AVX-512, else 4 on AVX2). variant 1 to 10 names the tiles:
// 1, 2 and 4 groups of runs from distant parts (1 to 3), 2 and 4 groups of
// the next runs of the same parts (4 and 5), each with its blocks' rows
// loaded as the lane set loads a block, or (6 to 10) whole. Y is 1 by the
// runs, the norms of the runs of whole tiles and 0 for those left over;
// values is the count of the values read (0 for runs shorter than the
// lanes or a processor without AVX2). No argument is checked: this is a
// measuring tool for the benchmarks, not a plug-in for users.
#include <cstdint>

#include "bench/run_loads_paths.h"
#include "host/mex_api.h"
#include "simd/paths.h"

void mexFunction(int nlhs, mxArray* plhs[], int /*nrhs*/, const mxArray* prhs[]) {
    const mxArray* input = prhs[0];
    const int variant = static_cast<int>(mxGetScalar(prhs[1])) - 1;
    const auto len = static_cast<std::int32_t>(mxGetM(input));
    const auto runs = static_cast<std::int32_t>(mxGetN(input));
    plhs[0] = mxCreateDoubleMatrix_700(1, runs, mxREAL);

    static const int kGroups[] = {1, 2, 4, 2, 4};
    const int groups = kGroups[variant % 5];
    const bool adjacent = variant % 5 >= 3;
    const bool wholeRows = variant >= 5;
    // Read once: the processor's words cost microseconds under a hypervisor.
    static const SimdPath path = BestSimdPath();
    const int lanes = path == SimdPath::Avx512 ? 8 : 4;
    RunLoadsWalk walk = nullptr;
    if (path == SimdPath::Avx512) walk = StrictRunsAvx512(groups, adjacent, wholeRows);
    if (path == SimdPath::Avx2) walk = StrictRunsAvx2(groups, adjacent, wholeRows);
    double values = 0.0;
    if (walk != nullptr && len >= lanes && runs > 0) {
        walk(mxGetPr(input), len * runs, len, mxGetPr(plhs[0]));
        const std::int64_t tile = std::int64_t{groups} * lanes;
        values = static_cast<double>(runs / tile * tile * len);
    }
    if (nlhs > 1) {
        plhs[1] = mxCreateDoubleMatrix_700(1, 1, mxREAL);
        *mxGetPr(plhs[1]) = values;
    }
}
