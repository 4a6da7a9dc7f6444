#include "search/FormFinder.h"

#include "common/CpuFeatures.h"
#include "search/ByteSearch.h"

#include <algorithm>
#include <cstdint>

namespace gs::search {

namespace {

inline bool isAsciiLetter(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

#ifdef GS_X86
__attribute__((target("avx2"), always_inline)) inline __m256i load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The first block of 32 places from p (stepping by 32, while p <= last) where the first shared byte
// lies and, with N distances, the second one at one of them, and with Third the third byte at its
// offset; the matching places go to *mask. nullptr, with *stop set to the first place not examined,
// when there is none. A function of its own without calls, so that its vectors stay in registers.
template <std::size_t N, bool Third>
__attribute__((target("avx2"), noinline)) const char*
nextCandidates(const char* p, const char* last, const FormFinder::Bytes& bytes, const std::size_t* distances,
               std::uint32_t* mask, const char** stop) {
    const __m256i v1 = _mm256_set1_epi8(static_cast<char>(bytes.byte1));
    const __m256i v2 = _mm256_set1_epi8(static_cast<char>(bytes.byte2));
    const __m256i v3 = _mm256_set1_epi8(static_cast<char>(bytes.byte3));
    const __m256i or1 = _mm256_set1_epi8(bytes.fold1 ? 0x20 : 0);
    const __m256i or2 = _mm256_set1_epi8(bytes.fold2 ? 0x20 : 0);
    const __m256i or3 = _mm256_set1_epi8(bytes.fold3 ? 0x20 : 0);
    const std::ptrdiff_t offset3 = bytes.offset3;
    std::size_t d[N > 0 ? N : 1] = {};
    for (std::size_t i = 0; i < N; ++i)
        d[i] = distances[i];
    for (; p <= last; p += 32) {
        __m256i found = _mm256_cmpeq_epi8(_mm256_or_si256(load(p), or1), v1);
        if constexpr (Third)
            found = _mm256_and_si256(found, _mm256_cmpeq_epi8(_mm256_or_si256(load(p + offset3), or3), v3));
        if constexpr (N > 0) {
            __m256i second = _mm256_cmpeq_epi8(_mm256_or_si256(load(p + d[0]), or2), v2);
            for (std::size_t i = 1; i < N; ++i)
                second = _mm256_or_si256(second, _mm256_cmpeq_epi8(_mm256_or_si256(load(p + d[i]), or2), v2));
            found = _mm256_and_si256(found, second);
        }
        if (const auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(found))) {
            *mask = bits;
            return p;
        }
    }
    *stop = p;
    return nullptr;
}

using NextCandidates = const char* (*)(const char*, const char*, const FormFinder::Bytes&, const std::size_t*,
                                       std::uint32_t*, const char**);
constexpr NextCandidates kNextCandidates[][2] = {{nextCandidates<0, false>, nextCandidates<0, true>},
                                                 {nextCandidates<1, false>, nextCandidates<1, true>},
                                                 {nextCandidates<2, false>, nextCandidates<2, true>},
                                                 {nextCandidates<3, false>, nextCandidates<3, true>},
                                                 {nextCandidates<4, false>, nextCandidates<4, true>}};
static_assert(std::size(kNextCandidates) == FormFinder::kMostDistances + 1);
#endif

} // namespace

FormFinder::FormFinder(std::vector<Form> forms, bool ignoreAsciiCase)
    : m_forms(std::move(forms)), m_ignoreCase(ignoreAsciiCase) {
    if (m_forms.empty())
        return;
    auto lowered = [&](char c) { return static_cast<unsigned char>(m_ignoreCase ? asciiLower(c) : c); };
    for (Form& form : m_forms) {
        if (m_ignoreCase)
            lowerAscii(form.bytes);
    }
    const Form& model = m_forms.front();
    m_bytes.byte1 = lowered(model.bytes[model.first]);
    m_bytes.byte2 = lowered(model.bytes[model.second]);
    m_bytes.fold1 = m_ignoreCase && isAsciiLetter(m_bytes.byte1);
    m_bytes.fold2 = m_ignoreCase && isAsciiLetter(m_bytes.byte2);
    m_leastBefore = model.first;
    m_leastFrom = model.bytes.size() - model.first;
    std::vector<std::size_t> distances;
    for (const Form& form : m_forms) {
        m_leastBefore = std::min(m_leastBefore, form.first);
        m_leastFrom = std::min(m_leastFrom, form.bytes.size() - form.first);
        const std::size_t distance = form.second - form.first;
        if (std::find(distances.begin(), distances.end(), distance) == distances.end())
            distances.push_back(distance);
    }
    // With one shared byte, or too many distances for the second one to sort much out, the first
    // byte alone is looked for.
    const bool pair =
        distances.size() <= kMostDistances && std::find(distances.begin(), distances.end(), 0) == distances.end();
    if (pair) {
        std::copy(distances.begin(), distances.end(), m_distances.begin());
        m_distanceCount = distances.size();
    }
    for (std::size_t i = 0; i < m_distanceCount; ++i)
        m_mostDistance = std::max(m_mostDistance, m_distances[i]);
    chooseThirdByte();
    m_mostAhead = std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(m_mostDistance), m_bytes.offset3);
}

