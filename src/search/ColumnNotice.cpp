#include "search/ColumnNotice.h"

#include <algorithm>
#include <unordered_set>

namespace gs::search {

std::string columnNotice(std::string_view column, const std::vector<std::string>& listed, std::size_t mostNames) {
    // A file listed twice is named once.
    std::vector<std::string> paths;
    std::unordered_set<std::string_view> seen;
    for (const std::string& path : listed) {
        if (seen.insert(path).second)
            paths.push_back(path);
    }
    if (paths.empty())
        return {};
    const bool one = paths.size() == 1;
    std::string text = "No column \"" + std::string(column) + "\" in " + std::to_string(paths.size()) +
                       (one ? " file (no rows from it):\n" : " files (no rows from them):\n");
    const std::size_t named = std::min(paths.size(), mostNames);
    for (std::size_t i = 0; i < named; ++i)
        text += paths[i] + "\n";
    if (named < paths.size())
        text += "and " + std::to_string(paths.size() - named) + " more.\n";
    return text;
}

} // namespace gs::search
