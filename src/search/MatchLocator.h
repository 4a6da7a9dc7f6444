#pragma once

#include "search/SearchOptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::search {

class TermPattern;

// A piece of a line counted in UTF-16 code units, as text widgets count it.
struct Utf16Range {
    std::size_t start = 0;
    std::size_t length = 0;
    bool operator==(const Utf16Range&) const = default;
};

// Finds again where a run's search text or terms occur in a line it reported, for drawing them
// highlighted: compared as the search compares them (matching case, by their bytes; ignoring case,
// by Unicode simple case folding). Built once per run; immutable, so any thread may use it.
class MatchLocator {
public:
    MatchLocator() = default; // finds nothing
    // texts: the search text in single mode, the term list in multiple mode.
    MatchLocator(std::vector<std::string> texts, bool matchCase);
    // Regular expressions, or texts that count as whole words only (or both): the matches of the
    // patterns as the search ran them.
    MatchLocator(std::vector<std::string> texts, bool matchCase, bool regex, bool wholeWords);
    static MatchLocator forSearch(const SearchOptions& options);

    std::size_t textCount() const { return m_texts.size(); }
    // The column the run looked in ("In column"), or empty when it looked at whole lines.
    const std::string& column() const { return m_column; }
    bool matchCase() const { return m_matchCase; }

    // Every occurrence of text number index in line (UTF-8), in line order, within the line's
    // first limit UTF-16 units: occurrences that overlap or touch are one range, and a range that
    // crosses the limit is cut at it. Nothing for an index past the list or an empty text.
    std::vector<Utf16Range> find(std::string_view line, std::size_t index, std::size_t limit = SIZE_MAX) const;

    // Where the first occurrence of text number index in line (UTF-8) starts, in bytes, wherever it
    // lies: the line is read in pieces, so a line of any length takes little memory. Within a piece
    // that is not well-formed UTF-8 only the piece's start is known.
    std::optional<std::size_t> firstMatch(std::string_view line, std::size_t index) const;

private:
    struct Text {
        std::string bytes;     // matching case
        std::u32string folded; // ignoring case
    };
    std::vector<Utf16Range> findBytes(std::string_view line, const std::string& text, std::size_t limit) const;
    std::vector<Utf16Range> findFolded(std::string_view line, const std::u32string& text, std::size_t limit) const;

    std::vector<Utf16Range> findPattern(std::string_view line, const TermPattern& pattern, std::size_t limit) const;
    std::optional<std::size_t> firstPatternMatch(std::string_view line, const TermPattern& pattern) const;

    std::vector<Text> m_texts;
    // A search for patterns: one per text (nullptr for an invalid one).
    std::vector<std::shared_ptr<const TermPattern>> m_patterns;
    bool m_matchCase = false;
    std::string m_column;
};

} // namespace gs::search
