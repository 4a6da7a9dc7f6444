#pragma once

#include "search/CompiledQuery.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gs::search {

class PatternLineMatcher;

// Where the text of the line [lineStart, lineEnd) ends: before the CR of a CR LF. A line that ends
// at end, the end of what was read, has no LF (the last line of a file without a final break, or a
// line read so far), and a CR there is part of its text.
inline const char* contentEndOf(const char* lineStart, const char* lineEnd, const char* end) {
    return (lineEnd < end && lineEnd > lineStart && lineEnd[-1] == '\r') ? lineEnd - 1 : lineEnd;
}

enum class Step { Continue, StopFile };

// What the line matcher reports to, and asks of, the searcher of the file.
class MatchedLines {
public:
    virtual ~MatchedLines() = default;
    // A line [lineStart, contentEnd) of the block, without its terminator, holds the given terms of
    // the query (their indices in the term list, in order, a term listed twice named twice): ifUtf8
    // when the file is UTF-8, if1252 when it is Windows-1252 (the same unless the file's encoding was
    // not known yet). Called in line order.
    virtual Step lineMatched(const char* lineStart, const char* contentEnd, std::span<const std::uint32_t> ifUtf8,
                             std::span<const std::uint32_t> if1252) = 0;
    // The text of a line that is not plain ASCII, as UTF-8 (learning the file's encoding first).
    virtual std::string_view textOf(const char* begin, const char* end) = 0;
    // Whether the file's encoding is known yet.
    virtual bool encodingKnown() = 0;
    // Whether the file is read as UTF-8 (asked only once its encoding is known).
    virtual bool readAsUtf8() = 0;
};

// Finds the lines of a block that hold the query's terms: whole blocks are searched for the terms'
// anchors, and only the lines around them are looked at. One instance per thread.
class LineMatcher {
public:
    // candidatesOnly: a search for patterns reports the lines that may match, untested (a search
    // within a column tests the fields).
    explicit LineMatcher(const CompiledQuery& query, bool candidatesOnly = false);
    ~LineMatcher();

    // [begin, end) holds whole lines; the last one may lack its line break only at the file's end.
    Step searchBlock(const char* begin, const char* end, MatchedLines& lines);

    // Whether the bytes of a line may be passed over in pieces: every term has an anchor, so a piece
    // without any anchor holds no match and only its last longestMatch() bytes may start one.
    bool canRuleOutPieces() const {
        return m_query.hasTerms() && !m_query.patterns() && m_query.anchors().allAnchored;
    }
    bool anyAnchorIn(const char* begin, const char* end) const;
    std::size_t longestMatch() const { return m_longestMatch; }
    // A search for patterns: whether PCRE2 gave up on some line since last asked.
    bool takePatternLimitHit();

private:
    Step searchOneAnchor(const char* begin, const char* end);
    Step searchForms(const FormFinder& forms, const char* begin, const char* end);
    Step searchPatterns(const char* begin, const char* end);
    Step searchEveryLine(const char* begin, const char* end);
    // Whether the line holds term t: kIfUtf8 when it does if the file is UTF-8, kIf1252 when it does
    // if the file is Windows-1252 (both when the encoding does not matter or is known).
    static constexpr unsigned kIfUtf8 = 1;
    static constexpr unsigned kIf1252 = 2;
    static constexpr unsigned kEither = kIfUtf8 | kIf1252;
    static_assert(kIfUtf8 == FormFinder::kUtf8 && kIf1252 == FormFinder::kWindows1252);
    unsigned lineHasTerm(std::size_t t, const char* lineStart, const char* contentEnd, bool anchorFound);
    // Reports the terms of m_lineTerms that the line holds, as the file may be read.
    Step reportTerms(const char* lineStart, const char* contentEnd, bool anchorFound);
    Step report(const char* lineStart, const char* contentEnd, std::span<const std::uint32_t> ifUtf8,
                std::span<const std::uint32_t> if1252) {
        return ifUtf8.empty() && if1252.empty() ? Step::Continue
                                                : m_lines->lineMatched(lineStart, contentEnd, ifUtf8, if1252);
    }

    const CompiledQuery& m_query;
    std::unique_ptr<PatternLineMatcher> m_patterns; // a search for patterns goes there
    std::size_t m_longestMatch = 0; // bytes a match of any term may take, in any encoding
    MatchedLines* m_lines = nullptr;
    const AnchorSet* m_anchors = nullptr; // those for the block being searched
    bool m_blockWithoutFolding = false;   // the block was seen to hold neither long s nor the Kelvin sign

    std::vector<std::uint32_t> m_lineTerms;
    std::vector<std::uint32_t> m_termsIfUtf8; // those the line holds when the file is UTF-8
    std::vector<std::uint32_t> m_termsIf1252; // and when it is Windows-1252
    std::vector<std::uint32_t> m_linePatterns;
    std::vector<std::uint32_t> m_patternSeen; // stamp of the line in which each pattern was last seen
    std::uint32_t m_stamp = 0;
    // What is known of the line last tested, so that several terms decode it once.
    const char* m_lineCacheFor = nullptr;
    bool m_lineIsAscii = false;
    bool m_lineFoldingChecked = false;
    bool m_lineHoldsFolding = false; // a character outside ASCII that folds into ASCII
    // While the file's encoding is not known: whether the line is valid UTF-8, and its text read as
    // Windows-1252.
    bool m_lineReadBothWays = false;
    bool m_lineIsUtf8 = false;
    std::string m_lineAs1252;
};

} // namespace gs::search
