#include "search/LiteralSet.h"

#include "search/ByteSearch.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace gs::search {

namespace {

[[gnu::always_inline]] inline std::uint64_t hash1(std::uint64_t key) {
    return (key * 0x9E3779B97F4A7C15ull) >> (64 - 20);
}

[[gnu::always_inline]] inline std::uint64_t hash2(std::uint64_t key) {
    return (key * 0xC2B2AE3D27D4EB4Full) >> (64 - 20);
}

std::uint64_t slotHash(std::uint64_t key) {
    return (key ^ (key >> 29)) * 0xBF58476D1CE4E5B9ull;
}

} // namespace

LiteralSet::LiteralSet(const std::vector<std::string>& patterns, bool ignoreAsciiCase)
    : m_patterns(patterns), m_ignoreCase(ignoreAsciiCase) {
    std::size_t shortest = std::numeric_limits<std::size_t>::max();
    for (auto& pattern : m_patterns) {
        if (m_ignoreCase)
            lowerAscii(pattern);
        shortest = std::min(shortest, pattern.size());
    }
    // An occurrence holds a tested place within its first m_stride bytes, and the key bytes from
    // there: so key bytes + stride - 1 <= the shortest pattern. Testing fewer places saves more
    // than longer keys do, down to keys of five bytes, which text rarely holds by chance.
    shortest = std::max<std::size_t>(shortest, 1);
    m_stride = std::clamp<std::size_t>(shortest > 5 ? shortest - 4 : 1, 1, 4);
    m_keyBytes = std::min<std::size_t>(shortest - m_stride + 1, 8);
    m_keyMask = m_keyBytes == 8 ? ~0ull : (1ull << (8 * m_keyBytes)) - 1;
    // ORing 0x20 into every byte maps both cases of a letter to one value (and some other bytes
    // together), so a key never misses a match; the exact comparison decides.
    m_fold = m_ignoreCase ? (0x2020202020202020ull & m_keyMask) : 0;

    struct Keyed {
        std::uint64_t key;
        Entry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(m_patterns.size() * m_stride);
    for (std::uint32_t i = 0; i < m_patterns.size(); ++i) {
        for (std::uint32_t offset = 0; offset < m_stride; ++offset) {
            char bytes[8] = {};
            std::memcpy(bytes, m_patterns[i].data() + offset, m_keyBytes);
            keyed.push_back({keyOf(bytes), {i, offset}});
        }
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : a.entry.pattern < b.entry.pattern;
    });

    m_filter.assign((std::size_t{1} << kFilterBits) / 64, 0);
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i)
        distinct += i == 0 || keyed[i].key != keyed[i - 1].key;
    m_slots.assign(std::bit_ceil(std::max<std::size_t>(distinct * 2, 16)), Slot{});
    const std::size_t slotMask = m_slots.size() - 1;
    m_entries.reserve(keyed.size());
    for (std::size_t i = 0; i < keyed.size();) {
        const std::uint64_t key = keyed[i].key;
        Slot slot{key, static_cast<std::uint32_t>(m_entries.size()), 0};
        for (; i < keyed.size() && keyed[i].key == key; ++i) {
            m_entries.push_back(keyed[i].entry);
            ++slot.count;
        }
        std::size_t at = slotHash(key) & slotMask;
        while (m_slots[at].count != 0)
            at = (at + 1) & slotMask;
        m_slots[at] = slot;
        const std::uint64_t a = hash1(key);
        const std::uint64_t b = hash2(key);
        m_filter[a >> 6] |= 1ull << (a & 63);
        m_filter[b >> 6] |= 1ull << (b & 63);
    }
}

[[gnu::always_inline]] inline std::uint64_t LiteralSet::keyOf(const char* at) const {
    std::uint64_t word;
    std::memcpy(&word, at, 8); // little-endian: the first byte is the lowest
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return (word | m_fold) & m_keyMask;
}

[[gnu::always_inline]] inline bool LiteralSet::inFilter(std::uint64_t key) const {
    const std::uint64_t a = hash1(key);
    if (!((m_filter[a >> 6] >> (a & 63)) & 1))
        return false;
    const std::uint64_t b = hash2(key);
    return (m_filter[b >> 6] >> (b & 63)) & 1;
}

const LiteralSet::Slot* LiteralSet::lookup(std::uint64_t key) const {
    const std::size_t slotMask = m_slots.size() - 1;
    for (std::size_t at = slotHash(key) & slotMask;; at = (at + 1) & slotMask) {
        const Slot& slot = m_slots[at];
        if (slot.count == 0)
            return nullptr;
        if (slot.key == key)
            return &slot;
    }
}

template <typename OnMatch>
bool LiteralSet::verify(const char* at, const char* begin, const char* end, std::uint64_t key,
                        OnMatch&& onMatch) const {
    const Slot* slot = lookup(key);
    if (!slot)
        return false;
    bool stop = false;
    for (std::uint32_t k = slot->first; k < slot->first + slot->count; ++k) {
        const Entry entry = m_entries[k];
        const std::string& pattern = m_patterns[entry.pattern];
        if (static_cast<std::size_t>(at - begin) < entry.offset)
            continue; // it would start before the range
        const char* start = at - entry.offset;
        if (pattern.size() > static_cast<std::size_t>(end - start))
            continue;
        if (literalAt(start, pattern, m_ignoreCase))
            stop = onMatch(entry.pattern, start) || stop;
    }
    return stop;
}

template <typename OnMatch> void LiteralSet::scan(const char* begin, const char* end, OnMatch&& onMatch) const {
    const auto size = static_cast<std::size_t>(end - begin);
    if (size < m_keyBytes)
        return;
    // Every occurrence holds a tested place within its first m_stride bytes with the key bytes
    // after it, so places up to end - m_keyBytes are enough. Whole words of eight bytes can be
    // read up to wordEnd; the places after it take their key from a copy padded with zero bytes.
    const char* const last = end - m_keyBytes;
    const char* const wordEnd = size >= 8 ? end - 7 : begin;
    const char* p = begin;
    for (; p < wordEnd; p += m_stride) {
        const std::uint64_t key = keyOf(p);
        if (inFilter(key)) [[unlikely]] {
            if (verify(p, begin, end, key, onMatch))
                return;
        }
    }
    if (p > last)
        return;
    char padded[16] = {};
    const auto rest = static_cast<std::size_t>(end - p);
    std::memcpy(padded, p, rest);
    for (std::size_t i = 0; p + i <= last; i += m_stride) {
        const std::uint64_t key = keyOf(padded + i);
        if (inFilter(key) && verify(p + i, begin, end, key, onMatch))
            return;
    }
}

const char* LiteralSet::find(const char* begin, const char* end) const {
    // Occurrences found from one tested place may start in any order; those found from later
    // places start after them all.
    const char* first = nullptr;
    scan(begin, end, [&](std::uint32_t, const char* start) {
        if (!first || start < first)
            first = start;
        return true;
    });
    return first;
}

void LiteralSet::findAll(const char* begin, const char* end, std::vector<std::uint32_t>& found) const {
    scan(begin, end, [&](std::uint32_t pattern, const char*) {
        found.push_back(pattern);
        return false;
    });
}

} // namespace gs::search
