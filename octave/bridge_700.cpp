// Maps the 32-bit extents calls the plug-ins make onto GNU Octave's 64-bit
// interface. Everything else the plug-ins call, Octave provides under the
// same name. Built into the Octave plug-ins only.
#include <cstdint>
#include <limits>

#include <mex.h>

static_assert(mxDOUBLE_CLASS == 6 && mxREAL == 0, "class and complexity codes as the plug-ins pass them");

extern "C" {

int mxGetNumberOfDimensions_700(const mxArray* array) {
    const mwSize ndims = mxGetNumberOfDimensions(array);
    return ndims > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                   : static_cast<int>(ndims);
}

// The 32-bit copy lives in a host block, which Octave releases when the
// call returns. An extent a 32-bit integer cannot hold reads as -1.
const int* mxGetDimensions_700(const mxArray* array) {
    const mwSize ndims = mxGetNumberOfDimensions(array);
    const mwSize* extents = mxGetDimensions(array);
    auto* narrow = static_cast<int*>(mxMalloc(static_cast<std::size_t>(ndims) * sizeof(int)));
    for (mwSize i = 0; i < ndims; ++i) {
        narrow[i] = extents[i] > std::numeric_limits<int>::max() ? -1 : static_cast<int>(extents[i]);
    }
    return narrow;
}

mxArray* mxCreateNumericArray_700(int ndims, const int* extents, mxClassID classId,
                                  mxComplexity complexity) {
    auto* wide = static_cast<mwSize*>(mxMalloc(static_cast<std::size_t>(ndims) * sizeof(mwSize)));
    for (int i = 0; i < ndims; ++i) wide[i] = extents[i];
    mxArray* array = mxCreateNumericArray(static_cast<mwSize>(ndims), wide, classId, complexity);
    mxFree(wide);
    return array;
}

mxArray* mxCreateDoubleMatrix_700(int rows, int columns, mxComplexity complexity) {
    return mxCreateDoubleMatrix(rows, columns, complexity);
}

}  // extern "C"
