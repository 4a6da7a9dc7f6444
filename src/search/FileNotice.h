#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// What the notices that name files after a run share: each file once, and at most so many named.
namespace gs::search {

// The paths of listed in their order, each once.
inline std::vector<std::string> distinctPaths(const std::vector<std::string>& listed) {
    std::vector<std::string> paths;
    std::unordered_set<std::string_view> seen;
    for (const std::string& path : listed) {
        if (seen.insert(path).second)
            paths.push_back(path);
    }
    return paths;
}

// Appends one line for each of the first mostNames paths, and a count of the rest.
inline void appendNamedFiles(std::string& text, const std::vector<std::string>& paths, std::size_t mostNames) {
    const std::size_t named = std::min(paths.size(), mostNames);
    for (std::size_t i = 0; i < named; ++i)
        text += paths[i] + "\n";
    if (named < paths.size())
        text += "and " + std::to_string(paths.size() - named) + " more.\n";
}

} // namespace gs::search
