#include "search/FileSearcher.h"

#include "search/ByteSearch.h"

#include <algorithm>
#include <cstring>

namespace gs::search {

// Collects the terms that the field of a line holds, in term order; its text is the file's, decoded
// as the line's is.
class FileSearcher::FieldTerms final : public MatchedLines {
public:
    explicit FieldTerms(FileSearcher& searcher) : m_searcher(searcher) {}

private:
    // A field's terms are settled at once, the file's encoding learnt if need be.
    Step lineMatched(const char*, const char*, std::span<const std::uint32_t> terms,
                     std::span<const std::uint32_t>) override {
        m_searcher.m_fieldTerms.assign(terms.begin(), terms.end());
        return Step::Continue;
    }
    bool encodingKnown() override { return true; }
    bool readAsUtf8() override {
        return m_searcher.m_encoding.encodingOf(m_searcher.m_reader) == Encoding::Utf8;
    }
    std::string_view textOf(const char* begin, const char* end) override {
        // The field may lie in a scratch copy at an address a line had before: decode it afresh.
        m_searcher.m_encoding.forgetDecoded();
        return m_searcher.m_encoding.textOf(begin, end, m_searcher.m_reader);
    }
    FileSearcher& m_searcher;
};

FileSearcher::FileSearcher(const CompiledQuery& query) : m_query(query), m_matcher(query) {
    if (query.options().inColumn()) {
        m_scope.emplace(query.options().column);
        m_fieldMatcher.emplace(query);
    }
}

SearchResult FileSearcher::search(const std::string& path, RowOutput& out) {
    m_out = &out;
    m_linesBefore = 0;
    m_holdingLine = false;
    m_headerPending = m_scope.has_value();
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
    // whole is held (it has to be, to be reported), and so is one whose fields are read, since the
    // quotes of the whole line tell where the next record starts.
    const bool piecesPossible = m_matcher.canRuleOutPieces() && !m_query.options().entireLine && !m_scope;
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
        if (m_scope) {
            if (m_headerPending) {
                m_headerPending = false;
                if (!readHeader(begin, end))
                    return {std::nullopt, false, true};
            } else {
                m_scope->startBlock(begin);
            }
            m_blockEnd = end;
        }
        if (m_matcher.searchBlock(begin, end, *this) == Step::StopFile)
            return {};
        if (m_scope && !m_reader.atEnd())
            m_scope->advanceTo(end);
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

bool FileSearcher::readHeader(const char* begin, const char* end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    if (!lineEnd)
        lineEnd = end;
    const char* next = lineEnd < end ? lineEnd + 1 : end;
    const char* contentEnd = (lineEnd < end && lineEnd > begin && lineEnd[-1] == '\r') ? lineEnd - 1 : lineEnd;
    // The names are compared as text: a Windows-1252 header is decoded first.
    if (!m_scope->readHeader(m_encoding.textOf(begin, contentEnd, m_reader)))
        return false;
    m_encoding.forgetDecoded();
    m_scope->passHeader(std::string_view(begin, static_cast<std::size_t>(contentEnd - begin)), next);
    return true;
}

std::span<const std::uint32_t> FileSearcher::termsInField(const char* lineStart, const char* contentEnd) {
    const void* lineEnd = std::memchr(contentEnd, '\n', static_cast<std::size_t>(m_blockEnd - contentEnd));
    const char* next = lineEnd ? static_cast<const char*>(lineEnd) + 1 : m_blockEnd;
    const auto field = m_scope->fieldOn(lineStart, contentEnd, next);
    m_fieldTerms.clear();
    if (!field)
        return {};
    FieldTerms counter(*this);
    m_fieldMatcher->searchBlock(field->data(), field->data() + field->size(), counter);
    m_encoding.forgetDecoded();
    return m_fieldTerms;
}

Step FileSearcher::lineMatched(const char* lineStart, const char* contentEnd, std::span<const std::uint32_t> ifUtf8,
                               std::span<const std::uint32_t> if1252) {
    if (m_scope) {
        const std::span<const std::uint32_t> terms = termsInField(lineStart, contentEnd);
        if (terms.empty())
            return Step::Continue;
        ifUtf8 = terms;
        if1252 = terms;
    }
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
