// A kernel set for a test build of the norm plug-in: each kernel notes its
// name and counts in the stand-in host's record of the call, then runs the
// kernel the gateway chose for the path. So a test sees which kernel the
// gateway picked for a shape, not only the bits (which every kernel shares).
#include <cstdint>
#include <initializer_list>
#include <string>

#include "standin/standin.h"
#include "vexlen/kernels.h"

const NormKernelSet& WrapNormKernels(const NormKernelSet& kernels);

namespace {

// The set being wrapped; the plug-in serves one call at a time.
const NormKernelSet* wrapped = nullptr;

std::string Counts(std::initializer_list<std::int32_t> counts) {
    std::string text;
    for (const std::int32_t count : counts) text += (text.empty() ? "" : ",") + std::to_string(count);
    return text;
}

const NormKernelSet kCountingKernels = {
    [](const double* X, std::int32_t n, std::int32_t len, double* Y) {
        standin::Record("EuclidRuns(" + Counts({n, len}) + ")");
        wrapped->EuclidRuns(X, n, len, Y);
    },
    [](const double* X, std::int32_t n, double* Y) {
        standin::Record("EuclidTriples(" + Counts({n}) + ")");
        wrapped->EuclidTriples(X, n, Y);
    },
    [](const double* X, std::int32_t rows, double* Y) {
        standin::Record("EuclidThreeColumns(" + Counts({rows}) + ")");
        wrapped->EuclidThreeColumns(X, rows, Y);
    },
    [](const double* X, std::int32_t stride, std::int32_t n, std::int32_t len, double* Y) {
        standin::Record("EuclidStrided(" + Counts({stride, n, len}) + ")");
        wrapped->EuclidStrided(X, stride, n, len, Y);
    },
    [](const double* X, std::int32_t stride, std::int32_t n, std::int32_t len, double* Y) {
        standin::Record("EuclidSliceSweep(" + Counts({stride, n, len}) + ")");
        wrapped->EuclidSliceSweep(X, stride, n, len, Y);
    },
    [](const double* X, std::int32_t n, double* Y) {
        standin::Record("AbsCopy(" + Counts({n}) + ")");
        wrapped->AbsCopy(X, n, Y);
    },
};

}  // namespace

const NormKernelSet& WrapNormKernels(const NormKernelSet& kernels) {
    wrapped = &kernels;
    return kCountingKernels;
}
