#include "search/CompiledQuery.h"

#include "common/TextDecoding.h"

namespace gs::search {

namespace {

// Characters outside ASCII whose simple case folding lands on an ASCII letter (KELVIN SIGN to k,
// LATIN SMALL LETTER LONG S to s). A term holding k or s can therefore match non-ASCII text.
bool hasLetterReachableFromNonAscii(std::string_view term) {
    for (const char c : term) {
        const auto lower = asciiLower(static_cast<unsigned char>(c));
        if (lower == 'k' || lower == 's')
            return true;
    }
    return false;
}

} // namespace

CompiledQuery::CompiledQuery(const SearchOptions& options) : m_options(options) {
    if (options.mode == Mode::Single)
        m_terms.push_back(options.text);
    else
        m_terms = options.terms;
    // An empty term would match every line; no way of entering terms produces one.
    std::erase_if(m_terms, [](const std::string& term) { return term.empty(); });

    const bool ignoreCase = !options.matchCase;
    for (const auto& term : m_terms) {
        if (!isAscii(term) || (ignoreCase && hasLetterReachableFromNonAscii(term)))
            m_bytewise = false;
    }
    if (m_bytewise) {
        for (const auto& term : m_terms)
            m_finders.emplace_back(term, ignoreCase);
        return;
    }
    for (const auto& term : m_terms) {
        m_folded.push_back(foldedCodePoints(term));
    }
}

} // namespace gs::search
