// The machine's limit for a norm kernel's memory traffic: the read of X in
// memory order plus the write of Y, as fast as one core does them. Built on
// its own with fast-math and AVX2, so the compiler may reorder the sums as it
// likes; its results mean nothing, only its speed does.
#pragma once

#include <cstdint>

// Reads X[0, n) once, as eight segments side by side, each in memory order,
// and writes Y[0, outputs).
void StreamLimit(const double* X, std::int64_t n, double* Y, std::int64_t outputs);

// The same as one stream: X[0, n) straight through, then Y.
void OneStreamLimit(const double* X, std::int64_t n, double* Y, std::int64_t outputs);
