#pragma once

#include "common/TextDecoding.h"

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

    // name is UTF-8, or read as Windows-1252 when it is not valid UTF-8. A pattern that is not valid
    // UTF-8 matches no name.
    bool matches(std::string_view name) const;

private:
    bool m_matchesAll = false;
    FoldedText m_pattern; // nothing when the pattern is not valid UTF-8
};

} // namespace gs
