#include "filelist/NamePattern.h"

#include "common/TextDecoding.h"

#include <algorithm>

namespace gs {

namespace {

// Classic wildcard matching with one backtrack point: linear for patterns with a single "*",
// and never worse than quadratic.
template <typename Char> bool wildcardMatch(std::basic_string_view<Char> pattern, std::basic_string_view<Char> text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starAt = std::basic_string_view<Char>::npos;
    std::size_t resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == Char('*')) {
            starAt = p++;
            resumeAt = t;
        } else if (p < pattern.size() && (pattern[p] == Char('?') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starAt != std::basic_string_view<Char>::npos) {
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == Char('*'))
        ++p;
    return p == pattern.size();
}

char asciiFold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

NamePattern::NamePattern(std::string_view pattern) {
    m_matchesAll = pattern == "*.*" || pattern == "*";
    m_pattern = isValidUtf8(pattern) ? foldedCodePoints(pattern) : std::u32string();
    m_ascii = std::all_of(m_pattern.begin(), m_pattern.end(), [](char32_t c) { return c < 0x80; });
    if (m_ascii) {
        for (const char32_t c : m_pattern)
            m_asciiPattern.push_back(static_cast<char>(c));
    }
}

bool NamePattern::matches(std::string_view name) const {
    if (m_matchesAll)
        return true;
    if (m_ascii && isAscii(name)) {
        // Folding plain ASCII is lower-casing it; no allocation for the common case of short names.
        char buffer[256];
        std::string longName;
        char* folded = buffer;
        if (name.size() > sizeof buffer) {
            longName.resize(name.size());
            folded = longName.data();
        }
        std::transform(name.begin(), name.end(), folded, asciiFold);
        return wildcardMatch<char>(m_asciiPattern, std::string_view(folded, name.size()));
    }
    // A name that is not UTF-8 is read as Windows-1252, as file contents are.
    if (!isValidUtf8(name))
        return wildcardMatch<char32_t>(m_pattern, foldedCodePoints(decodeToUtf8(name)));
    return wildcardMatch<char32_t>(m_pattern, foldedCodePoints(name));
}

} // namespace gs
