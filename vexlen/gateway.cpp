// Entry point of the norm plug-in:
//   Y = Vexlen(X)       norms along the first dimension whose extent is not 1
//   Y = Vexlen(X, Dim)  norms along dimension Dim
// X is a full real double array. Y has the shape of X with the working
// dimension's extent set to 1; an X without elements gives a 0x0 Y, and a Dim
// beyond the dimensions of X gives the magnitudes of X in its own shape.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "host/fpu_control.h"
#include "host/mex_api.h"
#include "simd/settings.h"
#include "vexlen/kernel_choice.h"
#include "vexlen/kernels.h"

#if defined(VEXLEN_KERNEL_WRAPPER)
// Test builds only: the kernels the gateway is given pass through a wrapper
// that notes which kernel runs with which counts, then runs it.
const NormKernelSet& WrapNormKernels(const NormKernelSet& kernels);
#endif

namespace {

// The control word as it stood before the kernel call; one call at a time.
unsigned int savedControlWord = 0;

// The path of this load: chosen by the first call that runs a kernel, from
// the processor's and the operating system's support, then kept, with the
// walk set and the caches. Constants until then, so it needs no initialiser.
SimdChoice chosenPath{false, SimdPath::Scalar, WalkSet::Generic, kFallbackCaches};

const NormKernelSet& Kernels() {
    if (!chosenPath.known) {
        ChooseSimdPath(&chosenPath, kPinnedSimdPath);
        // The plans' cache thresholds from this processor's caches, once.
        AdaptNormTiles(chosenPath.caches);
    }
    const NormKernelSet& kernels = NormKernelsFor(chosenPath.path, chosenPath.set);
#if defined(VEXLEN_KERNEL_WRAPPER)
    return WrapNormKernels(kernels);
#else
    return kernels;
#endif
}

void RunKernel(const NormKernelSet& kernels, const double* X, std::int32_t stride, std::int32_t n,
               std::int32_t len, std::int32_t ndims, double* Y) {
    switch (ChooseNormKernel(stride, len, ndims, n / len)) {
        case NormKernel::Triples: kernels.EuclidTriples(X, n, Y); break;
        case NormKernel::Runs: kernels.EuclidRuns(X, n, len, Y); break;
        case NormKernel::ThreeColumns: kernels.EuclidThreeColumns(X, stride, Y); break;
        case NormKernel::Strided: kernels.EuclidStrided(X, stride, n, len, Y); break;
        case NormKernel::SliceSweep: kernels.EuclidSliceSweep(X, stride, n, len, Y); break;
    }
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 1 || nrhs > 2) {
        mexErrMsgIdAndTxt("Arbusk:Vexlen:BadNInput", "*** Vexlen[mex]: 1 or 2 inputs required.");
    }
    if (nlhs > 1) {
        mexErrMsgIdAndTxt("Arbusk:Vexlen:BadNOutput", "*** Vexlen[mex]: 1 output allowed.");
    }
    const mxArray* input = prhs[0];
    if (!mxIsDouble(input) || mxIsComplex(input)) {
        mexErrMsgIdAndTxt("Arbusk:Vexlen:BadTypeInput1", "*** Vexlen[mex]: Input must be real double.");
    }
    // Sparse storage holds only the nonzero values: it cannot be walked as a
    // full column-major array.
    if (mxIsSparse(input)) {
        mexErrMsgIdAndTxt("Arbusk:Vexlen:BadTypeInput1",
                          "*** Vexlen[mex]: Input must be full, not sparse.");
    }

    const double* X = mxGetPr(input);
    const std::size_t count = mxGetNumberOfElements(input);
    const int ndims = mxGetNumberOfDimensions_700(input);
    const int* extents = mxGetDimensions_700(input);

    // Counts, extents, strides and run lengths are 32-bit: refuse what they
    // cannot hold rather than truncate it, also when X has no elements (an
    // extent of 2^31 or more, as in 0 x 2^31, is beyond the 32-bit extents).
    bool fits = count <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    for (int i = 0; i < ndims; ++i) fits = fits && extents[i] >= 0;
    if (!fits) {
        mexErrMsgIdAndTxt("Arbusk:Vexlen:BadSizeInput1",
                          "*** Vexlen[mex]: Input must have fewer than 2^31 elements in all "
                          "and fewer than 2^31 along each dimension.");
    }
    const auto n = static_cast<std::int32_t>(count);

    int dim = -1;  // the working dimension; -1 until it is known
    bool beyondDimensions = false;
    if (nrhs == 2) {
        const mxArray* dimArg = prhs[1];
        if (!mxIsNumeric(dimArg)) {
            mexErrMsgIdAndTxt("Arbusk:Vexlen:BadTypeInput2",
                              "*** Vexlen[mex]: 2nd input must be scalar index.");
        }
        const std::size_t dimCount = mxGetNumberOfElements(dimArg);
        if (dimCount >= 2) {
            mexErrMsgIdAndTxt("Arbusk:Vexlen:BadSizeInput2",
                              "*** Vexlen[mex]: 2nd input must be scalar index.");
        }
        if (dimCount == 1) {
            // NaN fails the first test; +Inf equals its own floor and passes.
            const double v = mxGetScalar(dimArg) - 1.0;
            if (!(v >= 0.0) || v != std::floor(v)) {
                mexErrMsgIdAndTxt("Arbusk:Vexlen:BadValueInput2",
                                  "*** Vexlen[mex]: Dimension must be a positive integer scalar.");
            }
            if (v >= static_cast<double>(ndims)) {
                beyondDimensions = true;
            } else {
                dim = static_cast<int>(v);
            }
        }
    }

    if (beyondDimensions) {
        // Nothing to sum: the magnitudes of X, in the shape of X.
        mxArray* output = mxCreateNumericArray_700(ndims, extents, mxDOUBLE_CLASS, mxREAL);
        plhs[0] = output;
        Kernels().AbsCopy(X, n, mxGetPr(output));
        return;
    }
    if (n == 0) {
        plhs[0] = mxCreateDoubleMatrix_700(0, 0, mxREAL);
        return;
    }
    if (dim < 0) {
        dim = 0;
        while (dim < ndims && extents[dim] == 1) ++dim;
        if (dim == ndims) dim = 0;
    }
    // With elements present, every extent is at least 1 and the stride is at
    // most n.
    std::int32_t stride = 1;
    for (int i = 0; i < dim; ++i) stride *= extents[i];
    const std::int32_t len = extents[dim];

    auto* outputExtents = static_cast<int*>(mxMalloc(static_cast<std::size_t>(ndims) * sizeof(int)));
    std::memcpy(outputExtents, extents, static_cast<std::size_t>(ndims) * sizeof(int));
    outputExtents[dim] = 1;
    mxArray* output = mxCreateNumericArray_700(ndims, outputExtents, mxDOUBLE_CLASS, mxREAL);
    plhs[0] = output;
    double* Y = mxGetPr(output);
    mxFree(outputExtents);

    const NormKernelSet& kernels = Kernels();
    if (len == 1) {
        kernels.AbsCopy(X, n, Y);
        return;
    }
    savedControlWord = fpu::Control87(fpu::kPrecisionMask, 0);
    fpu::Control87(fpu::kPrecision64, fpu::kPrecisionMask);
    RunKernel(kernels, X, stride, n, len, ndims, Y);
    fpu::Control87(savedControlWord, fpu::kPrecisionMask);
}
