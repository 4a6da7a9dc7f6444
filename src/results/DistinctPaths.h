#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gs::results {

class ResultTable;

// The paths of the first rows of the results (all rows when rows is larger), each once, in the order
// in which they first appear. Paths are compared exactly (letter case counts); the empty path is
// left out. Qt-free.
std::vector<std::string> distinctPaths(const ResultTable& table, std::size_t rows = SIZE_MAX);

} // namespace gs::results
