#include "search/CompiledQuery.h"

#include "common/TextDecoding.h"

#include <algorithm>
#include <unordered_map>

namespace gs::search {

namespace {

// Whether a character of a folded term is written with the same one ASCII byte (in either case) in
// every matching text. Not so for k and s: KELVIN SIGN and LATIN SMALL LETTER LONG S fold to them.
bool isPlainAscii(char32_t c, bool ignoreCase) {
    if (c >= 0x80)
        return false;
    return !ignoreCase || (c != U'k' && c != U's');
}

// The longest run of plain ASCII characters of the term.
std::string longestPlainRun(const std::u32string& term, bool ignoreCase) {
    std::string best;
    std::string run;
    for (const char32_t c : term) {
        if (isPlainAscii(c, ignoreCase)) {
            run.push_back(static_cast<char>(c));
            continue;
        }
        if (run.size() > best.size())
            best = run;
        run.clear();
    }
    return run.size() > best.size() ? run : best;
}

// Hashing the first bytes of many patterns pays when those bytes are rarely found by chance.
constexpr std::size_t kShortestHashed = 3;

} // namespace

CompiledQuery::CompiledQuery(const SearchOptions& options) : m_options(options) {
    std::vector<std::string> texts;
    if (options.mode == Mode::Single)
        texts.push_back(options.text);
    else
        texts = options.terms;
    // An empty term would match every line; no way of entering terms produces one.
    std::erase_if(texts, [](const std::string& term) { return term.empty(); });

    const bool ignoreCase = !options.matchCase;
    for (auto& text : texts) {
        CompiledTerm term;
        term.text = std::move(text);
        std::u32string codePoints;
        if (ignoreCase) {
            term.folded = foldedCodePoints(term.text);
            codePoints = term.folded;
            if (std::all_of(codePoints.begin(), codePoints.end(), [](char32_t c) { return c < 0x80; }))
                term.foldedAscii.emplace(std::string(codePoints.begin(), codePoints.end()), true);
        } else {
            std::size_t pos = 0;
            while (pos < term.text.size())
                codePoints.push_back(nextCodePoint(term.text, pos));
        }
        const std::string run = longestPlainRun(codePoints, ignoreCase);
        if (!run.empty()) {
            term.anchorIsTerm = run.size() == codePoints.size();
            term.anchor.emplace(run, ignoreCase);
        } else {
            m_allAnchored = false;
        }
        m_terms.push_back(std::move(term));
    }

    if (!m_allAnchored || m_terms.size() < 2)
        return;
    std::unordered_map<std::string, std::uint32_t> patternOf;
    std::vector<std::string> patterns;
    for (std::uint32_t t = 0; t < m_terms.size(); ++t) {
        const std::string& literal = m_terms[t].anchor->literal();
        auto [it, added] = patternOf.try_emplace(literal, static_cast<std::uint32_t>(patterns.size()));
        if (added) {
            patterns.push_back(literal);
            m_patternTerms.emplace_back();
        }
        m_patternTerms[it->second].push_back(t);
    }
    const std::size_t shortest =
        std::min_element(patterns.begin(), patterns.end(), [](const auto& a, const auto& b) {
            return a.size() < b.size();
        })->size();
    if (patterns.size() <= Teddy::kMostPatterns)
        m_teddy = std::make_unique<Teddy>(patterns, ignoreCase);
    else if (shortest >= kShortestHashed)
        m_literalSet = std::make_unique<LiteralSet>(patterns, ignoreCase);
    else
        m_automaton = std::make_unique<AhoCorasick>(patterns, ignoreCase);
}

} // namespace gs::search
