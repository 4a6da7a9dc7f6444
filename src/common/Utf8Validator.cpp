#include "common/TextDecoding.h"

#include "common/CpuFeatures.h"

#include <cstring>

namespace gs {

namespace {

#ifdef GS_X86
// Error bits of a pair of bytes, looked up from the high nibble of the first byte, its low nibble,
// and the high nibble of the second byte; a pair is wrong when all three lookups share a bit.
constexpr unsigned char kTooShort = 1 << 0;     // a lead or ASCII byte where a continuation is due
constexpr unsigned char kTooLong = 1 << 1;      // ASCII followed by a continuation
constexpr unsigned char kOverlong3 = 1 << 2;    // E0 followed by 80..9F
constexpr unsigned char kTooLarge = 1 << 3;     // above U+10FFFF
constexpr unsigned char kSurrogate = 1 << 4;    // ED followed by A0..BF
constexpr unsigned char kOverlong2 = 1 << 5;    // C0 or C1
constexpr unsigned char kTooLarge1000 = 1 << 6; // F5 and above followed by 80..8F
constexpr unsigned char kOverlong4 = 1 << 6;    // F0 followed by 80..8F
constexpr unsigned char kTwoContinuations = 1 << 7;
constexpr unsigned char kCarry = kTooShort | kTooLong | kTwoContinuations;

__attribute__((target("avx2"))) inline __m256i table(const unsigned char (&t)[16]) {
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    return _mm256_broadcastsi128_si256(half);
}

__attribute__((target("avx2"))) inline __m256i highNibbles(__m256i v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The bytes of input moved on by n places, the first n taken from the end of previous.
template <int N> __attribute__((target("avx2"))) inline __m256i before(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

// One block of 32 bytes checked against the lookup tables, given the block before it.
struct Checker {
    __m256i firstHigh, firstLow, secondHigh, last, low, thirdLead, fourthLead, high;

    __attribute__((target("avx2"), always_inline)) inline void check(__m256i input, __m256i& previous,
                                                                     __m256i& incomplete, __m256i& error) const {
        const __m256i prev1 = before<1>(input, previous);
        const __m256i special =
            _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(firstHigh, highNibbles(prev1)),
                                              _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, low))),
                             _mm256_shuffle_epi8(secondHigh, highNibbles(input)));
        // Third and fourth bytes of a sequence must be continuations, and only they may follow one.
        const __m256i third = _mm256_subs_epu8(before<2>(input, previous), thirdLead);
        const __m256i fourth = _mm256_subs_epu8(before<3>(input, previous), fourthLead);
        const __m256i mustContinue = _mm256_and_si256(_mm256_or_si256(third, fourth), high);
        error = _mm256_or_si256(error, _mm256_xor_si256(mustContinue, special));
        incomplete = _mm256_subs_epu8(input, last);
        previous = input;
    }

    // Most accented text is ASCII and two-byte sequences (C2..DF then 80..BF). Such a block is
    // checked with three comparisons and bit masks: every byte above 0x7F is a lead or a
    // continuation, and the continuations are exactly the bytes after leads. Any other block, or one
    // after a block that ended inside a longer sequence, takes the full check. openLead: the block
    // before ended with a two-byte lead; openLonger: it ended inside a longer sequence.
    // The bits of the non-ASCII bytes, the continuations and the two-byte leads of a block.
    struct Masks {
        std::uint32_t nonAscii, continuations, leads;
    };
    __attribute__((target("avx2"), always_inline)) static inline Masks masks(__m256i input) {
        // As signed bytes, continuations 80..BF are -128..-65 and two-byte leads C2..DF are -62..-33.
        return {
            static_cast<std::uint32_t>(_mm256_movemask_epi8(input)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), input))),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
                _mm256_cmpgt_epi8(input, _mm256_set1_epi8(-63)), _mm256_cmpgt_epi8(_mm256_set1_epi8(-32), input))))};
    }

    // Whether two blocks in a row hold ASCII and whole two-byte sequences only, given whether the
    // block before ended with a lead; 64 bytes are settled with one test.
    static inline bool twoByteOnly(Masks a, Masks b, std::uint64_t openLead) {
        const std::uint64_t nonAscii = a.nonAscii | (std::uint64_t{b.nonAscii} << 32);
        const std::uint64_t continuations = a.continuations | (std::uint64_t{b.continuations} << 32);
        const std::uint64_t leads = a.leads | (std::uint64_t{b.leads} << 32);
        return (leads | continuations) == nonAscii && continuations == ((leads << 1) | openLead);
    }

    __attribute__((target("avx2"), always_inline)) inline void step(__m256i input, __m256i& previous,
                                                                    __m256i& incomplete, __m256i& error,
                                                                    std::uint32_t& openLead,
                                                                    std::uint32_t& openLonger) const {
        const auto [nonAscii, continuations, leads] = masks(input);
        if (!openLonger && (leads | continuations) == nonAscii && continuations == ((leads << 1) | openLead))
            [[likely]] {
            incomplete = _mm256_subs_epu8(input, last);
            openLead = leads >> 31;
            previous = input;
            return;
        }
        check(input, previous, incomplete, error);
        openLead = 0;
        openLonger = !_mm256_testz_si256(incomplete, incomplete);
    }
};

