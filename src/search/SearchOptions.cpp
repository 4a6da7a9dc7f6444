/*
 * Helpers shared by the search: the blank-text test, the progress percentage and the progress
 * label.
 */
#include "search/SearchOptions.h"

#include "common/PathHelpers.h"

namespace gs::search {

bool isBlankText(std::string_view text) {
    // Empty text counts as blank too.
    return text.find_first_not_of(' ') == std::string_view::npos;
}

int progressPercent(std::size_t position, std::size_t count) {
    if (count == 0)
        return 0;
    // Truncates toward zero: position 2 of count 3 gives 66.
    return static_cast<int>(static_cast<double>(position) / static_cast<double>(count) * 100.0);
}

std::string progressText(std::string_view path) {
    return "Processing: " + FileNameFromPath(path);
}

} // namespace gs::search
