#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gs::search {

// Finds any of thousands of literals, optionally ignoring ASCII case. Only every few places of
// the text are tested (as many as the shortest literal allows): the bytes from such a place, as
// many as every literal has after its first few places, are hashed twice and looked up in a bit
// table that fits the cache, and only the rare places that pass are looked up exactly and the
// literals there compared. Read-only once built, so threads may share it.
class LiteralSet {
public:
    // No literal may be empty.
    LiteralSet(const std::vector<std::string>& patterns, bool ignoreAsciiCase);

    // The start of the earliest occurrence lying wholly in [begin, end), or nullptr.
    const char* find(const char* begin, const char* end) const;
    // Appends to found the index of every pattern at every place it lies wholly in [begin, end),
    // a pattern once for each place, in no particular order.
    void findAll(const char* begin, const char* end, std::vector<std::uint32_t>& found) const;

private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t first = 0; // into m_entries
        std::uint32_t count = 0; // 0: empty slot
    };
    struct Entry {
        std::uint32_t pattern;
        std::uint32_t offset; // of the key bytes in the pattern
    };
    static constexpr int kFilterBits = 20;

    std::uint64_t keyOf(const char* at) const; // the key bytes at a place with at least 8 bytes
    bool inFilter(std::uint64_t key) const;
    const Slot* lookup(std::uint64_t key) const;
    // Calls onMatch(pattern, start) for each occurrence found from the tested place at. True when
    // onMatch returned true for one of them: the scan then stops after this place.
    template <typename OnMatch>
    bool verify(const char* at, const char* begin, const char* end, std::uint64_t key, OnMatch&& onMatch) const;
    template <typename OnMatch> void scan(const char* begin, const char* end, OnMatch&& onMatch) const;

    std::vector<std::string> m_patterns; // lower-cased when ignoring case
    bool m_ignoreCase = false;
    std::size_t m_stride = 1;   // places tested: every m_stride-th
    std::size_t m_keyBytes = 1; // bytes hashed from a tested place
    std::uint64_t m_keyMask = 0;
    std::uint64_t m_fold = 0; // ORed into keys when ignoring case: 0x20 in every key byte
    std::vector<std::uint64_t> m_filter;
    std::vector<Slot> m_slots;    // open addressing by key
    std::vector<Entry> m_entries; // grouped by key
};

} // namespace gs::search
