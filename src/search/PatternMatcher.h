#pragma once

#include "search/LineMatcher.h"
#include "search/SearchOptions.h"
#include "search/TermPattern.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gs::search {

class CompiledQuery;

// The terms of a search for regular expressions or whole words, compiled, and the literal texts
// that find their candidate lines: every text that some term's matches require goes into one
// literal query, searched in one pass. Built once per run and shared read-only by the threads.
class PatternQuery {
public:
    PatternQuery(const SearchOptions& options, const std::vector<std::string>& texts);
    ~PatternQuery();

    std::size_t size() const { return m_patterns.size(); }
    // Term t, or nullptr when its pattern is invalid (it matches nothing).
    const TermPattern* pattern(std::size_t t) const { return m_patterns[t].get(); }
    // The literal texts of the terms that have them, as a query of their own; nullptr when none has.
    const CompiledQuery* literals() const { return m_literals.get(); }
    // For each literal text of that query, the terms that require it, in term order.
    const std::vector<std::vector<std::uint32_t>>& literalOwners() const { return m_owners; }
    // The terms without literal texts, in term order: every line is a candidate for them.
    const std::vector<std::uint32_t>& unfiltered() const { return m_unfiltered; }

private:
    std::vector<std::unique_ptr<TermPattern>> m_patterns;
    std::unique_ptr<CompiledQuery> m_literals;
    std::vector<std::vector<std::uint32_t>> m_owners;
    std::vector<std::uint32_t> m_unfiltered;
};

// Finds the lines of a block that a PatternQuery's terms match: candidate lines come from the
// literal engine (or, for a term without literals, from PCRE2 run over the whole block), and the
// terms are run on those lines only, as the file's encoding reads them. One instance per thread.
class PatternLineMatcher final : private MatchedLines {
public:
    // candidatesOnly: report the candidate lines with the terms that may match, untested (for a
    // search within a column, which tests the field of each).
    PatternLineMatcher(const PatternQuery& query, bool candidatesOnly);
    ~PatternLineMatcher() override;

    Step searchBlock(const char* begin, const char* end, MatchedLines& lines);
    // Whether PCRE2 gave up on some line (its match or depth limit) since last asked.
    bool takeLimitHit() { return std::exchange(m_limitHit, false); }

private:
    // Candidate lines from the literal matcher, with the literals found.
    Step lineMatched(const char* lineStart, const char* contentEnd, std::span<const std::uint32_t> ifUtf8,
                     std::span<const std::uint32_t> if1252) override;
    std::string_view textOf(const char* begin, const char* end) override { return m_lines->textOf(begin, end); }
    bool encodingKnown() override { return m_lines->encodingKnown(); }
    bool readAsUtf8() override { return m_lines->readAsUtf8(); }

    void ownersOf(std::span<const std::uint32_t> literals, std::vector<std::uint32_t>& terms) const;
    // Runs the candidate terms on a line and reports those that match.
    Step confirm(const char* lineStart, const char* contentEnd, std::span<const std::uint32_t> ifUtf8,
                 std::span<const std::uint32_t> if1252);
    bool holds(std::uint32_t t, std::string_view text, bool validUtf8);
    Step searchBlockWithPattern(const char* begin, const char* end);
    Step searchEveryLine(const char* begin, const char* end);

    const PatternQuery& m_query;
    const bool m_candidatesOnly;
    std::optional<LineMatcher> m_literalMatcher;
    PatternScratch m_scratch;
    MatchedLines* m_lines = nullptr;
    bool m_limitHit = false;

    // While terms without literals are searched line by line, the literal matcher's candidates
    // are collected first: where each line starts, and its terms.
    bool m_collecting = false;
    struct Candidate {
        const char* lineStart;
        std::size_t first8, count8, first1252, count1252; // in m_collectedTerms
    };
    std::vector<Candidate> m_collected;
    std::vector<std::uint32_t> m_collectedTerms;

    std::vector<std::uint32_t> m_candidates8;
    std::vector<std::uint32_t> m_candidates1252;
    std::vector<std::uint32_t> m_either; // candidates for a line that reads alike in both encodings
    std::vector<std::uint32_t> m_matched8;
    std::vector<std::uint32_t> m_matched1252;
    std::string m_as1252;
};

} // namespace gs::search
