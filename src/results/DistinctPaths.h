#pragma once

#include <string>
#include <vector>

namespace gs::results {

class ResultTable;

// The paths of the results, each once, in the order in which they first appear. Paths are compared
// exactly (letter case counts); the empty path is left out. Qt-free.
std::vector<std::string> distinctPaths(const ResultTable& table);

} // namespace gs::results
