/*
 * Collects each non-empty path of the table's first rows once, in first-seen order, by holding
 * views into the table in a hash set.
 */
#include "results/DistinctPaths.h"

#include "results/ResultTable.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace gs::results {

std::vector<std::string> distinctPaths(const ResultTable& table, std::size_t rows) {
    std::vector<std::string> paths;
    std::unordered_set<std::string_view> seen; // views into the table, which outlives this call
    const std::size_t count = std::min(rows, table.rowCount());
    for (std::size_t row = 0; row < count; ++row) {
        const std::string_view path = table.path(row);
        // insert reports false for a path already seen, so each is copied out only once.
        if (!path.empty() && seen.insert(path).second)
            paths.emplace_back(path);
    }
    return paths;
}

} // namespace gs::results
