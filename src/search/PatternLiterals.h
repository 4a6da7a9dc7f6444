#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::search {

// What a reading of a regular expression's text tells about the lines it can match, without
// running it. The reading is deliberately partial: anything it does not understand makes it give
// up (no literals, and no claim about the pattern's context), so that it is never wrong.
struct PatternLiterals {
    // Texts (UTF-8) of which every match of the pattern holds at least one, compared as the pattern
    // compares them; none when no such set of useful texts was found.
    std::optional<std::vector<std::string>> required;
    // The pattern looks at nothing outside its own match but through ^ and \b (\B), which read the
    // same at a line's edges whether the line stands alone or within its block: no $, \A, \z, \Z,
    // \G, \K, lookaround, backreference or verb. Such a pattern may be run over a block of lines.
    bool lineLocal = false;
};

// Reads a pattern written in PCRE2's syntax (UTF mode, no options set inside it).
PatternLiterals readPatternLiterals(std::string_view pattern);

} // namespace gs::search
