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

} // namespace

NamePattern::NamePattern(std::string_view pattern)
    : m_matchesAll(pattern == "*.*" || pattern == "*"), m_pattern(isValidUtf8(pattern) ? pattern : std::string_view()) {
}

bool NamePattern::matches(std::string_view name) const {
    if (m_matchesAll)
        return true;
    if (m_pattern.ascii && isAscii(name)) {
        // Folding plain ASCII is lower-casing it; no allocation for the common case of short names.
        char buffer[256];
        std::string longName;
        char* folded = buffer;
        if (name.size() > sizeof buffer) {
            longName.resize(name.size());
            folded = longName.data();
        }
        std::transform(name.begin(), name.end(), folded, [](char c) { return asciiLower(c); });
        return wildcardMatch<char>(m_pattern.asciiBytes, std::string_view(folded, name.size()));
    }
    // A name that is not UTF-8 is read as Windows-1252, as file contents are.
    return wildcardMatch<char32_t>(m_pattern.codePoints, foldedName(name));
}

} // namespace gs
