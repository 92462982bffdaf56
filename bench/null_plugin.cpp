// A plug-in that does only what no plug-in call can avoid: it creates the
// outputs a call returns, so that a benchmark in the host can tell the host's
// own cost of calling a plug-in and returning its outputs from the cost of
// the work.
//
//   Y = NullPlugin(X, Dim)          an output of the shape Vexlen(X, Dim) has
//   Y = NullPlugin(X, Dim, 1)       the same, after one streaming read of X,
//                                   with every element of Y written
//   [a, b, c, d, e] = NullPlugin(x1, ..., x7)   five 1-by-1 outputs, as
//                                   Tornquil returns
//
// Dim must name one of the dimensions of X. No argument is checked: this is
// a measuring tool for the benchmarks, not a plug-in for users.
#include <cstdint>
#include <cstring>

#include "host/mex_api.h"

namespace {

// Ors the bit patterns of every value together: a read of all of X in memory
// order that neither the compiler nor the processor can skip, and with no
// floating-point arithmetic that could be held to an order.
std::uint64_t StreamRead(const double* x, std::size_t n) {
    std::uint64_t lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
        for (int k = 0; k < 8; ++k) {
            std::uint64_t bits;
            std::memcpy(&bits, x + i + k, sizeof bits);
            lanes[k] |= bits;
        }
    }
    for (; i < n; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        lanes[0] |= bits;
    }
    std::uint64_t all = 0;
    for (std::uint64_t lane : lanes) all |= lane;
    return all;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs == 7) {
        const int filled = nlhs < 1 ? 1 : nlhs;
        for (int k = 0; k < filled; ++k) {
            plhs[k] = mxCreateDoubleMatrix_700(1, 1, mxREAL);
            *mxGetPr(plhs[k]) = 0.0;
        }
        return;
    }
    const mxArray* input = prhs[0];
    const int ndims = mxGetNumberOfDimensions_700(input);
    const int* extents = mxGetDimensions_700(input);
    const int dim = nrhs >= 2 ? static_cast<int>(mxGetScalar(prhs[1])) - 1 : 0;

    auto* outputExtents = static_cast<int*>(mxMalloc(static_cast<std::size_t>(ndims) * sizeof(int)));
    std::memcpy(outputExtents, extents, static_cast<std::size_t>(ndims) * sizeof(int));
    outputExtents[dim] = 1;
    plhs[0] = mxCreateNumericArray_700(ndims, outputExtents, mxDOUBLE_CLASS, mxREAL);
    mxFree(outputExtents);

    if (nrhs >= 3) {
        const std::uint64_t bits = StreamRead(mxGetPr(input), mxGetNumberOfElements(input));
        double* y = mxGetPr(plhs[0]);
        const std::size_t outputs = mxGetNumberOfElements(plhs[0]);
        const double value = static_cast<double>(bits & 0xFF);
        for (std::size_t i = 0; i < outputs; ++i) y[i] = value;
    }
}
