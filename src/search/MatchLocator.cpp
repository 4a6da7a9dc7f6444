#include "search/MatchLocator.h"

#include "common/TextDecoding.h"
#include "search/TermPattern.h"

#include <algorithm>

namespace gs::search {

namespace {

// UTF-16 units that a UTF-8 byte starts: none for a continuation byte, two for a character past
// the Basic Multilingual Plane.
std::size_t unitsOf(unsigned char byte) {
    if ((byte & 0xC0) == 0x80)
        return 0;
    return byte >= 0xF0 ? 2 : 1;
}

// Adds [start, end) to ranges, joining it to the last range when they overlap or touch; cut at limit.
void addRange(std::vector<Utf16Range>& ranges, std::size_t start, std::size_t end, std::size_t limit) {
    end = std::min(end, limit);
    if (!ranges.empty() && start <= ranges.back().start + ranges.back().length) {
        Utf16Range& last = ranges.back();
        last.length = std::max(last.start + last.length, end) - last.start;
        return;
    }
    ranges.push_back({start, end - start});
}

} // namespace

MatchLocator::MatchLocator(std::vector<std::string> texts, bool matchCase) : m_matchCase(matchCase) {
    m_texts.reserve(texts.size());
    for (std::string& text : texts) {
        Text t;
        if (!matchCase)
            t.folded = foldedCodePoints(text);
        t.bytes = std::move(text);
        m_texts.push_back(std::move(t));
    }
}

MatchLocator::MatchLocator(std::vector<std::string> texts, bool matchCase, bool regex, bool wholeWords)
    : MatchLocator(texts, matchCase) {
    if (!regex && !wholeWords)
        return;
    for (const std::string& text : texts)
        m_patterns.push_back(text.empty() ? nullptr : TermPattern::compile(text, matchCase, regex, wholeWords));
}

MatchLocator MatchLocator::forSearch(const SearchOptions& options) {
    MatchLocator locator(options.mode == Mode::Single ? std::vector<std::string>{options.text} : options.terms,
                         options.matchCase, options.regex, options.wholeWords);
    if (options.inColumn())
        locator.m_column = options.column;
    return locator;
}

std::vector<Utf16Range> MatchLocator::find(std::string_view line, std::size_t index, std::size_t limit) const {
    if (index >= m_texts.size() || m_texts[index].bytes.empty() || limit == 0)
        return {};
    const Text& text = m_texts[index];
    // Only the bytes that may hold a match starting before the limit are read: a UTF-16 unit takes
    // at most three bytes, a character of the text at most four. A pattern may look anywhere in the
    // line (its end, what follows a match), so it reads the whole line.
    const std::size_t reach = m_matchCase ? text.bytes.size() : 4 * text.folded.size();
    if (m_patterns.empty() && limit < line.size() / 3)
        line = line.substr(0, std::min(line.size(), 3 * limit + 4 + reach));
    // Reported lines are UTF-8; anything else is read as a text widget shows it, each ill-formed
    // sequence one replacement character.
    std::string repaired;
    if (!isValidUtf8(line)) {
        appendRepairedUtf8(repaired, line, true);
        line = repaired;
    }
    if (!m_patterns.empty())
        return m_patterns[index] ? findPattern(line, *m_patterns[index], limit) : std::vector<Utf16Range>{};
    return m_matchCase ? findBytes(line, text.bytes, limit) : findFolded(line, text.folded, limit);
}

std::optional<std::size_t> MatchLocator::firstMatch(std::string_view line, std::size_t index) const {
    if (index >= m_texts.size() || m_texts[index].bytes.empty())
        return std::nullopt;
    if (!m_patterns.empty())
        return m_patterns[index] ? firstPatternMatch(line, *m_patterns[index]) : std::nullopt;
    const Text& text = m_texts[index];
    if (m_matchCase) {
        const std::size_t at = line.find(text.bytes);
        return at == std::string_view::npos ? std::nullopt : std::optional(at);
    }
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    // Pieces overlap by as many bytes as a match can take, so that each match lies whole in one.
    const std::size_t overlap = 4 * text.folded.size();
    const auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80; };
    std::u32string folded;
    std::vector<std::size_t> offsets;
    std::string repaired;
    for (std::size_t begin = 0; begin < line.size();) {
        std::size_t end = std::min(line.size(), begin + kPiece + overlap);
        while (end < line.size() && continues(end))
            ++end;
        std::string_view piece = line.substr(begin, end - begin);
        const bool exact = isValidUtf8(piece);
        if (!exact) {
            repaired.clear();
            appendRepairedUtf8(repaired, piece, true);
            piece = repaired;
        }
        folded.clear();
        offsets.clear();
        for (std::size_t pos = 0; pos < piece.size();) {
            offsets.push_back(pos);
            folded.push_back(simpleCaseFold(nextCodePoint(piece, pos)));
        }
        const std::size_t at = std::u32string_view(folded).find(text.folded);
        if (at != std::u32string_view::npos)
            return begin + (exact ? offsets[at] : 0);
        if (end == line.size())
            break;
        std::size_t next = begin + kPiece;
        while (next > begin && continues(next))
            --next;
        begin = next;
    }
    return std::nullopt;
}

