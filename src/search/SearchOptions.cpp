#include "search/SearchOptions.h"

#include "common/PathHelpers.h"

namespace gs::search {

std::vector<ResultColumn> resultColumns(bool entireLine, bool lineNumber, bool matchedTerm) {
    if (matchedTerm) {
        // The term takes its room from the widest columns.
        auto columns = resultColumns(entireLine, lineNumber);
        const int room = 1400;
        columns.front().widthTwips -= entireLine ? room / 2 : room;
        if (entireLine)
            columns.back().widthTwips -= room / 2;
        columns.insert(columns.begin() + (lineNumber ? 2 : 1), {"Term", room});
        return columns;
    }
    if (entireLine && lineNumber)
        return {{"Results", 2900}, {"Line number", 1400}, {"Line contents", 2900}};
    if (entireLine)
        return {{"Results", 3600}, {"Line contents", 3600}};
    if (lineNumber)
        return {{"Results", 5900}, {"Line number", 1400}};
    return {{"Results", 7300}};
}

bool isBlankText(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

int progressPercent(std::size_t position, std::size_t count) {
    if (count == 0)
        return 0;
    return static_cast<int>(static_cast<double>(position) / static_cast<double>(count) * 100.0);
}

std::string progressText(std::string_view path) {
    return "Processing: " + FileNameFromPath(path);
}

} // namespace gs::search
