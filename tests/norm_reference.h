// The plain walks of the norm kernels: one vector at a time, in output order,
// each sum of squares added one square at a time in increasing index order.
// They read like the definition of the results and are the peers that the
// kernels are held against, bit for bit, in tests and benchmarks.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// Norm of the len >= 1 values x[0], x[step], ..., x[(len-1)*step].
inline double ReferenceNorm(const double* x, std::ptrdiff_t step, std::ptrdiff_t len) {
    double sum = x[0] * x[0];
    for (std::ptrdiff_t k = 1; k < len; ++k) sum = sum + x[k * step] * x[k * step];
    return std::sqrt(sum);
}

// Norms of all vectors of n values laid out as slabs of stride * len, vector
// (b, s) at X + b*stride*len + s with step stride, its norm to Y[b*stride + s].
// Needs stride >= 1, len >= 1 and n a multiple of stride * len.
inline void ReferenceNorms(const double* X, std::int32_t stride, std::int32_t n, std::int32_t len,
                           double* Y) {
    const std::ptrdiff_t slabLength = std::ptrdiff_t{stride} * len;
    for (std::ptrdiff_t start = 0; start < n; start += slabLength) {
        for (std::ptrdiff_t s = 0; s < stride; ++s) {
            *Y++ = ReferenceNorm(X + start + s, stride, len);
        }
    }
}

// Magnitudes: x when x >= 0, otherwise x with its sign inverted.
inline void ReferenceMagnitudes(const double* X, std::int32_t n, double* Y) {
    for (std::int32_t i = 0; i < n; ++i) Y[i] = X[i] >= 0.0 ? X[i] : -X[i];
}
