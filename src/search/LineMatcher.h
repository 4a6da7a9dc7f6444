#pragma once

#include "search/CompiledQuery.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gs::search {

enum class Step { Continue, StopFile };

// What the line matcher reports to, and asks of, the searcher of the file.
class MatchedLines {
public:
    virtual ~MatchedLines() = default;
    // A line [lineStart, contentEnd) of the block, without its terminator, holds terms of the
    // query (counted once per term in the list). Called in line order.
    virtual Step lineMatched(const char* lineStart, const char* contentEnd, std::size_t terms) = 0;
    // The text of a line that is not plain ASCII, as UTF-8.
    virtual std::string_view textOf(const char* begin, const char* end) = 0;
};

// Finds the lines of a block that hold the query's terms: whole blocks are searched for the terms'
// anchors, and only the lines around them are looked at. One instance per thread.
class LineMatcher {
public:
    explicit LineMatcher(const CompiledQuery& query);

    // [begin, end) holds whole lines; the last one may lack its line break only at the file's end.
    Step searchBlock(const char* begin, const char* end, MatchedLines& lines);

    // Whether the bytes of a line may be passed over in pieces: every term has an anchor, so a piece
    // without any anchor holds no match and only its last longestMatch() bytes may start one.
    bool canRuleOutPieces() const { return m_query.hasTerms() && m_query.anchors().allAnchored; }
    bool anyAnchorIn(const char* begin, const char* end) const;
    std::size_t longestMatch() const { return m_longestMatch; }

private:
    Step searchOneAnchor(const char* begin, const char* end);
    Step searchPatterns(const char* begin, const char* end);
    Step searchEveryLine(const char* begin, const char* end);
    bool lineHasTerm(std::size_t t, const char* lineStart, const char* contentEnd, bool anchorFound);
    Step report(const char* lineStart, const char* contentEnd, std::size_t terms) {
        return terms == 0 ? Step::Continue : m_lines->lineMatched(lineStart, contentEnd, terms);
    }

    const CompiledQuery& m_query;
    std::size_t m_longestMatch = 0; // bytes a match of any term may take, in any encoding
    MatchedLines* m_lines = nullptr;
    const AnchorSet* m_anchors = nullptr; // those for the block being searched
    bool m_blockWithoutFolding = false;   // the block was seen to hold neither long s nor the Kelvin sign

    std::vector<std::uint32_t> m_lineTerms;
    std::vector<std::uint32_t> m_linePatterns;
    std::vector<std::uint32_t> m_patternSeen; // stamp of the line in which each pattern was last seen
    std::uint32_t m_stamp = 0;
    // What is known of the line last tested, so that several terms decode it once.
    const char* m_lineCacheFor = nullptr;
    bool m_lineIsAscii = false;
    bool m_lineFoldingChecked = false;
    bool m_lineHoldsFolding = false; // a character outside ASCII that folds into ASCII
};

} // namespace gs::search
