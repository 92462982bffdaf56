// The 32-bit limits of the search plug-in's counts: the search takes row and
// column counts and the trial count as 32-bit signed integers, so the gateway
// refuses what they cannot hold rather than truncate it, and the search's
// own truncation uses the same test.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether a row or column count that the host gives as a machine word fits a
// 32-bit signed integer, that is, lies below 2^31.
inline bool CountFitsInt32(std::size_t count) {
    return count <= static_cast<std::size_t>(INT32_MAX);
}

// Whether a double's truncation toward zero fits a 32-bit signed integer:
// true for every value above -2^31 - 1 and below 2^31, false for NaN, the
// infinities and everything beyond. (TruncateToInt32 gives INT32_MIN for
// the others; the gateway refuses such a trial limit. Limits below 1 fit,
// and run no trial.)
inline bool TruncationFitsInt32(double value) {
    return value > -2147483649.0 && value < 2147483648.0;
}
