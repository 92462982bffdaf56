// Arrays of doubles against unreadable pages, so that a load or a store past
// either end of an array faults on the spot, masked and partial vector loads
// included (AddressSanitizer does not see those, and an aligned vector read
// past an array's end never leaves the array's page unless the end is a
// page's end).
//
// A region is one mapping: an unreadable page, the doubles, an unreadable
// page. An array is placed in it against one of the two pages, with a gap of
// 0 to 7 doubles: gap 0 puts it exactly against the page, and the others move
// its far end through every other offset within a 64-byte vector while an
// access more than `gap` values past the near end still faults. The rest of
// the region stays readable and writable. Pages are the system's own
// (sysconf, GetSystemInfo); on Linux and macOS the pages are protected with
// mprotect, on Windows with VirtualProtect (also under Wine), and qemu-user
// keeps the protections of the programs it runs.
//
// A memory fault first writes the last case named by GuardedCase to the
// standard error stream, then goes on as it would have (the process ends,
// under a sanitizer with its report).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// Which end of an array lies against an unreadable page.
enum class GuardedEnd { Last, First };

// The gaps between an array and its page: every offset within a vector of
// eight doubles.
constexpr std::size_t kGuardGaps = 8;

namespace guarded_detail {

inline std::size_t PageBytes() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<std::size_t>(info.dwPageSize);
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// The case a fault is reported under; written only outside the handler.
inline char* CaseText() {
    static char text[512] = {};
    return text;
}

#if defined(_WIN32)
inline LONG CALLBACK ReportFault(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        std::fprintf(stderr, "\naccess violation; the last guarded case: %s\n", CaseText());
        std::fflush(stderr);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

inline void InstallReport() {
    static const bool installed = AddVectoredExceptionHandler(1, &ReportFault) != nullptr;
    (void)installed;
}
#else
inline struct sigaction* PreviousActions() {
    static struct sigaction previous[2];
    return previous;
}

// Writes the case, puts back the handler there was before and returns: the
// access faults again and meets that handler.
inline void ReportFault(int signal) {
    static const char prefix[] = "\nmemory fault; the last guarded case: ";
    ssize_t written = write(2, prefix, sizeof prefix - 1);
    written = write(2, CaseText(), std::strlen(CaseText()));
    written = write(2, "\n", 1);
    (void)written;
    sigaction(signal, &PreviousActions()[signal == SIGSEGV ? 0 : 1], nullptr);
}

inline void InstallReport() {
    static const bool installed = [] {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = &ReportFault;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGSEGV, &action, &PreviousActions()[0]) == 0 &&
               sigaction(SIGBUS, &action, &PreviousActions()[1]) == 0;
    }();
    (void)installed;
}
#endif

}  // namespace guarded_detail

// Names the case a fault is reported under, from here on.
inline void GuardedCase(const std::string& text) {
    const std::size_t room = 511;
    const std::size_t length = text.size() < room ? text.size() : room;
    std::memcpy(guarded_detail::CaseText(), text.data(), length);
    guarded_detail::CaseText()[length] = '\0';
}

// Where an array lies, in words: "ending 3 doubles from an unreadable page".
inline std::string GuardedPlacement(GuardedEnd end, std::size_t gap) {
    return std::string(end == GuardedEnd::Last ? "ending " : "starting ") + std::to_string(gap) +
           " doubles from an unreadable page";
}

class GuardedDoubles {
public:
    GuardedDoubles() { guarded_detail::InstallReport(); }
    ~GuardedDoubles() { Release(); }
    GuardedDoubles(const GuardedDoubles&) = delete;
    GuardedDoubles& operator=(const GuardedDoubles&) = delete;

    // Room for `count` doubles with their `end` `gap` doubles from an
    // unreadable page (gap below kGuardGaps); what the room holds is left
    // as it was. The region grows as needed, so a pointer from an earlier
    // call may be gone.
    double* Place(std::size_t count, GuardedEnd end, std::size_t gap) {
        Reserve(count + gap);
        return end == GuardedEnd::First ? doubles_ + gap : doubles_ + capacity_ - gap - count;
    }

    // A copy of `values` so placed.
    double* Hold(const std::vector<double>& values, GuardedEnd end, std::size_t gap) {
        double* placed = Place(values.size(), end, gap);
        if (!values.empty()) std::memcpy(placed, values.data(), values.size() * sizeof(double));
        return placed;
    }

    // `count` copies of `value` so placed.
    double* Fill(std::size_t count, double value, GuardedEnd end, std::size_t gap) {
        double* placed = Place(count, end, gap);
        for (std::size_t i = 0; i < count; ++i) placed[i] = value;
        return placed;
    }

private:
    void Reserve(std::size_t count) {
        if (count <= capacity_ && doubles_ != nullptr) return;
        Release();
        const std::size_t page = guarded_detail::PageBytes();
        const std::size_t bytes = (count * sizeof(double) + page - 1) / page * page;
        mapped_ = bytes + 2 * page;
#if defined(_WIN32)
        base_ = static_cast<char*>(VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        const bool guarded = base_ != nullptr && VirtualProtect(base_, page, PAGE_NOACCESS, &old) &&
                             VirtualProtect(base_ + page + bytes, page, PAGE_NOACCESS, &old);
#else
        void* mapping = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = mapping == MAP_FAILED ? nullptr : static_cast<char*>(mapping);
        const bool guarded = base_ != nullptr && mprotect(base_, page, PROT_NONE) == 0 &&
                             mprotect(base_ + page + bytes, page, PROT_NONE) == 0;
#endif
        if (!guarded) {
            std::fputs("cannot map an array between unreadable pages\n", stderr);
            std::abort();
        }
        doubles_ = reinterpret_cast<double*>(base_ + page);
        capacity_ = bytes / sizeof(double);
    }

    void Release() {
        if (base_ == nullptr) return;
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, mapped_);
#endif
        base_ = nullptr;
        doubles_ = nullptr;
        capacity_ = 0;
    }

    char* base_ = nullptr;
    std::size_t mapped_ = 0;
    double* doubles_ = nullptr;
    std::size_t capacity_ = 0;
};