// Checks count blocks of 32 bytes; the state lives in registers for the whole run.
__attribute__((target("avx2"))) void checkBlocksAvx2(const unsigned char* blocks, std::size_t count,
                                                     unsigned char* previousBytes, unsigned char* previousIncomplete,
                                                     unsigned char* errors, std::uint32_t* openState) {
    static const unsigned char kFirstHigh[16] = {kTooLong,
                                                 kTooLong,
                                                 kTooLong,
                                                 kTooLong,
                                                 kTooLong,
                                                 kTooLong,
                                                 kTooLong,
                                                 kTooLong,
                                                 kTwoContinuations,
                                                 kTwoContinuations,
                                                 kTwoContinuations,
                                                 kTwoContinuations,
                                                 kTooShort | kOverlong2,
                                                 kTooShort,
                                                 kTooShort | kOverlong3 | kSurrogate,
                                                 kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
    static const unsigned char kFirstLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                                kCarry | kOverlong2,
                                                kCarry,
                                                kCarry,
                                                kCarry | kTooLarge,
                                                kCarry | kTooLarge | kTooLarge1000,
                                                kCarry | kTooLarge | kTooLarge1000,
                                                kCarry | kTooLarge | kTooLarge1000,
                                                kCarry | kTooLarge | kTooLarge1000,
                                                kCarry | kTooLarge | kTooLarge1000,
                                                kCarry | kTooLarge | kTooLarge1000,
                                                kCarry | kTooLarge | kTooLarge1000,
                                                kCarry | kTooLarge | kTooLarge1000,
                                                kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                                                kCarry | kTooLarge | kTooLarge1000,
                                                kCarry | kTooLarge | kTooLarge1000};
    static const unsigned char kSecondHigh[16] = {kTooShort,
                                                  kTooShort,
                                                  kTooShort,
                                                  kTooShort,
                                                  kTooShort,
                                                  kTooShort,
                                                  kTooShort,
                                                  kTooShort,
                                                  kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 |
                                                      kTooLarge1000 | kOverlong4,
                                                  kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,
                                                  kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
                                                  kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
                                                  kTooShort,
                                                  kTooShort,
                                                  kTooShort,
                                                  kTooShort};
    // A block ends inside a sequence when one of its last three bytes starts a longer one.
    static const unsigned char kLastAllowed[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF};

    const __m256i firstHigh = table(kFirstHigh);
    const __m256i firstLow = table(kFirstLow);
    const __m256i secondHigh = table(kSecondHigh);
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLastAllowed));
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i thirdLead = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80));
    const __m256i fourthLead = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80));
    const __m256i high = _mm256_set1_epi8(static_cast<char>(0x80));
    __m256i error = _mm256_load_si256(reinterpret_cast<const __m256i*>(errors));
    __m256i incomplete = _mm256_load_si256(reinterpret_cast<const __m256i*>(previousIncomplete));
    __m256i previous = _mm256_load_si256(reinterpret_cast<const __m256i*>(previousBytes));
    const Checker checker{firstHigh, firstLow, secondHigh, last, low, thirdLead, fourthLead, high};
    // How the block before this run ended (see Checker::step).
    std::uint32_t openLead = openState[0] & 1;
    std::uint32_t openLonger = openState[0] >> 1;
    std::size_t b = 0;
    // Only a run of 128 plain ASCII bytes is passed over as a whole: in accented text most blocks of
    // 32 bytes hold a non-ASCII byte, and a branch per block would be mispredicted.
    for (; b + 4 <= count; b += 4) {
        const auto* at = reinterpret_cast<const __m256i*>(blocks + 32 * b);
        const __m256i in0 = _mm256_loadu_si256(at);
        const __m256i in1 = _mm256_loadu_si256(at + 1);
        const __m256i in2 = _mm256_loadu_si256(at + 2);
        const __m256i in3 = _mm256_loadu_si256(at + 3);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(in0, in1), _mm256_or_si256(in2, in3));
        if (_mm256_movemask_epi8(any) == 0) {
            // Plain ASCII: wrong only if the block before ended inside a sequence.
            error = _mm256_or_si256(error, incomplete);
            incomplete = _mm256_setzero_si256();
            previous = in3;
            openLead = 0;
            openLonger = 0;
            continue;
        }
        if (!openLonger) {
            // Accented text: the four blocks settled by two tests of 64 bytes rather than four steps.
            const Checker::Masks m0 = Checker::masks(in0);
            const Checker::Masks m1 = Checker::masks(in1);
            const Checker::Masks m2 = Checker::masks(in2);
            const Checker::Masks m3 = Checker::masks(in3);
            if (Checker::twoByteOnly(m0, m1, openLead) && Checker::twoByteOnly(m2, m3, m1.leads >> 31)) [[likely]] {
                incomplete = _mm256_subs_epu8(in3, last);
                previous = in3;
                openLead = m3.leads >> 31;
                continue;
            }
        }
        checker.step(in0, previous, incomplete, error, openLead, openLonger);
        checker.step(in1, previous, incomplete, error, openLead, openLonger);
        checker.step(in2, previous, incomplete, error, openLead, openLonger);
        checker.step(in3, previous, incomplete, error, openLead, openLonger);
    }
    for (; b < count; ++b) {
        checker.step(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks + 32 * b)), previous, incomplete, error,
                     openLead, openLonger);
    }
    openState[0] = openLead | (openLonger << 1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(errors), error);
    _mm256_store_si256(reinterpret_cast<__m256i*>(previousIncomplete), incomplete);
    _mm256_store_si256(reinterpret_cast<__m256i*>(previousBytes), previous);
}

