// The host calls the plug-ins make, declared from what the plug-ins rely on:
// the 32-bit extents interface (the `_700` calls), real double data, the
// host allocator and the host's error call. The array handle is opaque.
//
// The same declarations serve every host: the stand-in host used by the
// tests, GNU Octave (through a small bridge for the `_700` calls) and the
// Windows host (through import libraries).
#pragma once

#include <cstddef>

extern "C" {

typedef struct mxArray_tag mxArray;

typedef enum { mxUNKNOWN_CLASS = 0, mxDOUBLE_CLASS = 6 } mxClassID;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

bool mxIsDouble(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsNumeric(const mxArray* array);
bool mxIsSparse(const mxArray* array);

double* mxGetPr(const mxArray* array);
double mxGetScalar(const mxArray* array);
std::size_t mxGetNumberOfElements(const mxArray* array);
std::size_t mxGetM(const mxArray* array);
std::size_t mxGetN(const mxArray* array);

// Extents as 32-bit signed integers; the vector stays valid for the whole
// call. The bridges of this project (the stand-in host and the Octave
// bridge) give -1 for an extent that a 32-bit integer cannot hold.
int mxGetNumberOfDimensions_700(const mxArray* array);
const int* mxGetDimensions_700(const mxArray* array);

mxArray* mxCreateNumericArray_700(int ndims, const int* extents, mxClassID classId,
                                  mxComplexity complexity);
mxArray* mxCreateDoubleMatrix_700(int rows, int columns, mxComplexity complexity);

void* mxMalloc(std::size_t bytes);
void mxFree(void* block);

// Raises an error in the host and does not return. The message is a format
// string for the host: pass fixed texts without '%' only.
[[noreturn]] void mexErrMsgIdAndTxt(const char* identifier, const char* message, ...);

// The entry point each plug-in exports.
#if defined(_WIN32)
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // extern "C"
