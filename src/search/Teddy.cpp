/*
 * Builds bucket and nibble tables from the patterns and scans text for them. The constructor
 * lower-cases patterns when ignoring case, sorts them by their first m_width bytes and spreads
 * them over the eight buckets, setting each bucket's bit for those bytes in both nibble tables.
 * With AVX2, scan uses nextCandidates to find a block of 32 places with any bucket bit left,
 * checkLanes to walk those places and verify to compare that bucket's patterns there. Without
 * AVX2, every place is verified against all eight buckets. find stops at the first verified
 * pattern, while findAll never stops and collects them all.
 */
#include "search/Teddy.h"

#include "common/CpuFeatures.h"
#include "search/ByteSearch.h"

#include <algorithm>
#include <cstring>

namespace gs::search {

namespace {

#ifdef GS_X86
// Returns the bucket bits of 32 positions from p (one byte per position).
template <std::size_t Width>
__attribute__((target("avx2"))) inline __m256i fingerprint(const char* p, const __m256i* low, const __m256i* high) {
    // Lane j keeps bucket b only if, for each k below Width, byte p[j+k] has both its low and its
    // high nibble in bucket b's tables; a byte pieced together from two patterns' nibbles still
    // passes, so lanes are only candidates.
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i result = _mm256_set1_epi8(static_cast<char>(0xFF));
#pragma GCC unroll 3
    for (std::size_t k = 0; k < Width; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
        const __m256i lo = _mm256_and_si256(v, nibble);
        // The 16-bit shift pulls in bits of the neighbouring byte; masking with 0x0F drops them
        // and keeps each shuffle index within 0 to 15.
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
        result = _mm256_and_si256(result,
                                  _mm256_and_si256(_mm256_shuffle_epi8(low[k], lo), _mm256_shuffle_epi8(high[k], hi)));
    }
    return result;
}
#endif

} // namespace

Teddy::Teddy(const std::vector<std::string>& patterns, bool ignoreAsciiCase)
    : m_patterns(patterns), m_ignoreCase(ignoreAsciiCase) {
    // The width is the shortest pattern length capped at 3 and at least 1: lengths 5, 2 and 7 give
    // 2, and an empty pattern gives 1.
    std::size_t shortest = 3;
    for (auto& pattern : m_patterns) {
        if (m_ignoreCase)
            lowerAscii(pattern);
        shortest = std::min(shortest, pattern.size());
    }
    m_width = std::max<std::size_t>(shortest, 1);
    // Patterns that begin alike share a bucket, which keeps the buckets selective.
    std::vector<std::uint32_t> order(m_patterns.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return m_patterns[a].compare(0, m_width, m_patterns[b], 0, m_width) < 0;
    });
    // Every bucket is used: the fewer patterns share one, the fewer false candidates.
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Sorted position i of n patterns goes to bucket i * 8 / n: three patterns land in buckets
        // 0, 2 and 5, and sixteen put two in each bucket.
        const std::size_t bucket = i * 8 / order.size();
        const std::string& pattern = m_patterns[order[i]];
        m_bucketPatterns[bucket].push_back(order[i]);
        for (std::size_t k = 0; k < m_width && k < pattern.size(); ++k) {
            const auto c = static_cast<unsigned char>(pattern[k]);
            unsigned char forms[2] = {c, c};
            // The text is not lowered before the lookup, so a lower-case letter also sets the bits
            // of its upper-case form.
            if (m_ignoreCase && c >= 'a' && c <= 'z')
                forms[1] = static_cast<unsigned char>(c - 32);
            for (const unsigned char form : forms) {
                const auto bit = static_cast<std::uint8_t>(1u << bucket);
                // Each table holds its 16 entries twice because _mm256_shuffle_epi8 looks up
                // within each 128-bit half separately.
                m_low[k][form & 0x0F] |= bit;
                m_low[k][16 + (form & 0x0F)] |= bit;
                m_high[k][form >> 4] |= bit;
                m_high[k][16 + (form >> 4)] |= bit;
            }
        }
    }
}

template <typename OnMatch>
bool Teddy::verify(const char* at, const char* end, std::uint8_t buckets, OnMatch&& onMatch) const {
    // A pattern longer than the bytes left before end is skipped before literalAt is asked.
    const auto available = static_cast<std::size_t>(end - at);
    while (buckets) {
        // Buckets are taken lowest first, so patterns at one place come in bucket order, then in
        // sorted order within the bucket.
        const int bucket = __builtin_ctz(buckets);
        buckets &= static_cast<std::uint8_t>(buckets - 1);
        for (const std::uint32_t index : m_bucketPatterns[bucket]) {
            const std::string& pattern = m_patterns[index];
            if (pattern.size() <= available && literalAt(at, pattern, m_ignoreCase) && onMatch(index))
                return true;
        }
    }
    return false;
}