__attribute__((target("avx2"))) bool anyBit(const unsigned char* bytes) {
    const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
    return !_mm256_testz_si256(v, v);
}
#endif

} // namespace

Utf8Validator::Utf8Validator(bool allowVector) : m_vector(allowVector && haveAvx2()) {}

void Utf8Validator::checkBlocks(const unsigned char* blocks, std::size_t count) {
#ifdef GS_X86
    checkBlocksAvx2(blocks, count, m_previous, m_previousIncomplete, m_errors, &m_open);
#else
    (void)blocks;
    (void)count;
#endif
}

bool Utf8Validator::feed(std::string_view bytes) {
    if (!m_valid)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    if (!m_vector)
        return feedSlowly(p, end);
    if (m_tailSize > 0) {
        const std::size_t take = std::min<std::size_t>(32 - m_tailSize, static_cast<std::size_t>(end - p));
        std::memcpy(m_tail + m_tailSize, p, take);
        m_tailSize += take;
        p += take;
        if (m_tailSize < 32)
            return true;
        checkBlocks(m_tail, 1);
        m_tailSize = 0;
    }
    const auto whole = static_cast<std::size_t>(end - p) / 32;
    checkBlocks(p, whole);
    p += whole * 32;
    m_tailSize = static_cast<std::size_t>(end - p);
    std::memcpy(m_tail, p, m_tailSize);
#ifdef GS_X86
    m_valid = !anyBit(m_errors);
#endif
    return m_valid;
}

bool Utf8Validator::finish() {
    if (!m_valid)
        return false;
    if (!m_vector)
        return m_pending == 0;
#ifdef GS_X86
    // The last bytes, followed by ASCII: a sequence left open shows as an error.
    std::memset(m_tail + m_tailSize, 0, 32 - m_tailSize);
    checkBlocks(m_tail, 1);
    m_tailSize = 0;
    m_valid = !anyBit(m_errors);
#endif
    return m_valid;
}

bool Utf8Validator::feedSlowly(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        const unsigned char c = *p++;
        if (m_pending == 0) {
            if (c < 0x80)
                continue;
            m_lower = 0x80;
            m_upper = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                m_pending = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                m_pending = 2;
                if (c == 0xE0)
                    m_lower = 0xA0;
                if (c == 0xED)
                    m_upper = 0x9F; // no surrogates
            } else if (c >= 0xF0 && c <= 0xF4) {
                m_pending = 3;
                if (c == 0xF0)
                    m_lower = 0x90;
                if (c == 0xF4)
                    m_upper = 0x8F;
            } else {
                return m_valid = false;
            }
        } else {
            if (c < m_lower || c > m_upper)
                return m_valid = false;
            m_lower = 0x80;
            m_upper = 0xBF;
            --m_pending;
        }
    }
    return true;
}

} // namespace gs
