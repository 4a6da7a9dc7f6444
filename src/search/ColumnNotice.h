#pragma once

#include "search/SearchOptions.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gs::search {

// The notice at the end of a search within a column that names the files whose header line lacks
// the column (they gave no rows): a first line, then one path a line (a file listed twice is named
// once), at most mostNames of them and then how many more there are. Lines end in "\n". Empty when
// no file lacked the column.
std::string columnNotice(std::string_view column, const std::vector<std::string>& paths, std::size_t mostNames);

// As columnNotice, for a search with a condition or within a column: names the columns that the
// listed files lack, as their header lines tell.
std::string missingColumnNotice(const SearchOptions& options, const std::vector<std::string>& paths,
                                std::size_t mostNames);

} // namespace gs::search
