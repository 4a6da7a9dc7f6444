#pragma once

#include "search/SearchOptions.h"
#include "search/TermPattern.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace gs::search {

// The first of a search's patterns that PCRE2 refuses (in term order), if any: checked before
// anything is searched. Nothing for a literal search.
std::optional<PatternError> firstPatternError(const SearchOptions& options);

// The notice at the end of a search for patterns that names the files on some line of which PCRE2
// gave up (its match or depth limit): a first line, then one path a line (a file listed twice is
// named once), at most mostNames of them and then how many more there are. Lines end in "\n".
// Empty when there were none.
std::string patternLimitNotice(const std::vector<std::string>& paths, std::size_t mostNames);

} // namespace gs::search
