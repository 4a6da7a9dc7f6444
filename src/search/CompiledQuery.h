#pragma once

#include "search/AhoCorasick.h"
#include "search/ByteSearch.h"
#include "search/FormFinder.h"
#include "search/LiteralSet.h"
#include "search/SearchOptions.h"
#include "search/Teddy.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gs::search {

class PatternQuery;

// One term prepared for matching.
struct CompiledTerm {
    std::string text;                         // UTF-8, as given
    std::u32string folded;                    // ignoring case: the folded term
    std::optional<LiteralFinder> foldedAscii; // ignoring case: the folded term when it is all ASCII
    // The only term of a search, holding characters outside ASCII and written in few ways (in each
    // encoding, and ignoring case in each case) that share an ASCII byte: every way. A line holds
    // the term exactly where it holds one of them, read in that way's encoding.
    std::optional<FormFinder> forms;
};

// For each term, a piece that every match holds as the same ASCII bytes (in either case when
// ignoring it) in UTF-8 and Windows-1252 text; searching whole blocks for the pieces finds the
// candidate lines.
struct AnchorSet {
    // Per term: the piece, or none when the term has no such piece (every line is then a
    // candidate), and whether the piece is the whole term (finding it is a match, with no decoding).
    std::vector<std::optional<LiteralFinder>> anchors;
    std::vector<bool> anchorIsTerm;
    bool allAnchored = true;
    // The terms without a piece, in term order, and whether each of them holds a character outside
    // ASCII: lines of plain ASCII then need testing only for the anchored terms.
    std::vector<std::uint32_t> unanchored;
    bool unanchoredNeedNonAscii = true;
    // Some terms (matching case, without ASCII letters) have no piece of their own but are found
    // only through the multi-literal matcher, by their bytes in each encoding.
    bool anchoredByPatternsOnly = false;

    // With several terms, all anchored (or the unanchored ones needing characters outside ASCII),
    // every anchor is found in one pass. The patterns are the
    // distinct anchors; patternTerms[p] lists the terms of pattern p in term order. Exactly one
    // matcher is built: a vector prefilter for up to a few dozen patterns, a hashed set for more
    // when every pattern has a few bytes, otherwise an automaton.
    std::unique_ptr<Teddy> teddy;
    std::unique_ptr<LiteralSet> literalSet;
    std::unique_ptr<AhoCorasick> automaton;
    std::vector<std::vector<std::uint32_t>> patternTerms;
};

// The terms of a search prepared for matching. Built once per run and shared read-only by the
// search threads.
class CompiledQuery {
public:
    explicit CompiledQuery(const SearchOptions& options);
    ~CompiledQuery();

    const SearchOptions& options() const { return m_options; }
    const std::vector<CompiledTerm>& terms() const { return m_terms; } // in term order
    bool hasTerms() const { return !m_terms.empty(); }
    // A search for regular expressions or whole words: its terms as patterns (the anchors are then
    // unused); nullptr for a literal search.
    const PatternQuery* patterns() const { return m_patterns.get(); }

    // Ignoring case, two characters outside ASCII fold into ASCII letters: LATIN SMALL LETTER
    // LONG S into s and KELVIN SIGN into k. So anchors in general leave out s and k; text known to
    // hold neither character (as UTF-8) may be searched with anchors that keep them, which are
    // longer, rarer and more often the whole term.
    const AnchorSet& anchors() const { return m_anchors; }
    const AnchorSet& anchorsWithoutFolding() const { return m_plainAnchors ? *m_plainAnchors : m_anchors; }
    bool hasAnchorsWithoutFolding() const { return m_plainAnchors != nullptr; }

private:
    SearchOptions m_options;
    std::vector<CompiledTerm> m_terms;
    AnchorSet m_anchors;
    std::unique_ptr<AnchorSet> m_plainAnchors;
    std::unique_ptr<PatternQuery> m_patterns;
};

} // namespace gs::search
