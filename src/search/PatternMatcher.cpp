/*
 * Finds the lines that a set of regular-expression or whole-word terms match, using literal texts
 * as a prefilter. PatternQuery compiles each term and pools the required literals of all terms
 * into one literal query, recording for each literal the terms that need it; terms without
 * literals are kept apart as unfiltered. PatternLineMatcher::searchBlock takes one of three paths:
 * the literal engine alone, reporting back through lineMatched; one PCRE2 run over the block for a
 * lone unfiltered term; or a line-by-line walk that merges collected literal candidates with the
 * unfiltered terms. Every path ends in confirm, which tests the candidate terms on each line under
 * the file's encoding, or under both while it is open, and passes the matches to the sink set by
 * searchBlock.
 */
#include "search/PatternMatcher.h"

#include "common/TextDecoding.h"
#include "search/CompiledQuery.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace gs::search {

namespace {

// Leaves a term list in term order with each term once.
void sortUnique(std::vector<std::uint32_t>& terms) {
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
}

} // namespace

// Every text gets a slot, so term t is m_patterns[t] even when it failed to compile. Each distinct
// literal enters the literal query once, and its index in literalOf is its place in m_owners. The
// literal query takes the terms' case setting.
PatternQuery::PatternQuery(const SearchOptions& options, const std::vector<std::string>& texts) {
    SearchOptions literalOptions;
    literalOptions.mode = Mode::Multiple;
    literalOptions.matchCase = options.matchCase;
    std::unordered_map<std::string, std::uint32_t> literalOf;
    for (std::uint32_t t = 0; t < texts.size(); ++t) {
        m_patterns.push_back(TermPattern::compile(texts[t], options.matchCase, options.regex, options.wholeWords));
        const TermPattern* pattern = m_patterns.back().get();
        if (!pattern)
            continue; // matches nothing
        const auto& required = pattern->literals().required;
        // With no required texts, every line must be tested against this term.
        if (!required) {
            m_unfiltered.push_back(t);
            continue;
        }
        for (const std::string& literal : *required) {
            auto [it, added] = literalOf.try_emplace(literal, static_cast<std::uint32_t>(m_owners.size()));
            if (added) {
                literalOptions.terms.push_back(literal);
                m_owners.emplace_back();
            }
            auto& owners = m_owners[it->second];
            // Terms arrive in increasing t, so comparing with the last owner keeps each list
            // sorted and free of repeats when a term names the same literal twice.
            if (owners.empty() || owners.back() != t)
                owners.push_back(t);
        }
    }
    if (literalOptions.terms.size() == 1) {
        // One text is searched best as a single one (which knows more ways of finding it).
        literalOptions.mode = Mode::Single;
        literalOptions.text = literalOptions.terms.front();
        literalOptions.terms.clear();
    }
    // With no literal at all, m_literals stays null and no literal matcher is built.
    if (!m_owners.empty())
        m_literals = std::make_unique<CompiledQuery>(literalOptions);
}

PatternQuery::~PatternQuery() = default;

PatternLineMatcher::PatternLineMatcher(const PatternQuery& query, bool candidatesOnly)
    : m_query(query), m_candidatesOnly(candidatesOnly) {
    // Candidate lines from the literal query come back to this object through its MatchedLines
    // overrides.
    if (query.literals())
        m_literalMatcher.emplace(*query.literals());
}

PatternLineMatcher::~PatternLineMatcher() = default;

// With only literal-filtered terms, the literal engine drives everything. With no terms left,
// because every pattern is invalid, nothing is searched. A lone unfiltered term with no literals
// and a block form runs once over the block; every other mix goes line by line.
Step PatternLineMatcher::searchBlock(const char* begin, const char* end, MatchedLines& lines) {
    m_lines = &lines;
    const auto& unfiltered = m_query.unfiltered();
    if (unfiltered.empty())
        return m_literalMatcher ? m_literalMatcher->searchBlock(begin, end, *this) : Step::Continue;
    if (!m_literalMatcher && unfiltered.size() == 1 && !m_candidatesOnly) {
        const TermPattern* pattern = m_query.pattern(unfiltered.front());
        if (pattern->blockCode())
            return searchBlockWithPattern(begin, end);
    }
    return searchEveryLine(begin, end);
}

// Example: literals {0,2} with owners {1,3} and {3} give terms {1,3}.
void PatternLineMatcher::ownersOf(std::span<const std::uint32_t> literals, std::vector<std::uint32_t>& terms) const {
    terms.clear();
    for (const std::uint32_t literal : literals) {
        const auto& owners = m_query.literalOwners()[literal];
        terms.insert(terms.end(), owners.begin(), owners.end());
    }
    sortUnique(terms);
}

