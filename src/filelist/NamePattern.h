#pragma once

#include <string>
#include <string_view>

// A file-name pattern as the folder scan understands it, the same on every platform: "*" matches
// any run of characters, "?" exactly one, everything else itself ignoring case (Unicode simple case
// folding), and "*.*" matches every name, with or without a dot. Immutable once built; safe to share
// between threads.
namespace gs {

class NamePattern {
public:
    explicit NamePattern(std::string_view pattern);

    // name is UTF-8; a name that is not valid UTF-8 never matches.
    bool matches(std::string_view name) const;

private:
    bool m_matchesAll = false;
    bool m_ascii = true;        // the folded pattern is plain ASCII
    std::string m_asciiPattern; // folded, when m_ascii
    std::u32string m_pattern;   // folded code points
};

} // namespace gs
