// The block scan of BlockMaxSearch, one instantiation of the walk in
// scan_walk.h per vector-unit path. search.cpp picks one pair of these once
// per call; the trial loop around them is written once, there.
#pragma once

#include <cstdint>

// The value every trial's best starts from: -2^31, finite, not -infinity.
constexpr double kStartValue = -2147483648.0;

// The best pair of one block's scan: its value (or kStartValue when no pair
// beat it) and its member and probe column, both counted from 1.
struct ScanBest {
    double value;
    std::int32_t member;
    std::int32_t probeColumn;
};

// PackProbe*: copies the n probe columns of m rows into `packed` in the
// order the path's scan reads them. `packed` holds
// SearchScratchLength(m, n) doubles (search.h); the path writes at most that
// many.
//
// ScanBlock*: the scan of one block (its member 0 at `block`, members m
// values apart) against the packed probe: members 0 .. members-1, probe
// columns 0 .. n-1, with the exact result of the plain scan in order (probe
// column outer, member inner, strict >, from -2147483648.0).
void PackProbeScalar(const double* probe, std::int64_t m, std::int32_t n, double* packed);
ScanBest ScanBlockScalar(const double* block, const double* packed, std::int64_t m,
                         std::int32_t n, std::int64_t members);
#if defined(__x86_64__) || defined(_M_X64)
#define ARBUSK_SCAN_X86 1
void PackProbeSse2(const double* probe, std::int64_t m, std::int32_t n, double* packed);
ScanBest ScanBlockSse2(const double* block, const double* packed, std::int64_t m,
                       std::int32_t n, std::int64_t members);
void PackProbeAvx2(const double* probe, std::int64_t m, std::int32_t n, double* packed);
ScanBest ScanBlockAvx2(const double* block, const double* packed, std::int64_t m,
                       std::int32_t n, std::int64_t members);
#endif
#if defined(__aarch64__)
#define ARBUSK_SCAN_NEON 1
void PackProbeNeon(const double* probe, std::int64_t m, std::int32_t n, double* packed);
ScanBest ScanBlockNeon(const double* block, const double* packed, std::int64_t m,
                       std::int32_t n, std::int64_t members);
#endif
