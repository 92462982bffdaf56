// The search plug-in's generator: the 32-bit Mersenne Twister mt19937, the
// sequence that std::mt19937 gives for the same seed (the C++ standard fixes
// it), computed lazily.
//
// std::mt19937 seeds all 624 state words and regenerates all of them before
// its first output: about 4 microseconds, more than a small search itself.
// Here the seeding runs only as far as the next output needs, and each state
// word is regenerated just before it is put out. Word i of a generation is
// made from words i, i+1 and i+397 (mod 624), the last two already of the new
// generation where they come before i, exactly as the standard's in-place
// regeneration in increasing i has them; so the outputs are the same.
#pragma once

#include <cstdint>

// The state's words, and how far on the third word of a regeneration lies.
constexpr int kTwisterWords = 624;
constexpr int kTwisterShift = 397;

struct Twister {
    std::uint32_t words[kTwisterWords];
    int seeded;      // words[0 .. seeded-1] hold the seeding
    int next;        // the word of the next output
};

inline void SeedTwister(Twister& twister, std::uint32_t seed) {
    twister.words[0] = seed;
    twister.seeded = 1;
    twister.next = 0;
}

// Seeds the words up to `reach`, at most the last (the seeding is complete
// once every word has been needed).
inline void SeedTwisterUpTo(Twister& twister, int reach) {
    const int needed = reach < kTwisterWords - 1 ? reach : kTwisterWords - 1;
    std::uint32_t* words = twister.words;
    for (int k = twister.seeded; k <= needed; ++k) {
        words[k] = 1812433253u * (words[k - 1] ^ (words[k - 1] >> 30)) + static_cast<std::uint32_t>(k);
    }
    if (needed >= twister.seeded) twister.seeded = needed + 1;
}

inline std::uint32_t Temper(std::uint32_t z) {
    z ^= z >> 11;
    z ^= (z << 7) & 0x9D2C5680u;
    z ^= (z << 15) & 0xEFC60000u;
    z ^= z >> 18;
    return z;
}

// The regenerated word i from words i, i+1 and i+397 (mod 624) as they stand.
inline std::uint32_t RegeneratedWord(const std::uint32_t* words, int i) {
    const int following = i + 1 < kTwisterWords ? i + 1 : 0;
    const int ahead = i + kTwisterShift < kTwisterWords ? i + kTwisterShift : i + kTwisterShift - kTwisterWords;
    const std::uint32_t y = (words[i] & 0x80000000u) | (words[following] & 0x7FFFFFFFu);
    return words[ahead] ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908B0DFu : 0u);
}

inline std::uint32_t NextFromTwister(Twister& twister) {
    const int i = twister.next;
    // The first generation reads words up to i + 397 of the seeding.
    SeedTwisterUpTo(twister, i + kTwisterShift);
    twister.words[i] = RegeneratedWord(twister.words, i);
    twister.next = i + 1 < kTwisterWords ? i + 1 : 0;
    return Temper(twister.words[i]);
}

// The output of the (ahead+1)-th NextFromTwister from now, for ahead below
// 227, without advancing: word next + ahead (mod 624) regenerated from the
// words as they stand. The outputs before it regenerate only the `ahead`
// words from `next` on, and while ahead < 624 - 397 none of the three words
// it reads (that word, the one after it and the one 397 on) lies among
// them: each already holds what that output will read. Seeding further
// words changes no output.
inline std::uint32_t PeekTwister(Twister& twister, int ahead) {
    SeedTwisterUpTo(twister, twister.next + ahead + kTwisterShift);
    return Temper(RegeneratedWord(twister.words, (twister.next + ahead) % kTwisterWords));
}
