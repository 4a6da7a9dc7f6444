#include "search/ByteSearch.h"

#include "common/CpuFeatures.h"

#include <cstring>
#include <string_view>

namespace gs::search {

int byteCommonness(unsigned char c) {
    static const char* const kByFrequency =
        " etaoinsrhldcumfpgwybvk,0\n1.2\"x3;59846:7-_j/q'z()ETAOINSRHLDCUMFPGWYBVKXJQZ";
    const char* hit = std::strchr(kByFrequency, c);
    if (c != 0 && hit)
        return 255 - static_cast<int>(hit - kByFrequency);
    if (c >= 0x80)
        return 120; // letters of other scripts: middling
    return 20;      // other punctuation and control bytes: rare
}

bool literalAt(const char* at, std::string_view literal, bool ignoreAsciiCase) {
    if (!ignoreAsciiCase)
        return std::memcmp(at, literal.data(), literal.size()) == 0;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (asciiLower(static_cast<unsigned char>(at[i])) != static_cast<unsigned char>(literal[i]))
            return false;
    }
    return true;
}

LiteralFinder::LiteralFinder(std::string literal, bool ignoreAsciiCase)
    : m_literal(std::move(literal)), m_ignoreCase(ignoreAsciiCase) {
    if (m_ignoreCase)
        lowerAscii(m_literal);
    const std::size_t n = m_literal.size();
    if (n == 0)
        return;
    auto rank = [&](std::size_t i) { return byteCommonness(static_cast<unsigned char>(m_literal[i])); };
    m_rare1 = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (rank(i) < rank(m_rare1))
            m_rare1 = i;
    }
    m_rare2 = m_rare1 == 0 ? (n > 1 ? 1 : 0) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i != m_rare1 && (rank(i) < rank(m_rare2) || m_rare2 == m_rare1))
            m_rare2 = i;
    }
}

bool LiteralFinder::matchesAt(const char* at) const {
    return literalAt(at, m_literal, m_ignoreCase);
}

namespace {

inline bool isAsciiLetter(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

#ifdef GS_X86
// The first block of 32 starting positions from p (stepping by 32, up to last) where the two rarest
// bytes of the literal both match somewhere; the matching positions go to *mask. nullptr, with
// *stop set to the first position not examined, when there is none. A function of its own without
// calls, so that its vectors stay in registers.
__attribute__((target("avx2"), noinline)) const char* nextPairBlock(const char* p, const char* last, std::size_t rare1,
                                                                    std::size_t rare2, unsigned char b1,
                                                                    unsigned char b2, bool fold1, bool fold2,
                                                                    std::uint32_t* mask, const char** stop) {
    const __m256i v1 = _mm256_set1_epi8(static_cast<char>(b1));
    const __m256i v2 = _mm256_set1_epi8(static_cast<char>(b2));
    const __m256i or1 = _mm256_set1_epi8(fold1 ? 0x20 : 0);
    const __m256i or2 = _mm256_set1_epi8(fold2 ? 0x20 : 0);
    for (; p + 32 <= last + 1; p += 32) {
        const __m256i c1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + rare1)), or1);
        const __m256i c2 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + rare2)), or2);
        const auto found = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(c1, v1), _mm256_cmpeq_epi8(c2, v2))));
        if (found) {
            *mask = found;
            return p;
        }
    }
    *stop = p;
    return nullptr;
}

// Compares 32 starting positions at once by the literal's two rarest bytes, then checks the
// candidates. Returns the match, or nullptr with *stop set to the first position not yet examined.
const char* findAvx2(const LiteralFinder& finder, const char* begin, const char* last, std::size_t rare1,
                     std::size_t rare2, unsigned char b1, unsigned char b2, bool fold1, bool fold2, const char** stop) {
    const char* p = begin;
    for (;;) {
        std::uint32_t mask = 0;
        const char* block = nextPairBlock(p, last, rare1, rare2, b1, b2, fold1, fold2, &mask, stop);
        if (!block)
            return nullptr;
        while (mask) {
            const char* candidate = block + __builtin_ctz(mask);
            if (finder.matchesAt(candidate))
                return candidate;
            mask &= mask - 1;
        }
        p = block + 32;
    }
}
#endif

} // namespace

