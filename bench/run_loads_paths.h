// The loads-and-transposes walk of EuclidRuns (bench/run_loads.h) on the
// wide paths, with 1, 2 or 4 groups of runs from distant parts or, adjacent,
// of the next runs of the same parts (nullptr for another count).
#pragma once

#include <cstdint>

using RunLoadsWalk = void (*)(const double* X, std::int32_t n, std::int32_t len, double* Y);
RunLoadsWalk RunLoadsAvx2(int groups, bool adjacent);
RunLoadsWalk RunLoadsAvx512(int groups, bool adjacent);
// ... and the runs' own walk of groups over the same tiles, the whole
// blocks' rows loaded whole or not (bench/run_loads.h, StrictRunsWalk).
RunLoadsWalk StrictRunsAvx2(int groups, bool adjacent, bool wholeRows);
RunLoadsWalk StrictRunsAvx512(int groups, bool adjacent, bool wholeRows);
