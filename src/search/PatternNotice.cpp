/*
 * Helpers for a regex search. One checks each non-empty search text up front and returns the first
 * error PCRE2 reports. The other builds the closing notice that names the files where PCRE2 gave
 * up on some line.
 */
#include "search/PatternNotice.h"

#include "search/FileNotice.h"

namespace gs::search {

std::optional<PatternError> firstPatternError(const SearchOptions& options) {
    if (!options.regex)
        return std::nullopt;
    // A single-text search checks only options.text, wrapped in a one-element vector so one loop
    // serves both modes.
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
    // Duplicates are removed before counting, so the count in the first line matches the paths
    // named below it; for example, three distinct paths give "3 files".
    const std::vector<std::string> paths = distinctPaths(listed);
    if (paths.empty())
        return {};
    const bool one = paths.size() == 1;
    std::string text = "The regular expression was too complex for some lines of " + std::to_string(paths.size()) +
                       (one ? " file" : " files") + " (PCRE2's match or depth limit); those lines gave no rows:\n";
    appendNamedFiles(text, paths, mostNames);
    return text;
}

} // namespace gs::search