// While collecting, the owning terms go to m_collectedTerms (UTF-8 reading first, then
// Windows-1252), and the Candidate records where they sit for searchEveryLine; otherwise the line
// is confirmed at once.
Step PatternLineMatcher::lineMatched(const char* lineStart, const char* contentEnd,
                                     std::span<const std::uint32_t> ifUtf8, std::span<const std::uint32_t> if1252) {
    ownersOf(ifUtf8, m_candidates8);
    ownersOf(if1252, m_candidates1252);
    if (m_collecting) {
        Candidate candidate{lineStart, m_collectedTerms.size(), m_candidates8.size(), 0, m_candidates1252.size()};
        m_collectedTerms.insert(m_collectedTerms.end(), m_candidates8.begin(), m_candidates8.end());
        // first1252 is known only once the UTF-8 terms are in.
        candidate.first1252 = m_collectedTerms.size();
        m_collectedTerms.insert(m_collectedTerms.end(), m_candidates1252.begin(), m_candidates1252.end());
        m_collected.push_back(candidate);
        return Step::Continue;
    }
    return confirm(lineStart, contentEnd, m_candidates8, m_candidates1252);
}

// Reaching PCRE2's limit counts as no match, and is remembered for takeLimitHit.
bool PatternLineMatcher::holds(std::uint32_t t, std::string_view text, bool validUtf8) {
    const TermPattern* pattern = m_query.pattern(t);
    const LineTest result = pattern->test(text, validUtf8, m_scratch);
    if (result == LineTest::LimitHit)
        m_limitHit = true;
    return result == LineTest::Match;
}

Step PatternLineMatcher::confirm(const char* lineStart, const char* contentEnd, std::span<const std::uint32_t> ifUtf8,
                                 std::span<const std::uint32_t> if1252) {
    // Candidates only: the terms pass on untested, and a line with none is not reported.
    if (m_candidatesOnly) {
        if (ifUtf8.empty() && if1252.empty())
            return Step::Continue;
        return m_lines->lineMatched(lineStart, contentEnd, ifUtf8, if1252);
    }
    const std::string_view bytes(lineStart, static_cast<std::size_t>(contentEnd - lineStart));
    m_matched8.clear();
    m_matched1252.clear();
    const bool ascii = isAscii(bytes);
    // ASCII bytes read alike in both encodings, and a known encoding leaves one reading, so each
    // term runs once and one list is reported for both.
    if (ascii || m_lines->encodingKnown()) {
        // The line reads one way only.
        std::span<const std::uint32_t> candidates = ifUtf8;
        std::string_view text = bytes;
        if (ascii) {
            // When the two candidate lists differ, their union is tested, since either reading
            // gives these same bytes.
            if (!std::ranges::equal(ifUtf8, if1252)) {
                m_either.assign(ifUtf8.begin(), ifUtf8.end());
                m_either.insert(m_either.end(), if1252.begin(), if1252.end());
                sortUnique(m_either);
                candidates = m_either;
            }
        } else {
            candidates = m_lines->readAsUtf8() ? ifUtf8 : if1252;
            // A non-ASCII line is tested on the text that the sink's textOf gives, with validUtf8
            // false.
            text = m_lines->textOf(lineStart, contentEnd);
        }
        for (const std::uint32_t t : candidates) {
            if (holds(t, text, ascii))
                m_matched8.push_back(t);
        }
        if (m_matched8.empty())
            return Step::Continue;
        return m_lines->lineMatched(lineStart, contentEnd, m_matched8, m_matched8);
    }
    // The file's encoding is not known yet: the line is read both ways, and the searcher settles
    // its rows once it is.
    const bool utf8 = isValidUtf8(bytes);
    // The Windows-1252 reading is decoded to UTF-8 in m_as1252, which is why its tests pass
    // validUtf8 true.
    m_as1252.clear();
    appendWindows1252AsUtf8(m_as1252, bytes);
    for (const std::uint32_t t : if1252) {
        if (holds(t, m_as1252, true))
            m_matched1252.push_back(t);
    }
    if (utf8) {
        for (const std::uint32_t t : ifUtf8) {
            if (holds(t, bytes, true))
                m_matched8.push_back(t);
        }
    } else {
        m_matched8 = m_matched1252; // a file holding this line is Windows-1252
    }
    if (m_matched8.empty() && m_matched1252.empty())
        return Step::Continue;
    return m_lines->lineMatched(lineStart, contentEnd, m_matched8, m_matched1252);
}