#ifdef GS_X86
namespace {

// Calls check(offset, buckets) for each place before limit (an offset) whose lane of buckets has a
// bit; stops when check returns true. True when stopped.
inline bool checkLanes(const std::uint8_t* lanes, std::uint32_t candidates, std::size_t limit, auto&& check) {
    // Only the first limit places lie in the text: limit 5 keeps the mask 0x1F.
    if (limit < 32)
        candidates &= (1u << limit) - 1;
    while (candidates) {
        const int j = __builtin_ctz(candidates);
        candidates &= candidates - 1;
        if (check(static_cast<std::size_t>(j), lanes[j]))
            return true;
    }
    return false;
}

__attribute__((target("avx2"))) inline std::uint32_t candidateMask(__m256i buckets) {
    // Lanes equal to zero have no bucket, so inverting movemask's bits leaves one bit per
    // candidate lane.
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(buckets, _mm256_setzero_si256())));
}

// The first block of 32 places from p (stepping by 32, while a whole block and its fingerprint
// bytes lie before end) with a candidate; its bucket lanes go to lanes. nullptr when there is none.
// A function of its own without calls, so that the tables stay in registers.
template <std::size_t Width>
__attribute__((target("avx2"), noinline)) const char*
nextCandidates(const char* p, const char* end, const std::uint8_t (*lowTable)[32], const std::uint8_t (*highTable)[32],
               std::uint8_t* lanes, const char** stop) {
    __m256i low[Width];
    __m256i high[Width];
#pragma GCC unroll 3
    for (std::size_t k = 0; k < Width; ++k) {
        low[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lowTable[k]));
        high[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(highTable[k]));
    }
    // Each of the Width loads reads 32 bytes from p + k, so a block needs 32 + Width - 1 bytes
    // before end (34 for width 3). *stop is set only when no block has a candidate.
    for (; end - p >= static_cast<std::ptrdiff_t>(32 + Width - 1); p += 32) {
        const __m256i buckets = fingerprint<Width>(p, low, high);
        if (candidateMask(buckets) != 0) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), buckets);
            return p;
        }
    }
    *stop = p;
    return nullptr;
}

template <std::size_t Width>
__attribute__((target("avx2"))) const char* scanAvx2(const char* begin, const char* end,
                                                     const std::uint8_t (*lowTable)[32],
                                                     const std::uint8_t (*highTable)[32], auto&& verifyAt) {
    const char* p = begin;
    const char* hit = nullptr;
    // check reads p by reference, so offsets count from the block now in p; the tail loop advances
    // p together with offset so that p + offset stays the real place.
    auto check = [&](std::size_t offset, std::uint8_t buckets) {
        if (!verifyAt(p + offset, buckets))
            return false;
        hit = p + offset;
        return true;
    };
    alignas(32) std::uint8_t lanes[32];
    for (;;) {
        const char* stop = nullptr;
        const char* block = nextCandidates<Width>(p, end, lowTable, highTable, lanes, &stop);
        if (!block) {
            p = stop;
            break;
        }
        p = block;
        const __m256i buckets = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
        if (checkLanes(lanes, candidateMask(buckets), 32, check))
            return hit;
        p += 32;
    }
    // The last places: their fingerprints are taken from a copy padded with zero bytes; candidates
    // are still checked against the text itself.
    const auto rest = static_cast<std::size_t>(end - p);
    if (rest == 0)
        return nullptr;
    __m256i low[Width];
    __m256i high[Width];
    for (std::size_t k = 0; k < Width; ++k) {
        low[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lowTable[k]));
        high[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(highTable[k]));
    }
    // Fewer than 32 + Width - 1 bytes remain, so at most 33 are copied, and the fingerprint loads
    // from padded + 32 end within the 96 bytes.
    alignas(32) char padded[96] = {};
    std::memcpy(padded, p, rest);
    for (std::size_t offset = 0; offset < rest; offset += 32, p += 32) {
        const __m256i buckets = fingerprint<Width>(padded + offset, low, high);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), buckets);
        // rest - offset limits the lanes to places in the text: with 20 bytes left, only lanes 0
        // to 19 are checked.
        if (checkLanes(lanes, candidateMask(buckets), rest - offset, check))
            return hit;
    }
    return nullptr;
}

} // namespace
#endif

template <typename OnMatch> const char* Teddy::scan(const char* begin, const char* end, OnMatch&& onMatch) const {
    auto verifyAt = [&](const char* at, std::uint8_t buckets) { return verify(at, end, buckets, onMatch); };
#ifdef GS_X86
    if (haveAvx2()) {
        switch (m_width) {
        case 1:
            return scanAvx2<1>(begin, end, m_low, m_high, verifyAt);
        case 2:
            return scanAvx2<2>(begin, end, m_low, m_high, verifyAt);
        default:
            return scanAvx2<3>(begin, end, m_low, m_high, verifyAt);
        }
    }
#endif
    for (const char* p = begin; p < end; ++p) {
        // 0xFF asks verify for all eight buckets at each place.
        if (verifyAt(p, 0xFF))
            return p;
    }
    return nullptr;
}

const char* Teddy::find(const char* begin, const char* end) const {
    // Returning true stops at the first verified pattern, and because places are taken in order,
    // that place is the earliest.
    return scan(begin, end, [](std::uint32_t) { return true; });
}

void Teddy::findAll(const char* begin, const char* end, std::vector<std::uint32_t>& found) const {
    scan(begin, end, [&](std::uint32_t index) {
        // Returning false never stops the scan, so every pattern verified at every place is
        // appended.
        found.push_back(index);
        return false;
    });
}

} // namespace gs::search