std::vector<Utf16Range> MatchLocator::findBytes(std::string_view line, const std::string& text,
                                                std::size_t limit) const {
    std::vector<Utf16Range> ranges;
    std::size_t bytePos = 0; // the UTF-16 position of this byte is known:
    std::size_t unitPos = 0;
    auto unitsAt = [&](std::size_t byte) {
        for (; bytePos < byte; ++bytePos)
            unitPos += unitsOf(static_cast<unsigned char>(line[bytePos]));
        return unitPos;
    };
    for (std::size_t at = line.find(text); at != std::string_view::npos; at = line.find(text, at + 1)) {
        const std::size_t start = unitsAt(at);
        if (start >= limit)
            break;
        // Valid UTF-8 is found only at character boundaries, so the end counts whole characters.
        addRange(ranges, start, unitsAt(at + text.size()), limit);
    }
    return ranges;
}

std::vector<Utf16Range> MatchLocator::findPattern(std::string_view line, const TermPattern& pattern,
                                                  std::size_t limit) const {
    std::vector<Utf16Range> ranges;
    std::size_t bytePos = 0;
    std::size_t unitPos = 0;
    auto unitsAt = [&](std::size_t byte) {
        for (; bytePos < byte; ++bytePos)
            unitPos += unitsOf(static_cast<unsigned char>(line[bytePos]));
        return unitPos;
    };
    PatternScratch scratch;
    pattern.forEachMatch(line, scratch, [&](std::size_t start, std::size_t end) {
        const std::size_t from = unitsAt(start);
        if (from >= limit)
            return false;
        if (end > start) // an empty match shows nothing
            addRange(ranges, from, unitsAt(end), limit);
        return true;
    });
    return ranges;
}

std::optional<std::size_t> MatchLocator::firstPatternMatch(std::string_view line, const TermPattern& pattern) const {
    // A pattern reads the line whole; in a line that is not well-formed UTF-8 only the line's start is
    // known, as the repaired text's offsets are not the line's.
    std::string repaired;
    const bool exact = isValidUtf8(line);
    if (!exact) {
        appendRepairedUtf8(repaired, line, true);
        line = repaired;
    }
    std::optional<std::size_t> first;
    PatternScratch scratch;
    pattern.forEachMatch(line, scratch, [&](std::size_t start, std::size_t end) {
        if (end == start) // an empty match shows nothing
            return true;
        first = exact ? start : 0;
        return false;
    });
    return first;
}

std::vector<Utf16Range> MatchLocator::findFolded(std::string_view line, const std::u32string& text,
                                                 std::size_t limit) const {
    // The line's folded characters, as far as a match that starts before the limit may reach, and
    // where each of them starts in UTF-16 units (one more entry for the end).
    std::u32string folded;
    std::vector<std::size_t> starts;
    std::size_t units = 0;
    std::size_t past = 0; // characters read past the limit
    for (std::size_t pos = 0; pos < line.size() && past < text.size();) {
        const char32_t cp = nextCodePoint(line, pos);
        starts.push_back(units);
        folded.push_back(simpleCaseFold(cp));
        units += cp > 0xFFFF ? 2 : 1;
        if (units > limit)
            ++past;
    }
    starts.push_back(units);
    std::vector<Utf16Range> ranges;
    const std::u32string_view haystack(folded);
    for (std::size_t at = haystack.find(text); at != std::u32string_view::npos; at = haystack.find(text, at + 1)) {
        if (starts[at] >= limit)
            break;
        addRange(ranges, starts[at], starts[at + text.size()], limit);
    }
    return ranges;
}

} // namespace gs::search
