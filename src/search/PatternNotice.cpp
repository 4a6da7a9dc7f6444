#include "search/PatternNotice.h"

#include <algorithm>
#include <unordered_set>

namespace gs::search {

std::optional<PatternError> firstPatternError(const SearchOptions& options) {
    if (!options.regex)
        return std::nullopt;
    const std::vector<std::string> single{options.text};
    for (const std::string& text : options.mode == Mode::Single ? single : options.terms) {
        if (text.empty())
            continue;
        if (auto error = patternError(text, options.matchCase))
            return error;
    }
    return std::nullopt;
}

std::string patternLimitNotice(const std::vector<std::string>& listed, std::size_t mostNames) {
    std::vector<std::string> paths;
    std::unordered_set<std::string_view> seen;
    for (const std::string& path : listed) {
        if (seen.insert(path).second)
            paths.push_back(path);
    }
    if (paths.empty())
        return {};
    const bool one = paths.size() == 1;
    std::string text = "The regular expression was too complex for some lines of " + std::to_string(paths.size()) +
                       (one ? " file" : " files") + " (PCRE2's match or depth limit); those lines gave no rows:\n";
    const std::size_t named = std::min(paths.size(), mostNames);
    for (std::size_t i = 0; i < named; ++i)
        text += paths[i] + "\n";
    if (named < paths.size())
        text += "and " + std::to_string(paths.size() - named) + " more.\n";
    return text;
}

} // namespace gs::search