// One term without literals, run over the block in one call rather than line by line: such a
// pattern finds in the block every line that it matches alone (it looks at nothing past its match
// but through ^ and word boundaries, which read the same at a line's edges).
Step PatternLineMatcher::searchBlockWithPattern(const char* begin, const char* end) {
    const std::string_view block(begin, static_cast<std::size_t>(end - begin));
    if (!isAscii(block)) {
        // The block is read as UTF-8 text only when the file is: learn the encoding now, from the
        // first line that needs it.
        const char* at = begin;
        while (at < end && static_cast<unsigned char>(*at) < 0x80)
            ++at;
        if (!m_lines->encodingKnown()) {
            const char* lineStart = lineStartOf(begin, at);
            // textOf is called so that the sink settles the encoding; its result is not used.
            m_lines->textOf(lineStart, contentEndOf(lineStart, lineEndOf(at, end), end));
        }
        // The block code runs without a UTF check, so it runs only on a UTF-8 file whose block is
        // valid UTF-8.
        if (!m_lines->readAsUtf8() || !isValidUtf8(block))
            return searchEveryLine(begin, end);
    }
    const std::uint32_t term = m_query.unfiltered().front();
    const std::uint32_t only[] = {term};
    pcre2_code* code = m_query.pattern(term)->blockCode();
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(begin);
    const char* pos = begin;
    while (pos < end) {
        // The whole block is the subject and pos the start offset, so bytes before pos stay
        // visible to the pattern. PCRE2_NO_UTF_CHECK holds because the block is ASCII or was found
        // valid UTF-8 above.
        const int status = pcre2_match(code, subject, block.size(), static_cast<std::size_t>(pos - begin),
                                       PCRE2_NO_UTF_CHECK, m_scratch.data(), m_scratch.context());
        if (status < 0) {
            // PCRE2's limits hold for one call: over a whole block a pattern may reach them where
            // no single line would. The lines decide.
            if (isMatchLimit(status))
                return searchEveryLine(pos, end);
            // Any other negative status, no match among them, ends the block.
            break;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_scratch.data());
        // min and max order the pair, so start never lies past stop.
        const char* start = begin + std::min(ovector[0], ovector[1]);
        const char* stop = begin + std::max(ovector[0], ovector[1]);
        // An empty match after the block's last line end belongs to no line of the block: the
        // next line starts there, in the next block, or the file ends.
        if (start == end && end[-1] == '\n')
            break;
        const char* lineStart = lineStartOf(pos, start);
        const char* lineEnd = lineEndOf(start, end);
        const char* contentEnd = contentEndOf(lineStart, lineEnd, end);
        Step step;
        // A match inside the line's content is that line's match, reported with the term for both
        // readings.
        if (start <= contentEnd && stop <= contentEnd)
            step = m_lines->lineMatched(lineStart, contentEnd, only, only);
        else // the match ran past the line: the line alone decides
            step = confirm(lineStart, contentEnd, only, only);
        if (step == Step::StopFile)
            return step;
        // Resuming at the next line's start reports each line at most once, however many matches
        // it holds.
        pos = lineEnd < end ? lineEnd + 1 : end;
    }
    return Step::Continue;
}

// The literal matcher first runs over the whole block with m_collecting set, so its candidates are
// stored rather than confirmed. Each line is then confirmed with the unfiltered terms plus any
// terms collected for it. Candidates arrive in line order, so the one cursor next pairs them with
// lines.
Step PatternLineMatcher::searchEveryLine(const char* begin, const char* end) {
    m_collected.clear();
    m_collectedTerms.clear();
    if (m_literalMatcher) {
        m_collecting = true;
        const Step step = m_literalMatcher->searchBlock(begin, end, *this);
        m_collecting = false;
        if (step == Step::StopFile)
            return step;
    }
    const auto& unfiltered = m_query.unfiltered();
    std::vector<std::uint32_t> terms8;
    std::vector<std::uint32_t> terms1252;
    std::size_t next = 0; // the next collected candidate
    const char* lineStart = begin;
    while (lineStart < end) {
        const char* lineEnd = lineEndOf(lineStart, end);
        const char* contentEnd = contentEndOf(lineStart, lineEnd, end);
        // The unfiltered list is already in term order, so only lines with collected terms need
        // sortUnique.
        terms8.assign(unfiltered.begin(), unfiltered.end());
        terms1252 = terms8;
        if (next < m_collected.size() && m_collected[next].lineStart == lineStart) {
            const Candidate& c = m_collected[next++];
            const auto from = m_collectedTerms.begin();
            terms8.insert(terms8.end(), from + static_cast<std::ptrdiff_t>(c.first8),
                          from + static_cast<std::ptrdiff_t>(c.first8 + c.count8));
            terms1252.insert(terms1252.end(), from + static_cast<std::ptrdiff_t>(c.first1252),
                             from + static_cast<std::ptrdiff_t>(c.first1252 + c.count1252));
            sortUnique(terms8);
            sortUnique(terms1252);
        }
        if (confirm(lineStart, contentEnd, terms8, terms1252) == Step::StopFile)
            return Step::StopFile;
        // A last line without a newline ends at end, and stepping past it would leave the block.
        if (lineEnd >= end)
            break;
        lineStart = lineEnd + 1;
    }
    return Step::Continue;
}

} // namespace gs::search
