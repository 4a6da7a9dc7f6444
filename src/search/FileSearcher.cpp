#include "search/FileSearcher.h"

#include "search/ByteSearch.h"

#include <algorithm>

namespace gs::search {

SearchResult FileSearcher::search(const std::string& path, RowOutput& out) {
    m_out = &out;
    m_linesBefore = 0;
    m_holdingLine = false;
    if (auto error = m_reader.open(path, m_query.options().onePerFile()))
        return {std::move(error)};
    return searchBlocks(true);
}

SearchResult FileSearcher::resume(RowOutput& out) {
    m_out = &out;
    return searchBlocks(false);
}

SearchResult FileSearcher::searchBlocks(bool first) {
    RowOutput& out = *m_out;
    // A long line that no term can match is read in pieces, not held whole; one that is reported
    // whole is held (it has to be, to be reported).
    const bool piecesPossible = m_matcher.canRuleOutPieces() && !m_query.options().entireLine;
    for (;;) {
        const bool pieces = piecesPossible && !m_holdingLine;
        if (auto error = m_reader.readLines(pieces ? kLongLine : 0))
            return {std::move(error)};
        if (first) {
            m_encoding.start(m_reader.markedEncoding());
            first = false;
        }
        if (m_reader.partialLine()) {
            const std::string_view piece = m_reader.buffered();
            if (m_matcher.anyAnchorIn(piece.data(), piece.data() + piece.size())) {
                m_holdingLine = true; // it may match: read it whole
            } else {
                // Only the last bytes may begin a match; the cut falls at the start of a character,
                // so that what is kept decodes as it would in the whole line.
                std::size_t cut = piece.size() - std::min(piece.size(), m_matcher.longestMatch());
                for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80;
                     ++back)
                    --cut;
                m_reader.dropLineStart(piece.size() - cut);
            }
            if (stopWanted())
                return {};
            continue;
        }
        m_holdingLine = false;
        const char* const begin = m_reader.begin();
        const char* const end = m_reader.linesEnd();
        m_countedTo = begin;
        m_encoding.forgetDecoded();
        if (m_matcher.searchBlock(begin, end, *this) == Step::StopFile)
            return {};
        m_encoding.blockSearched(m_reader, out);
        if (m_query.options().lineNumber)
            m_linesBefore += countNewlines(m_countedTo, end);
        m_reader.dropLines();
        if (m_reader.done() || stopWanted())
            return {};
        if (!out.keepGoing())
            return {std::nullopt, true};
    }
}

bool FileSearcher::stopWanted() const {
    return (m_cancelled && m_cancelled->load(std::memory_order_relaxed)) ||
           (m_aborted && m_aborted->load(std::memory_order_relaxed));
}

std::uint64_t FileSearcher::lineNumberAt(const char* lineStart) {
    m_linesBefore += countNewlines(m_countedTo, lineStart);
    m_countedTo = lineStart;
    return m_linesBefore + 1;
}

std::string_view FileSearcher::textOf(const char* begin, const char* end) {
    return m_encoding.textOf(begin, end, m_reader);
}

Step FileSearcher::lineMatched(const char* lineStart, const char* contentEnd, std::span<const std::uint32_t> ifUtf8,
                               std::span<const std::uint32_t> if1252) {
    const SearchOptions& options = m_query.options();
    if (options.onePerLine()) {
        ifUtf8 = ifUtf8.first(std::min<std::size_t>(ifUtf8.size(), 1));
        if1252 = if1252.first(std::min<std::size_t>(if1252.size(), 1));
    }
    const std::uint64_t lineNumber = options.lineNumber ? lineNumberAt(lineStart) : 0;
    std::string_view line;
    if (options.entireLine) {
        const std::string_view bytes(lineStart, static_cast<std::size_t>(contentEnd - lineStart));
        if (m_encoding.holdRow(lineNumber, bytes, ifUtf8, if1252, m_reader, *m_out))
            return Step::Continue;
    }
    // Not held: the encoding is known, or cheap to learn, or the rows cannot wait.
    const std::span<const std::uint32_t> rows =
        std::ranges::equal(ifUtf8, if1252) || m_encoding.encodingOf(m_reader) == Encoding::Utf8 ? ifUtf8 : if1252;
    if (rows.empty())
        return Step::Continue;
    if (options.entireLine)
        line = m_encoding.textOf(lineStart, contentEnd, m_reader);
    for (const std::uint32_t term : rows)
        m_out->row(lineNumber, line, term);
    return options.onePerFile() ? Step::StopFile : Step::Continue;
}

} // namespace gs::search
