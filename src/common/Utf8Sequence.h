#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Stepping through UTF-8 one sequence at a time, for the loops that copy, count or mend text. Qt-free;
// any thread.
namespace gs {

// The first byte from p on that is not plain ASCII, or end. Looks at 32 bytes at a step, then 8.
inline const unsigned char* skipAscii(const unsigned char* p, const unsigned char* end) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    while (end - p >= 32) {
        std::uint64_t words[4];
        std::memcpy(words, p, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) & kHigh)
            break;
        p += 32;
    }
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & kHigh)
            break;
        p += 8;
    }
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

// The UTF-8 sequence that starts at p.
struct Utf8Sequence {
    std::size_t length = 1; // the bytes of a valid sequence, or of the longest start of one (at least 1)
    bool valid = true;
    bool cutShort = false; // not valid only because the bytes end (at end) before it does
};

// Reads the sequence at p (p < end): overlong forms, surrogates and code points past U+10FFFF are not
// valid, and a byte that cannot start a sequence is an invalid sequence of its own.
inline Utf8Sequence utf8SequenceAt(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = *p;
    if (lead < 0x80)
        return {};
    std::size_t needed = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false, false};
    }
    std::size_t have = 0;
    const unsigned char* next = p + 1;
    while (have < needed && next < end && *next >= low && *next <= high) {
        ++next;
        ++have;
        low = 0x80;
        high = 0xBF;
    }
    const auto length = static_cast<std::size_t>(next - p);
    if (have == needed)
        return {length, true, false};
    return {length, false, next == end};
}

} // namespace gs
