// The floor of a norm plug-in in the host: a plug-in that reads X once, as
// fast as one core can, and writes an output of the shape Vexlen(X, Dim) has.
// No norm plug-in can take less time than this one does on the same X in the
// same process, so a benchmark measures Vexlen against it.
//
//   Y = FloorPlugin(X, Dim, 1)   X read as one stream in memory order
//   Y = FloorPlugin(X, Dim, 8)   X read as eight distant parts side by side,
//                                each in memory order (one core keeps more of
//                                the memory's bandwidth busy with several
//                                streams in flight than with one)
//
// Both add the squares of every element of X in whatever order keeps the
// loads the only limit (many independent sums, added up at the end), and
// write that total to every element of Y: every element is read and used, so
// neither the compiler nor the processor can skip a load. The result means
// nothing; only the time does. The widest vector unit of the processor is
// used (AVX-512, AVX2, else SSE2), chosen once per call.
//
// Dim must name one of the dimensions of X. No argument is checked: this is
// a measuring tool for the benchmarks, not a plug-in for users.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "host/mex_api.h"

namespace {

// Independent sums in flight: eight vectors, so that the additions never
// wait on one another and the loads set the pace.
constexpr std::size_t kChains = 8;

// Vectors of 2, 4 and 8 doubles (SSE2, AVX2 and AVX-512 registers).
template <std::size_t Lanes>
struct VectorOf;
template <>
struct VectorOf<2> {
    typedef double Type __attribute__((vector_size(16)));
};
template <>
struct VectorOf<4> {
    typedef double Type __attribute__((vector_size(32)));
};
template <>
struct VectorOf<8> {
    typedef double Type __attribute__((vector_size(64)));
};

// The sum of the squares of x[0, n), on vectors of Lanes doubles: one stream
// (kChains vectors along memory order per step) or kChains parts of X side by
// side (one vector of each part per step). Inlined into the callers below,
// which name the instruction set it is compiled for.
template <std::size_t Lanes>
__attribute__((always_inline)) inline double SumOfSquares(const double* x, std::size_t n,
                                                          bool parts) {
    typedef typename VectorOf<Lanes>::Type Vector;
    Vector sums[kChains];
    for (Vector& sum : sums) sum = Vector{};
    std::size_t done = 0;
    if (parts) {
        const std::size_t part = n / (Lanes * kChains) * Lanes;
        for (std::size_t i = 0; i < part; i += Lanes) {
            for (std::size_t c = 0; c < kChains; ++c) {
                Vector v;
                std::memcpy(&v, x + c * part + i, sizeof v);
                sums[c] += v * v;
            }
        }
        done = kChains * part;
    } else {
        for (; n - done >= Lanes * kChains; done += Lanes * kChains) {
            for (std::size_t c = 0; c < kChains; ++c) {
                Vector v;
                std::memcpy(&v, x + done + c * Lanes, sizeof v);
                sums[c] += v * v;
            }
        }
    }
    double total = 0.0;
    for (; done < n; ++done) total += x[done] * x[done];
    for (const Vector& sum : sums) {
        for (std::size_t k = 0; k < Lanes; ++k) total += sum[k];
    }
    return total;
}

__attribute__((target("avx512f"))) double SumOfSquaresAvx512(const double* x, std::size_t n,
                                                             bool parts) {
    return SumOfSquares<8>(x, n, parts);
}

__attribute__((target("avx2"))) double SumOfSquaresAvx2(const double* x, std::size_t n,
                                                        bool parts) {
    return SumOfSquares<4>(x, n, parts);
}

double SumOfSquaresSse2(const double* x, std::size_t n, bool parts) {
    return SumOfSquares<2>(x, n, parts);
}

double ReadAll(const double* x, std::size_t n, bool parts) {
    if (__builtin_cpu_supports("avx512f")) return SumOfSquaresAvx512(x, n, parts);
    if (__builtin_cpu_supports("avx2")) return SumOfSquaresAvx2(x, n, parts);
    return SumOfSquaresSse2(x, n, parts);
}

}  // namespace

void mexFunction(int /*nlhs*/, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const mxArray* input = prhs[0];
    const int ndims = mxGetNumberOfDimensions_700(input);
    const int* extents = mxGetDimensions_700(input);
    const int dim = nrhs >= 2 ? static_cast<int>(mxGetScalar(prhs[1])) - 1 : 0;
    const bool parts = nrhs >= 3 && mxGetScalar(prhs[2]) > 1.0;

    auto* outputExtents = static_cast<int*>(mxMalloc(static_cast<std::size_t>(ndims) * sizeof(int)));
    std::memcpy(outputExtents, extents, static_cast<std::size_t>(ndims) * sizeof(int));
    outputExtents[dim] = 1;
    plhs[0] = mxCreateNumericArray_700(ndims, outputExtents, mxDOUBLE_CLASS, mxREAL);
    mxFree(outputExtents);

    const double total = ReadAll(mxGetPr(input), mxGetNumberOfElements(input), parts);
    double* y = mxGetPr(plhs[0]);
    const std::size_t outputs = mxGetNumberOfElements(plhs[0]);
    for (std::size_t i = 0; i < outputs; ++i) y[i] = total;
}