const char* LiteralFinder::find(const char* begin, const char* end) const {
    const std::size_t n = m_literal.size();
    if (n == 0 || static_cast<std::size_t>(end - begin) < n)
        return nullptr;
    const char* last = end - n; // the last possible start
    const auto b1 = static_cast<unsigned char>(m_literal[m_rare1]);
    const auto b2 = static_cast<unsigned char>(m_literal[m_rare2]);
    const bool fold1 = m_ignoreCase && isAsciiLetter(b1);
    const bool fold2 = m_ignoreCase && isAsciiLetter(b2);
    const char* p = begin;
#ifdef GS_X86
    if (haveAvx2()) {
        if (const char* hit = findAvx2(*this, begin, last, m_rare1, m_rare2, b1, b2, fold1, fold2, &p))
            return hit;
    }
#endif
    for (; p <= last; ++p) {
        const auto c1 = static_cast<unsigned char>(p[m_rare1]);
        const auto c2 = static_cast<unsigned char>(p[m_rare2]);
        if ((fold1 ? (c1 | 0x20) : c1) == b1 && (fold2 ? (c2 | 0x20) : c2) == b2 && matchesAt(p))
            return p;
    }
    return nullptr;
}

namespace {

#ifdef GS_X86
// Counts 32 bytes a step: each comparison adds one to a byte counter per lane, and the counters are
// summed before any of them can overflow.
__attribute__((target("avx2"))) std::uint64_t countNewlinesAvx2(const char*& p, const char* end) {
    const __m256i nl = _mm256_set1_epi8('\n');
    const __m256i zero = _mm256_setzero_si256();
    std::uint64_t count = 0;
    while (end - p >= 32) {
        __m256i counters = zero;
        int steps = 0;
        while (steps < 255 && end - p >= 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            counters = _mm256_sub_epi8(counters, _mm256_cmpeq_epi8(v, nl));
            p += 32;
            ++steps;
        }
        const __m256i sums = _mm256_sad_epu8(counters, zero);
        count += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
    }
    return count;
}
#endif

} // namespace

std::uint64_t countNewlines(const char* begin, const char* end) {
    std::uint64_t count = 0;
    const char* p = begin;
#ifdef GS_X86
    if (haveAvx2())
        count += countNewlinesAvx2(p, end);
#endif
    while (p < end) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!nl)
            break;
        ++count;
        p = static_cast<const char*>(nl) + 1;
    }
    return count;
}

namespace {

#ifdef GS_X86
// The places of the 32 from at where C5 BF or E2 84 AA starts.
__attribute__((target("avx2"), always_inline)) inline __m256i foldingAt(const char* at) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i third = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
    const __m256i longS = _mm256_and_si256(_mm256_cmpeq_epi8(first, _mm256_set1_epi8(static_cast<char>(0xC5))),
                                           _mm256_cmpeq_epi8(second, _mm256_set1_epi8(static_cast<char>(0xBF))));
    const __m256i kelvin =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(first, _mm256_set1_epi8(static_cast<char>(0xE2))),
                                          _mm256_cmpeq_epi8(second, _mm256_set1_epi8(static_cast<char>(0x84)))),
                         _mm256_cmpeq_epi8(third, _mm256_set1_epi8(static_cast<char>(0xAA))));
    return _mm256_or_si256(longS, kelvin);
}

// 128 places a step, one test for all: the characters are rare. True at the first step that holds
// one; otherwise false with p at the first place not examined.
__attribute__((target("avx2"))) bool holdsFoldingAvx2(const char*& p, const char* end) {
    for (; end - p >= 130; p += 128) {
        const __m256i any = _mm256_or_si256(_mm256_or_si256(foldingAt(p), foldingAt(p + 32)),
                                            _mm256_or_si256(foldingAt(p + 64), foldingAt(p + 96)));
        if (!_mm256_testz_si256(any, any))
            return true;
    }
    return false;
}
#endif

} // namespace

bool holdsFoldingIntoAscii(const char* begin, const char* end) {
    const char* p = begin;
#ifdef GS_X86
    if (haveAvx2() && holdsFoldingAvx2(p, end))
        return true;
#endif
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    return rest.find("\xC5\xBF") != std::string_view::npos || rest.find("\xE2\x84\xAA") != std::string_view::npos;
}

} // namespace gs::search
