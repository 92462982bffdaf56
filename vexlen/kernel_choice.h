// Which norm kernel serves an array of a given shape. The choice affects
// speed only: every norm kernel gives the same bits.
#pragma once

#include <cstdint>

enum class NormKernel { Triples, Runs, ThreeColumns, Strided, SliceSweep };

// stride: product of the extents before the working dimension; len: the
// working dimension's extent (at least 2); ndims: the array's number of
// dimensions; outputCount: the number of norms. The first rule that holds
// decides.
constexpr NormKernel ChooseNormKernel(std::int32_t stride, std::int32_t len, std::int32_t ndims,
                                      std::int32_t outputCount) {
    if (stride == 1) return len == 3 ? NormKernel::Triples : NormKernel::Runs;
    if (ndims == 2 && len == 3) return NormKernel::ThreeColumns;
    if (len <= 7) return NormKernel::Strided;
    if (len <= 13) return outputCount >= 10000 ? NormKernel::Strided : NormKernel::SliceSweep;
    return outputCount >= 75000 ? NormKernel::Strided : NormKernel::SliceSweep;
}
