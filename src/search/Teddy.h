#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gs::search {

// Finds the first occurrence of any of a few dozen literals. The first bytes of every literal are
// put in eight buckets; a vector step looks up 32 positions at once through nibble tables, and only
// positions whose bytes fit some bucket are checked against that bucket's literals. Read-only once
// built.
class Teddy {
public:
    static constexpr std::size_t kMostPatterns = 64;

    Teddy(const std::vector<std::string>& patterns, bool ignoreAsciiCase);

    // The start of the earliest occurrence lying wholly in [begin, end), or nullptr.
    const char* find(const char* begin, const char* end) const;
    // Appends to found the index of every pattern at every place it lies wholly in [begin, end),
    // by place, a pattern once for each place.
    void findAll(const char* begin, const char* end, std::vector<std::uint32_t>& found) const;

private:
    // Checks the patterns of the given buckets at one place; calls onMatch(index) for each that
    // lies there, stopping when it returns true. True when stopped.
    template <typename OnMatch>
    bool verify(const char* at, const char* end, std::uint8_t buckets, OnMatch&& onMatch) const;
    // Runs verify over every place in [begin, end) whose fingerprint fits a bucket, in order;
    // returns the place where it stopped, or nullptr.
    template <typename OnMatch> const char* scan(const char* begin, const char* end, OnMatch&& onMatch) const;

    std::vector<std::string> m_patterns; // lower-cased when ignoring case
    bool m_ignoreCase = false;
    std::size_t m_width = 1;                        // fingerprint bytes: 1 to 3
    std::vector<std::uint32_t> m_bucketPatterns[8]; // pattern indices per bucket
    alignas(32) std::uint8_t m_low[3][32] = {};     // per fingerprint byte: low nibble -> buckets
    alignas(32) std::uint8_t m_high[3][32] = {};    // per fingerprint byte: high nibble -> buckets
};

} // namespace gs::search
