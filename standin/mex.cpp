// The stand-in services library (`libmex`): the host's error call and the
// host's side of a call of a plug-in's entry point.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "standin/standin.h"

namespace standin {
namespace {

// Carries a raised host error from `mexErrMsgIdAndTxt` to `Invoke`. No other
// code knows the type, so nothing in a plug-in can catch it by name.
struct HostError {
    std::string identifier;
    std::string message;
};

constexpr int kGuardSlots = 8;
// What the slots past the requested ones hold; no array lives there.
char guardMark;
mxArray* const kGuard = reinterpret_cast<mxArray*>(&guardMark);

}  // namespace

Outcome Invoke(MexEntry entry, int nlhs, const std::vector<const mxArray*>& inputs) {
    const int slots = nlhs > 1 ? nlhs : 1;
    std::vector<mxArray*> plhs(static_cast<std::size_t>(slots + kGuardSlots), kGuard);
    for (int k = 0; k < slots; ++k) plhs[static_cast<std::size_t>(k)] = nullptr;
    std::vector<const mxArray*> prhs(inputs);

    Outcome outcome;
    BeginCall();
    try {
        entry(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
    } catch (const HostError& error) {
        outcome.raised = true;
        outcome.identifier = error.identifier;
        outcome.message = error.message;
    } catch (...) {
        std::size_t ignoredBlocks = 0, ignoredArrays = 0;
        EndCall(ignoredBlocks, {}, ignoredArrays);
        throw;
    }
    for (int k = slots; k < slots + kGuardSlots; ++k) {
        outcome.slotGuardsIntact = outcome.slotGuardsIntact && plhs[static_cast<std::size_t>(k)] == kGuard;
    }
    // On an error the host keeps nothing the call created (it is released
    // and counted as leaked); otherwise it owns what the slots hold.
    std::vector<const mxArray*> kept;
    if (!outcome.raised) kept.assign(plhs.begin(), plhs.begin() + slots);
    outcome.calls = EndCall(outcome.leakedBlocks, kept, outcome.leakedArrays);
    for (int k = 0; k < slots; ++k) {
        mxArray* slot = plhs[static_cast<std::size_t>(k)];
        if (slot != nullptr) ++outcome.slotsSet;
        outcome.outputs.emplace_back(outcome.raised ? nullptr : slot);
    }
    return outcome;
}

}  // namespace standin

extern "C" void mexErrMsgIdAndTxt(const char* identifier, const char* message, ...) {
    char text[4096];
    va_list arguments;
    va_start(arguments, message);
    std::vsnprintf(text, sizeof text, message, arguments);
    va_end(arguments);
    standin::Record(std::string("mexErrMsgIdAndTxt(") + identifier + ")");
    throw standin::HostError{identifier, text};
}
