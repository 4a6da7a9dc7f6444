#include "search/ColumnNotice.h"

#include "csvwhere/Condition.h"
#include "csvwhere/RecordExport.h"
#include "search/FileNotice.h"

namespace gs::search {

std::string columnNotice(std::string_view column, const std::vector<std::string>& listed, std::size_t mostNames) {
    const std::vector<std::string> paths = distinctPaths(listed);
    if (paths.empty())
        return {};
    const bool one = paths.size() == 1;
    std::string text = "No column \"" + std::string(column) + "\" in " + std::to_string(paths.size()) +
                       (one ? " file (no rows from it):\n" : " files (no rows from them):\n");
    appendNamedFiles(text, paths, mostNames);
    return text;
}

std::string missingColumnNotice(const SearchOptions& options, const std::vector<std::string>& paths,
                                std::size_t mostNames) {
    if (paths.empty())
        return {};
    if (!options.hasCondition())
        return columnNotice(options.column, paths, mostNames);
    where::ParseError error;
    const auto condition = where::Condition::parse(options.where, options.matchCase, error);
    std::vector<std::string> names;
    auto note = [&](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    // The names come from the headers of the first files only: a long list is not read whole.
    constexpr std::size_t kMostRead = 100;
    for (std::size_t i = 0; i < paths.size() && i < kMostRead; ++i) {
        const std::string& path = paths[i];
        const where::FileHeader header = where::readFileHeader(path);
        std::vector<std::string_view> views(header.names.begin(), header.names.end());
        std::string missing;
        if (condition) {
            where::Condition::Binding binding(*condition);
            if (!binding.bind(views, false, &missing))
                note(missing);
        }
        // The condition's columns are all there: the column searched within is the one it lacks.
        if (missing.empty() && options.inColumn())
            note(options.column);
    }
    // One name reads "No column "x" in ...", several "No column "x" or "y" in ...".
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i)
        joined += (i ? "\" or \"" : "") + names[i];
    return columnNotice(joined, paths, mostNames);
}

} // namespace gs::search
