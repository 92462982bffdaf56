// Entry point of the search plug-in:
//   [trials, block, member, best, probeColumn] = ...
//       Tornquil(trialLimit, blockList, pool, probe, targetLevel, blockSize, seedFactor)
// Every input is a full real double array. Calls that would make the search
// read outside an array, or whose counts a 32-bit integer cannot hold, are
// refused before any output is created.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <initializer_list>

#include "host/mex_api.h"
#include "simd/settings.h"
#include "tornquil/limits.h"
#include "tornquil/search.h"
#include "tornquil/seeding.h"

namespace {

constexpr int kInputs = 7;
constexpr int kOutputs = 5;
// Probe blocks of up to this many doubles (2 KiB) stay on the stack.
constexpr std::int64_t kSmallScratch = 256;

// The path of this loaded plug-in, chosen at its first call: a plain module
// variable, constant-initialised, with no lock (one call at a time).
SimdChoice chosenPath{false, SimdPath::Scalar, WalkSet::Generic};

// Raises the error "Arbusk:Tornquil:<reason><position>"; `format` names the
// position with one %d.
[[noreturn]] void Fail(const char* reason, int position, const char* format) {
    char identifier[64];
    char text[192];
    char message[224];
    std::snprintf(identifier, sizeof identifier, "Arbusk:Tornquil:%s%d", reason, position);
    std::snprintf(text, sizeof text, format, position);
    std::snprintf(message, sizeof message, "*** Tornquil[mex]: %s", text);
    // The host reads its second argument as a format: the text goes in as an
    // argument, never as the format itself.
    mexErrMsgIdAndTxt(identifier, "%s", message);
}

std::int64_t WallClockSeconds() {
#if defined(_WIN32)
    return _time64(nullptr);
#else
    return static_cast<std::int64_t>(std::time(nullptr));
#endif
}

// A count already known to lie below 2^31, as the search takes it.
std::int32_t AsInt32(std::size_t count) { return static_cast<std::int32_t>(count); }

// Whether every scan of the first `trials` blocks of the list stays within
// the pool's columns; reports the first block at fault.
bool BlocksWithinPool(const double* blockNumbers, std::int32_t trials, double blockSize,
                      std::size_t poolColumns, std::int32_t& badPosition) {
    const std::int64_t start = TruncateToInt32(blockSize);
    // The members of a block are j = 0, 1, ... while j < blockSize.
    const double members = std::ceil(blockSize);
    for (std::int32_t i = 0; i < trials; ++i) {
        const std::int64_t first = (static_cast<std::int64_t>(TruncateToInt32(blockNumbers[i])) - 1) * start;
        if (first < 0 || static_cast<double>(first) + members > static_cast<double>(poolColumns)) {
            badPosition = i + 1;
            return false;
        }
    }
    return true;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < kInputs) {
        mexErrMsgIdAndTxt("Arbusk:Tornquil:BadNInput", "*** Tornquil[mex]: 7 inputs required.");
    }
    if (nlhs > kOutputs) {
        mexErrMsgIdAndTxt("Arbusk:Tornquil:BadNOutput", "*** Tornquil[mex]: At most 5 outputs allowed.");
    }
    for (int k = 0; k < kInputs; ++k) {
        if (!mxIsDouble(prhs[k]) || mxIsComplex(prhs[k]) || mxIsSparse(prhs[k])) {
            Fail("BadTypeInput", k + 1, "Input %d must be a full real double array.");
        }
    }
    // Only the first element of these is read.
    for (int k : {0, 4, 5, 6}) {
        if (mxGetNumberOfElements(prhs[k]) == 0) Fail("BadSizeInput", k + 1, "Input %d must not be empty.");
    }

    // The search takes the counts as 32-bit: refuse what they cannot hold
    // rather than truncate it (a truncated count would scan the wrong pairs).
    if (!CountFitsInt32(mxGetM(prhs[2])) || !CountFitsInt32(mxGetN(prhs[2]))) {
        Fail("BadSizeInput", 3, "Input %d (pool matrix) must have fewer than 2^31 rows and fewer than 2^31 columns.");
    }
    if (!CountFitsInt32(mxGetM(prhs[3])) || !CountFitsInt32(mxGetN(prhs[3]))) {
        Fail("BadSizeInput", 4, "Input %d (probe matrix) must have fewer than 2^31 rows and fewer than 2^31 columns.");
    }

