#include "search/LineMatcher.h"

#include "common/TextDecoding.h"
#include "search/PatternMatcher.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace gs::search {

namespace {

// The first byte from p that is not ASCII, or end.
const char* firstNonAscii(const char* p, const char* end) {
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    while (p < end && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return p;
}

} // namespace

LineMatcher::LineMatcher(const CompiledQuery& query, bool candidatesOnly) : m_query(query) {
    if (query.patterns())
        m_patterns = std::make_unique<PatternLineMatcher>(*query.patterns(), candidatesOnly);
    // A character takes at most 4 bytes, and folding maps one character to one.
    for (const CompiledTerm& term : query.terms())
        m_longestMatch = std::max(m_longestMatch, 4 * term.text.size());
}

LineMatcher::~LineMatcher() = default;

bool LineMatcher::takePatternLimitHit() {
    return m_patterns && m_patterns->takeLimitHit();
}

bool LineMatcher::anyAnchorIn(const char* begin, const char* end) const {
    const AnchorSet& anchors = m_query.anchors();
    if (!canRuleOutPieces())
        return true;
    if (anchors.teddy)
        return anchors.teddy->find(begin, end) != nullptr;
    if (anchors.anchoredByPatternsOnly && !anchors.literalSet && !anchors.automaton)
        return true;
    if (anchors.literalSet)
        return anchors.literalSet->find(begin, end) != nullptr;
    if (anchors.automaton) {
        AhoCorasick::Scanner scanner(*anchors.automaton, begin, end);
        return scanner.next(begin) != nullptr;
    }
    return anchors.anchors.front()->find(begin, end) != nullptr;
}

Step LineMatcher::searchBlock(const char* begin, const char* end, MatchedLines& lines) {
    if (!m_query.hasTerms() || begin == end)
        return Step::Continue;
    if (m_patterns)
        return m_patterns->searchBlock(begin, end, lines);
    m_lines = &lines;
    if (const auto& forms = m_query.terms().front().forms)
        return searchForms(*forms, begin, end);
    // Ignoring case, a block without long s and the Kelvin sign may be searched with anchors that
    // keep s and k.
    m_blockWithoutFolding = m_query.hasAnchorsWithoutFolding() && !holdsFoldingIntoAscii(begin, end);
    m_anchors = m_blockWithoutFolding ? &m_query.anchorsWithoutFolding() : &m_query.anchors();
    m_lineCacheFor = nullptr;
    if (!m_anchors->allAnchored) {
        const bool mixed = m_anchors->teddy || m_anchors->literalSet || m_anchors->automaton;
        return mixed ? searchPatterns(begin, end) : searchEveryLine(begin, end);
    }
    return m_query.terms().size() == 1 && !m_anchors->anchoredByPatternsOnly ? searchOneAnchor(begin, end)
                                                                             : searchPatterns(begin, end);
}

unsigned LineMatcher::lineHasTerm(std::size_t t, const char* lineStart, const char* contentEnd, bool anchorFound) {
    const CompiledTerm& term = m_query.terms()[t];
    const auto& anchor = m_anchors->anchors[t];
    if (anchor && !anchorFound && !anchor->find(lineStart, contentEnd))
        return 0;
    if (m_anchors->anchorIsTerm[t])
        return kEither;
    const std::string_view bytes(lineStart, static_cast<std::size_t>(contentEnd - lineStart));
    const bool ignoreCase = !m_query.options().matchCase;
    if (m_lineCacheFor != lineStart) {
        m_lineCacheFor = lineStart;
        m_lineIsAscii = isAscii(bytes);
        m_lineFoldingChecked = false;
        m_lineReadBothWays = false;
    }
    auto either = [](bool holds) { return holds ? kEither : 0u; };
    if (m_lineIsAscii) {
        // Plain ASCII reads the same in every encoding, and folds to ASCII.
        if (!ignoreCase)
            return either(bytes.find(term.text) != std::string_view::npos);
        return either(term.foldedAscii && term.foldedAscii->find(bytes.data(), bytes.data() + bytes.size()) != nullptr);
    }
    if (ignoreCase && term.foldedAscii) {
        // An ASCII term in a line with other bytes: every character outside ASCII, in UTF-8 and in
        // Windows-1252 alike, folds outside ASCII but two, so without those two the line matches
        // exactly where its bytes do, whatever the file's encoding turns out to be.
        if (!m_lineFoldingChecked) {
            // A block searched with the anchors that keep s and k is known to hold neither.
            m_lineHoldsFolding =
                !m_blockWithoutFolding && holdsFoldingIntoAscii(bytes.data(), bytes.data() + bytes.size());
            m_lineFoldingChecked = true;
        }
        if (!m_lineHoldsFolding)
            return either(term.foldedAscii->find(bytes.data(), bytes.data() + bytes.size()) != nullptr);
    }
    auto holds = [&](std::string_view text) {
        return ignoreCase ? containsFolded(text, term.folded) : text.find(term.text) != std::string_view::npos;
    };
    if (m_lines->encodingKnown())
        return either(holds(m_lines->textOf(lineStart, contentEnd)));
    // Learning the encoding of a long file may take reading it to its end: the line is read both
    // ways, and the searcher settles the rows once the encoding is known.
    if (!m_lineReadBothWays) {
        m_lineIsUtf8 = isValidUtf8(bytes);
        m_lineAs1252.clear();
        appendWindows1252AsUtf8(m_lineAs1252, bytes);
        m_lineReadBothWays = true;
    }
    const bool as1252 = holds(m_lineAs1252);
    if (!m_lineIsUtf8)
        return either(as1252); // a file holding this line is Windows-1252
    return (holds(bytes) ? kIfUtf8 : 0u) | (as1252 ? kIf1252 : 0u);
}

Step LineMatcher::reportTerms(const char* lineStart, const char* contentEnd, bool anchorFound) {
    m_termsIfUtf8.clear();
    m_termsIf1252.clear();
    bool differ = false;
    for (const std::uint32_t t : m_lineTerms) {
        const unsigned holds = lineHasTerm(t, lineStart, contentEnd, anchorFound);
        if (holds & kIfUtf8)
            m_termsIfUtf8.push_back(t);
        if (holds & kIf1252)
            m_termsIf1252.push_back(t);
        differ = differ || (holds != 0 && holds != kEither);
    }
    return report(lineStart, contentEnd, m_termsIfUtf8, differ ? m_termsIf1252 : m_termsIfUtf8);
}

Step LineMatcher::searchOneAnchor(const char* begin, const char* end) {
    const LiteralFinder& anchor = *m_anchors->anchors.front();
    const char* pos = begin;
    while (pos < end) {
        const char* hit = anchor.find(pos, end);
        if (!hit)
            break;
        const char* lineStart = lineStartOf(pos, hit);
        const char* lineEnd = lineEndOf(hit, end);
        const char* contentEnd = contentEndOf(lineStart, lineEnd, end);
        if (hit + anchor.size() > contentEnd) {
            pos = hit + 1; // the text ran into the line break
            continue;
        }
        static constexpr std::uint32_t kOnlyTerm[] = {0};
        const unsigned holds = lineHasTerm(0, lineStart, contentEnd, true);
        const std::span<const std::uint32_t> term(kOnlyTerm);
        if (holds && report(lineStart, contentEnd, holds & kIfUtf8 ? term : term.first(0),
                            holds & kIf1252 ? term : term.first(0)) == Step::StopFile)
            return Step::StopFile;
        pos = lineEnd < end ? lineEnd + 1 : end;
    }
    return Step::Continue;
}

Step LineMatcher::searchForms(const FormFinder& forms, const char* begin, const char* end) {
    static constexpr std::uint32_t kOnlyTerm[] = {0};
    const std::span<const std::uint32_t> term(kOnlyTerm);
    const char* pos = begin;
    const char* lineFloor = begin; // no line starts between it and pos
    while (pos < end) {
        // Once the file's encoding is known, only its own forms are looked for.
        const unsigned wanted = !m_lines->encodingKnown() ? kEither : m_lines->readAsUtf8() ? kIfUtf8 : kIf1252;
        const FormFinder::Match match = forms.find(pos, end, wanted);
        if (!match.start)
            break;
        const char* lineStart = lineStartOf(lineFloor, match.start);
        const char* lineEnd = lineEndOf(match.start, end);
        const char* contentEnd = contentEndOf(lineStart, lineEnd, end);
        if (match.start + match.size > contentEnd) {
            pos = match.start + 1; // the term ran into the line break
            continue;
        }
        // Once the encoding is known the line holds the term; before, it may hold it read one way,
        // the other, or both.
        unsigned holds = wanted == kEither ? match.encodings : kEither;
        const unsigned others = kEither & ~holds;
        if (others && forms.find(lineStart, contentEnd, others).start)
            holds = kEither;
        if (report(lineStart, contentEnd, holds & kIfUtf8 ? term : term.first(0),
                   holds & kIf1252 ? term : term.first(0)) == Step::StopFile)
            return Step::StopFile;
        pos = lineEnd < end ? lineEnd + 1 : end;
        lineFloor = pos;
    }
    return Step::Continue;
}

Step LineMatcher::searchPatterns(const char* begin, const char* end) {
    if (m_patternSeen.size() < m_anchors->patternTerms.size())
        m_patternSeen.assign(m_anchors->patternTerms.size(), 0);
    const Teddy* teddy = m_anchors->teddy.get();
    const LiteralSet* literalSet = m_anchors->literalSet.get();
    const AhoCorasick* automaton = m_anchors->automaton.get();
    std::optional<AhoCorasick::Scanner> scanner;
    if (automaton)
        scanner.emplace(*automaton, begin, end);
    // Terms without an anchor hold characters outside ASCII: lines with such bytes are candidates too.
    const bool unanchored = !m_anchors->unanchored.empty();
    const char* nonAscii = unanchored ? firstNonAscii(begin, end) : end;
    const char* anchorHit = nullptr; // the next anchor found, once looked for
    const char* anchorFrom = nullptr;
    const char* pos = begin;
    while (pos < end) {
        // Any byte of the first occurrence identifies its line.
        if (!anchorHit || anchorHit < pos) {
            if (anchorFrom == end)
                anchorHit = end;
            else if (teddy)
                anchorHit = teddy->find(pos, end);
            else if (literalSet)
                anchorHit = literalSet->find(pos, end);
            else if (const char* hitEnd = scanner->next(pos))
                anchorHit = hitEnd - 1;
            else
                anchorHit = nullptr;
            if (!anchorHit) {
                anchorHit = end;
                anchorFrom = end; // none left in the block
            }
        }
        if (nonAscii < pos)
            nonAscii = firstNonAscii(pos, end);
        const char* inLine = std::min(anchorHit, nonAscii);
        if (inLine >= end)
            break;
        const char* lineStart = lineStartOf(pos, inLine);
        const char* lineEnd = lineEndOf(inLine, end);
        const char* contentEnd = contentEndOf(lineStart, lineEnd, end);
        // Every term whose anchor lies in the line, once, in term order.
        if (++m_stamp == 0) {
            std::fill(m_patternSeen.begin(), m_patternSeen.end(), 0);
            m_stamp = 1;
        }
        m_lineTerms.clear();
        auto note = [&](std::uint32_t pattern) {
            if (m_patternSeen[pattern] != m_stamp) {
                m_patternSeen[pattern] = m_stamp;
                const auto& owners = m_anchors->patternTerms[pattern];
                m_lineTerms.insert(m_lineTerms.end(), owners.begin(), owners.end());
            }
        };
        if (anchorHit < lineEnd) {
            if (automaton) {
                automaton->forEachMatch(lineStart, contentEnd, note);
            } else {
                m_linePatterns.clear();
                if (teddy)
                    teddy->findAll(lineStart, contentEnd, m_linePatterns);
                else
                    literalSet->findAll(lineStart, contentEnd, m_linePatterns);
                for (const std::uint32_t pattern : m_linePatterns)
                    note(pattern);
            }
        }
        if (nonAscii < lineEnd)
            m_lineTerms.insert(m_lineTerms.end(), m_anchors->unanchored.begin(), m_anchors->unanchored.end());
        std::sort(m_lineTerms.begin(), m_lineTerms.end());
        if (m_anchors->anchoredByPatternsOnly) // a term with several forms may have found more than one
            m_lineTerms.erase(std::unique(m_lineTerms.begin(), m_lineTerms.end()), m_lineTerms.end());
        if (reportTerms(lineStart, contentEnd, true) == Step::StopFile)
            return Step::StopFile;
        pos = lineEnd < end ? lineEnd + 1 : end;
    }
    return Step::Continue;
}

Step LineMatcher::searchEveryLine(const char* begin, const char* end) {
    const std::size_t termCount = m_query.terms().size();
    const char* lineStart = begin;
    while (lineStart < end) {
        const char* lineEnd = lineEndOf(lineStart, end);
        const char* contentEnd = contentEndOf(lineStart, lineEnd, end);
        m_lineTerms.clear();
        for (std::size_t t = 0; t < termCount; ++t)
            m_lineTerms.push_back(static_cast<std::uint32_t>(t));
        if (reportTerms(lineStart, contentEnd, false) == Step::StopFile)
            return Step::StopFile;
        lineStart = lineEnd + 1;
    }
    return Step::Continue;
}

} // namespace gs::search
