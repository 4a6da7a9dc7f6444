#pragma once

#include "search/AhoCorasick.h"
#include "search/ByteSearch.h"
#include "search/LiteralSet.h"
#include "search/SearchOptions.h"
#include "search/Teddy.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gs::search {

// One term prepared for matching.
struct CompiledTerm {
    std::string text; // UTF-8, as given
    // A piece of the term that every match holds as the same ASCII bytes in UTF-8 and Windows-1252
    // text; searching whole blocks for it finds the candidate lines. None when the term has no such
    // piece: every line is then a candidate.
    std::optional<LiteralFinder> anchor;
    // The anchor is the whole term: finding it is a match, with no decoding.
    bool anchorIsTerm = false;
    std::u32string folded;                    // ignoring case: the folded term
    std::optional<LiteralFinder> foldedAscii; // ignoring case: the folded term when it is all ASCII
};

// The terms of a search prepared for matching. Built once per run and shared read-only by the
// search threads.
class CompiledQuery {
public:
    explicit CompiledQuery(const SearchOptions& options);

    const SearchOptions& options() const { return m_options; }
    const std::vector<CompiledTerm>& terms() const { return m_terms; } // in term order
    bool hasTerms() const { return !m_terms.empty(); }
    bool allAnchored() const { return m_allAnchored; }

    // With several terms, all anchored, every anchor is found in one pass. The patterns are the
    // distinct anchors; patternTerms(p) lists the terms of pattern p in term order. Exactly one
    // matcher is built: a vector prefilter for up to a few dozen patterns, a hashed set for more
    // when every pattern has a few bytes, otherwise an automaton.
    const Teddy* teddy() const { return m_teddy.get(); }
    const LiteralSet* literalSet() const { return m_literalSet.get(); }
    const AhoCorasick* automaton() const { return m_automaton.get(); }
    const std::vector<std::uint32_t>& patternTerms(std::size_t pattern) const { return m_patternTerms[pattern]; }
    std::size_t patternCount() const { return m_patternTerms.size(); }

private:
    SearchOptions m_options;
    std::vector<CompiledTerm> m_terms;
    bool m_allAnchored = true;
    std::unique_ptr<Teddy> m_teddy;
    std::unique_ptr<LiteralSet> m_literalSet;
    std::unique_ptr<AhoCorasick> m_automaton;
    std::vector<std::vector<std::uint32_t>> m_patternTerms;
};

} // namespace gs::search
