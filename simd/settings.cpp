/*
 * Sorts processors into walk sets by path, vendor and family, and fills the caller's SimdChoice on
 * its first use.
 */
#include "simd/settings.h"

WalkSet WalkSetFor(const ProcessorId& processor, SimdPath path) {
    // The scalar path of a 64-bit ARM processor takes the NEON set too.
    if (path == SimdPath::Neon || processor.vendor == CpuVendor::Arm) return WalkSet::Neon;
    if (processor.vendor == CpuVendor::Amd) {
        if (processor.family == 25) return WalkSet::Zen3;
        if (processor.family == 26) return WalkSet::Zen5;
    }
    return WalkSet::Generic;
}

SimdPath ChooseSimdPath(SimdChoice* chosen, SimdPath pinned) {
    // Once known, `pinned` is ignored: a later call with another cap still gets the stored path.
    if (!chosen->known) {
        const CpuWords words = ReadCpuWords();
        chosen->path = ChooseSimdPathFor(words, pinned);
        // Reads the path stored just above, so that assignment must come first.
        chosen->set = kWalkSetPinned ? kPinnedWalkSet : WalkSetFor(ProcessorOf(words), chosen->path);
        chosen->caches = CacheSizesOf(words);
        chosen->known = true;
    }
    return chosen->path;
}
