#pragma once

#include "search/ByteSearch.h"
#include "search/SearchOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gs::search {

// The terms of a search prepared for matching. Built once per run and shared read-only by the
// search threads.
class CompiledQuery {
public:
    explicit CompiledQuery(const SearchOptions& options);

    const SearchOptions& options() const { return m_options; }
    const std::vector<std::string>& terms() const { return m_terms; } // UTF-8, in term order
    bool hasTerms() const { return !m_terms.empty(); }

    // True when every term can be matched on the raw bytes of a UTF-8 or Windows-1252 file without
    // knowing which of the two it is: terms of plain ASCII, compared exactly or ignoring case, and
    // not holding a letter that a non-ASCII character folds to (k, s).
    bool bytewise() const { return m_bytewise; }
    const std::vector<LiteralFinder>& finders() const { return m_finders; } // one per term, bytewise only

    // Otherwise lines are decoded and compared as text.
    const std::vector<std::u32string>& foldedTerms() const { return m_folded; } // ignoring case

private:
    SearchOptions m_options;
    std::vector<std::string> m_terms;
    bool m_bytewise = true;
    std::vector<LiteralFinder> m_finders;
    std::vector<std::u32string> m_folded;
};

} // namespace gs::search