    const double* trialLimit = mxGetPr(prhs[0]);
    const double* blockNumbers = mxGetPr(prhs[1]);
    const double* pool = mxGetPr(prhs[2]);
    const double* probe = mxGetPr(prhs[3]);
    const double* targetLevel = mxGetPr(prhs[4]);
    const double* blockSize = mxGetPr(prhs[5]);
    const double* seedFactor = mxGetPr(prhs[6]);
    const std::size_t poolRows = mxGetM(prhs[2]);
    const std::size_t probeColumns = mxGetN(prhs[3]);

    if (!TruncationFitsInt32(trialLimit[0])) {
        Fail("BadValueInput", 1,
             "Input %d (trial limit) must be a number whose truncation lies between -2^31 and 2^31-1.");
    }
    const std::int32_t trials = TruncateToInt32(trialLimit[0]);
    if (trials >= 1 && mxGetNumberOfElements(prhs[1]) < static_cast<std::size_t>(trials)) {
        Fail("BadSizeInput", 2, "Input %d (block list) must hold at least as many entries as the trial limit.");
    }
    if (mxGetM(prhs[3]) != poolRows) {
        Fail("BadSizeInput", 4, "Input %d (probe matrix) must have as many rows as input 3 (pool matrix).");
    }
    std::int32_t badPosition = 0;
    if (trials >= 1 && AsInt32(probeColumns) >= 1 && blockSize[0] > 0.0 &&
        !BlocksWithinPool(blockNumbers, trials, blockSize[0], mxGetN(prhs[2]), badPosition)) {
        char format[160];
        std::snprintf(format, sizeof format,
                      "Entry %d of input %%d (block list) names a block outside input 3 (pool matrix).",
                      static_cast<int>(badPosition));
        Fail("BadValueInput", 2, format);
    }

    // The path and the walk settings, chosen at the first call.
    const SimdPath path = ChooseSimdPath(&chosenPath, kPinnedSimdPath);
    const WalkSet set = chosenPath.set;

    // The packed probe block, only for a search that scans: the whole
    // packed probe when it is small, else a bounded block whatever the
    // probe's size (SearchScratchLength), so a call's memory stays that of
    // its inputs and outputs and a few hundred KiB. A small block lives on
    // the stack: a host block costs more than a small search.
    double smallScratch[kSmallScratch];
    double* scratch = nullptr;
    bool hostBlock = false;
    const std::int64_t scratchLength = SearchScratchLength(AsInt32(poolRows), AsInt32(probeColumns), set);
    if (trials >= 1 && blockSize[0] > 0.0 && scratchLength > 0) {
        if (scratchLength <= kSmallScratch) {
            scratch = smallScratch;
        } else {
            scratch = static_cast<double*>(mxMalloc(static_cast<std::size_t>(scratchLength) * sizeof(double)));
            hostBlock = true;
        }
    }

    Twister twister;
    SeedTwister(twister, SeedFromClock(WallClockSeconds(), seedFactor[0]));
    SearchInputs inputs{};
    inputs.trialLimit = trialLimit[0];
    inputs.blockNumbers = blockNumbers;
    inputs.pool = pool;
    inputs.poolRows = AsInt32(poolRows);
    inputs.probe = probe;
    inputs.probeColumns = AsInt32(probeColumns);
    inputs.targetLevel = targetLevel[0];
    inputs.blockSize = blockSize[0];
    inputs.generator = DrawSource{DrawFromTwister, &twister, PeekDrawFromTwister};
    // The pool's column count lets the search scan the blocks of later
    // trials early; every entry it may draw has been checked above anyway.
    inputs.poolColumns = static_cast<std::int64_t>(mxGetN(prhs[2]));
    const SearchResult result = BlockMaxSearch(inputs, path, set, scratch);
    if (hostBlock) mxFree(scratch);

    const double values[kOutputs] = {
        static_cast<double>(result.trials), static_cast<double>(result.blockNumber),
        static_cast<double>(result.member), result.bestValue, static_cast<double>(result.probeColumn)};
    const int filled = nlhs < 1 ? 1 : nlhs;
    for (int k = 0; k < filled; ++k) {
        plhs[k] = mxCreateDoubleMatrix_700(1, 1, mxREAL);
        *mxGetPr(plhs[k]) = values[k];
    }
}
