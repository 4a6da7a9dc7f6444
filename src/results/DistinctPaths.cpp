#include "results/DistinctPaths.h"

#include "results/ResultTable.h"

#include <string_view>
#include <unordered_set>

namespace gs::results {

std::vector<std::string> distinctPaths(const ResultTable& table) {
    std::vector<std::string> paths;
    std::unordered_set<std::string_view> seen; // views into the table, which outlives this call
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        const std::string_view path = table.path(row);
        if (!path.empty() && seen.insert(path).second)
            paths.emplace_back(path);
    }
    return paths;
}

} // namespace gs::results