// Shared bytes that often stand side by side in text (the "ch" of "München" and "Zürich") stop the
// scan at many places that are no match: a third byte at the same offset from the first shared one
// in every form rules most of them out in the same vector step.
void FormFinder::chooseThirdByte() {
    const Form& model = m_forms.front();
    const auto first = static_cast<std::ptrdiff_t>(model.first);
    std::ptrdiff_t lowest = -first;
    std::ptrdiff_t highest = static_cast<std::ptrdiff_t>(model.bytes.size()) - first - 1;
    for (const Form& form : m_forms) {
        lowest = std::max(lowest, -static_cast<std::ptrdiff_t>(form.first));
        highest = std::min(highest, static_cast<std::ptrdiff_t>(form.bytes.size() - form.first) - 1);
    }
    int bestRank = 256;
    for (std::ptrdiff_t offset = lowest; offset <= highest; ++offset) {
        const auto at = [&](const Form& form) {
            return form.bytes[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(form.first) + offset)];
        };
        const auto byte = static_cast<unsigned char>(at(model));
        const bool taken =
            offset == 0 || (m_distanceCount == 1 && offset == static_cast<std::ptrdiff_t>(m_distances[0]));
        if (taken || !std::all_of(m_forms.begin(), m_forms.end(),
                                  [&](const Form& form) { return static_cast<unsigned char>(at(form)) == byte; }))
            continue;
        const int rank = byteCommonness(byte);
        if (rank < bestRank) {
            bestRank = rank;
            m_bytes.byte3 = byte;
            m_bytes.offset3 = offset;
        }
    }
    if (bestRank == 256)
        return;
    m_third = true;
    m_bytes.fold3 = m_ignoreCase && isAsciiLetter(m_bytes.byte3);
}

bool FormFinder::candidate(const char* at) const {
    const auto c = static_cast<unsigned char>(*at);
    return (m_bytes.fold1 ? (c | 0x20) : c) == m_bytes.byte1;
}

FormFinder::Match FormFinder::verify(const char* at, const char* begin, const char* end, unsigned encodings) const {
    for (const Form& form : m_forms) {
        if (!(form.encodings & encodings) || static_cast<std::size_t>(at - begin) < form.first)
            continue;
        const char* start = at - form.first;
        if (form.bytes.size() <= static_cast<std::size_t>(end - start) && literalAt(start, form.bytes, m_ignoreCase))
            return {start, form.bytes.size(), form.encodings};
    }
    return {};
}

FormFinder::Match FormFinder::find(const char* begin, const char* end, unsigned encodings) const {
    if (m_forms.empty() || static_cast<std::size_t>(end - begin) < m_leastBefore + m_leastFrom)
        return {};
    const char* p = begin + m_leastBefore; // the first shared byte of a match lies here or later
    const char* const last = end - m_leastFrom;
#ifdef GS_X86
    // Each vector step reads 32 places and, for the second byte, up to m_mostDistance bytes past them.
    if (haveAvx2() && end - p >= 32 + m_mostAhead) {
        const char* const lastBlock = end - 32 - m_mostAhead;
        const NextCandidates next = kNextCandidates[m_distanceCount][m_third ? 1 : 0];
        for (;;) {
            std::uint32_t mask = 0;
            const char* block = next(p, lastBlock, m_bytes, m_distances.data(), &mask, &p);
            if (!block)
                break;
            for (; mask; mask &= mask - 1) {
                if (const Match match = verify(block + __builtin_ctz(mask), begin, end, encodings); match.start)
                    return match;
            }
            p = block + 32;
        }
    }
#endif
    for (; p <= last; ++p) {
        if (candidate(p)) {
            if (const Match match = verify(p, begin, end, encodings); match.start)
                return match;
        }
    }
    return {};
}

} // namespace gs::search
