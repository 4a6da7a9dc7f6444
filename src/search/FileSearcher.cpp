#include "search/FileSearcher.h"

#include "search/ByteSearch.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

// Gathers the terms that a piece of a long line holds into those found in its earlier pieces.
class FileSearcher::PieceTerms final : public MatchedLines {
public:
    explicit PieceTerms(FileSearcher& searcher) : m_searcher(searcher) {}

private:
    Step lineMatched(const char*, const char*, std::span<const std::uint32_t> ifUtf8,
                     std::span<const std::uint32_t> if1252) override {
        add(m_searcher.m_pieceIfUtf8, ifUtf8);
        add(m_searcher.m_pieceIf1252, if1252);
        return Step::Continue;
    }
    // While the encoding is not known a piece is read both ways, as a line is.
    bool encodingKnown() override { return m_searcher.m_encoding.known(); }
    bool readAsUtf8() override {
        return m_searcher.m_encoding.encodingOf(m_searcher.m_reader) == Encoding::Utf8;
    }
    std::string_view textOf(const char* begin, const char* end) override {
        m_searcher.m_encoding.forgetDecoded();
        return m_searcher.m_encoding.textOf(begin, end, m_searcher.m_reader);
    }
    void add(std::vector<std::uint32_t>& found, std::span<const std::uint32_t> terms) {
        std::vector<std::uint32_t>& merged = m_searcher.m_merged;
        merged.clear();
        std::ranges::set_union(found, terms, std::back_inserter(merged));
        found.swap(merged);
    }
    FileSearcher& m_searcher;
};

namespace {

// How many bytes at the end of a piece of a line may read otherwise once the line goes on: the
// start of a UTF-8 character cut by the read, or a CR that an LF may follow.
std::size_t unfinishedTail(std::string_view piece) {
    const std::size_t size = piece.size();
    if (size > 0 && piece.back() == '\r')
        return 1;
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(piece[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

FileSearcher::FileSearcher(const CompiledQuery& query)
    : m_query(query), m_matcher(query, query.options().inColumn()) {
    if (query.options().byRecord()) {
        m_records = std::make_unique<RecordSearcher>(query);
        return;
    }
    if (query.options().inColumn()) {
        m_scope.emplace(query.options().column);
        m_fieldMatcher.emplace(query);
    }
}

SearchResult FileSearcher::search(const std::string& path, RowOutput& out) {
    if (m_records)
        return m_records->search(path, out, m_cancelled, m_aborted);
    m_out = &out;
    m_linesBefore = 0;
    m_holdingLine = false;
    m_pieced = false;
    m_walkingPieces = false;
    m_pieceIfUtf8.clear();
    m_pieceIf1252.clear();
    m_headerPending = m_scope.has_value();
    m_patternLimit = false;
    if (auto error = m_reader.open(path, m_query.options().onePerFile(), m_query.inputs()))
        return {std::move(error)};
    return finished(searchBlocks(true));
}

SearchResult FileSearcher::resume(RowOutput& out) {
    if (m_records)
        return m_records->resume(out);
    m_out = &out;
    return finished(searchBlocks(false));
}

SearchResult FileSearcher::finished(SearchResult result) {
    if (m_matcher.takePatternLimitHit())
        m_patternLimit = true;
    if (m_fieldMatcher && m_fieldMatcher->takePatternLimitHit())
        m_patternLimit = true;
    if (!result.paused) {
        result.patternLimit = m_patternLimit;
        result.bytesRead = m_reader.bytesRead();
    }
    return result;
}

SearchResult FileSearcher::searchBlocks(bool first) {
    RowOutput& out = *m_out;
    // A long line is looked at in pieces while it gives no row, and only the last bytes of each are
    // kept, since a match may begin there: memory follows the longest line reported, not the longest
    // line. A line reported whole is held whole once it is seen to match; if its start was dropped
    // by then, it is read again from there (searched files are regular files). Searching within a
    // column, the pieces are walked field by field, and the column's text in them is searched; the
    // header line is read whole. A pattern is run on whole lines, so they are read whole.
    const bool piecesPossible =
        m_query.hasTerms() && !m_query.patterns() && (!m_query.options().entireLine || m_reader.canRewind());
    const std::size_t pieceLimit = std::max(m_longLine, 2 * m_matcher.longestMatch());
    for (;;) {
        const bool pieces = piecesPossible && !m_holdingLine && !m_headerPending;
        if (auto error = m_reader.readLines(pieces ? pieceLimit : 0))
            return {std::move(error)};
        if (first) {
            m_encoding.start(m_reader.markedEncoding());
            first = false;
        }
        if (m_reader.partialLine()) {
            const PieceStep step = passPiece();
            if (step == PieceStep::StopFile)
                return {};
            if (step == PieceStep::Rewind) {
                if (auto error = m_reader.rewindToLineStart())
                    return {std::move(error)};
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
        const char* from = begin;
        if (m_pieced) {
            bool rewind = false;
            bool stop = false;
            from = finishPiecedLine(begin, end, rewind, stop);
            if (stop)
                return {};
            if (rewind) {
                if (auto error = m_reader.rewindToLineStart())
                    return {std::move(error)};
                continue;
            }
        }
        if (m_scope) {
            if (m_headerPending) {
                m_headerPending = false;
                if (!readHeader(begin, end))
                    return {std::nullopt, false, true};
            } else {
                m_scope->startBlock(begin);
                if (from != begin) // past a line walked in pieces
                    m_scope->endPieces(from);
            }
            m_blockEnd = end;
        }
        if ((m_scope ? searchFields(from, end) : m_matcher.searchBlock(from, end, *this)) == Step::StopFile)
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

void FileSearcher::findTermsInPiece(const char* begin, const char* end) {
    if (m_scope) {
        findTermsInFieldPiece(begin, end);
        return;
    }
    // Once every term is found, the rest of the line only has to be passed.
    const std::size_t termCount = m_query.terms().size();
    if (m_pieceIfUtf8.size() == termCount && m_pieceIf1252.size() == termCount)
        return;
    // Most pieces hold no anchor of any term: one pass over them tells.
    if (!m_matcher.anyAnchorIn(begin, end))
        return;
    PieceTerms terms(*this);
    m_matcher.searchBlock(begin, end, terms);
    m_encoding.forgetDecoded();
}

// Searching within a column: the bytes [begin, end) of a line read in pieces are walked, the
// column's text among them is added to what is kept of it and searched, and only the end of that
// text that may hold the start of a match is kept.
void FileSearcher::findTermsInFieldPiece(const char* begin, const char* end) {
    if (!m_walkingPieces) {
        m_walkingPieces = true;
        m_scope->startPieces();
        m_fieldPiece.clear();
    }
    // The record state needs every byte walked, even once every term is found.
    m_scope->walkPiece(std::string_view(begin, static_cast<std::size_t>(end - begin)), m_fieldPiece);
    const std::size_t termCount = m_query.terms().size();
    if (m_fieldPiece.empty() || (m_pieceIfUtf8.size() == termCount && m_pieceIf1252.size() == termCount))
        return;
    PieceTerms terms(*this);
    m_fieldMatcher->searchBlock(m_fieldPiece.data(), m_fieldPiece.data() + m_fieldPiece.size(), terms);
    m_encoding.forgetDecoded();
    std::size_t cut = m_fieldPiece.size() - std::min(m_fieldPiece.size(), m_fieldMatcher->longestMatch());
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(m_fieldPiece[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    m_fieldPiece.erase(0, cut);
}

// The line in progress has grown past the bound without ending: its terms are looked for in what
// has been read of it, and what cannot hold the start of a match is dropped.
FileSearcher::PieceStep FileSearcher::passPiece() {
    const SearchOptions& options = m_query.options();
    const std::string_view piece = m_reader.buffered();
    const std::size_t tested = piece.size() - unfinishedTail(piece);
    findTermsInPiece(piece.data(), piece.data() + tested);
    if (pieceHasTerms()) {
        if (options.entireLine) {
            // It is to be reported: read it whole, from its start.
            m_pieceIfUtf8.clear();
            m_pieceIf1252.clear();
            m_holdingLine = true;
            const bool rewind = m_pieced;
            m_pieced = false;
            m_walkingPieces = false;
            return rewind ? PieceStep::Rewind : PieceStep::Next;
        }
        // One row per file needs no more of the file than this.
        if (options.onePerFile() &&
            reportPieced(piece.data(), piece.data() + tested) == Step::StopFile)
            return PieceStep::StopFile;
    }
    // The cut falls at the start of a character, so that what is kept decodes as it would in the
    // whole line. Within a column, the end of the column's text is kept instead: every byte is
    // walked once.
    std::size_t cut = m_scope ? tested : tested - std::min(tested, m_matcher.longestMatch());
    for (int back = 0; back < 3 && cut > 0 && cut < tested && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80;
         ++back)
        --cut;
    m_reader.dropLineStart(piece.size() - cut);
    m_pieced = true;
    return PieceStep::Next;
}

// The block [begin, end) starts with the rest of a line passed over in pieces: its row, if it gives
// one, goes out, and the search of the block goes on from the returned line. rewind: the line is
// to be reported whole and has to be read again from its start.
const char* FileSearcher::finishPiecedLine(const char* begin, const char* end, bool& rewind, bool& stop) {
    m_pieced = false;
    const void* newline = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
    const char* lineEnd = newline ? static_cast<const char*>(newline) : end;
    const char* contentEnd = contentEndOf(begin, lineEnd, end);
    // A CR that ends the last line of a file is no part of its last field either.
    const char* walkEnd = (!newline && m_scope && contentEnd > begin && contentEnd[-1] == '\r') ? contentEnd - 1 : contentEnd;
    findTermsInPiece(begin, walkEnd);
    m_walkingPieces = false;
    if (pieceHasTerms()) {
        if (m_query.options().entireLine) {
            m_holdingLine = true;
            rewind = true;
        } else {
            stop = reportPieced(begin, contentEnd) == Step::StopFile;
        }
    }
    m_pieceIfUtf8.clear();
    m_pieceIf1252.clear();
    return newline ? lineEnd + 1 : end;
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
    const char* contentEnd = contentEndOf(begin, lineEnd, end);
    // The names are compared as text: a Windows-1252 header is decoded first.
    if (!m_scope->readHeader(m_encoding.textOf(begin, contentEnd, m_reader)))
        return false;
    m_encoding.forgetDecoded();
    const char delimiter = m_scope->delimiter();
    m_delimiterInTerms = std::ranges::any_of(
        m_query.terms(), [delimiter](const CompiledTerm& term) { return term.text.find(delimiter) != std::string::npos; });
    m_scope->passHeader(std::string_view(begin, static_cast<std::size_t>(contentEnd - begin)), next);
    return true;
}

// The lines of a block are screened by their bytes, except those whose column's text differs from
// its bytes between two of its characters: those are looked at field first, in their turn.
Step FileSearcher::searchFields(const char* from, const char* end) {
    while (from < end) {
        const char* folding = m_scope->nextFoldingLine(from, end, m_delimiterInTerms);
        if (m_matcher.searchBlock(from, folding, *this) == Step::StopFile)
            return Step::StopFile;
        if (folding == end)
            break;
        const void* newline = std::memchr(folding, '\n', static_cast<std::size_t>(end - folding));
        const char* lineEnd = newline ? static_cast<const char*>(newline) : end;
        const char* contentEnd = (newline && lineEnd > folding && lineEnd[-1] == '\r') ? lineEnd - 1 : lineEnd;
        if (lineMatched(folding, contentEnd, {}, {}) == Step::StopFile)
            return Step::StopFile;
        from = newline ? lineEnd + 1 : end;
    }
    return Step::Continue;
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

// Reports the line read in pieces whose terms were found on the way.
Step FileSearcher::reportPieced(const char* lineStart, const char* contentEnd) {
    m_termsSettled = true;
    const Step step = lineMatched(lineStart, contentEnd, m_pieceIfUtf8, m_pieceIf1252);
    m_termsSettled = false;
    return step;
}

Step FileSearcher::lineMatched(const char* lineStart, const char* contentEnd, std::span<const std::uint32_t> ifUtf8,
                               std::span<const std::uint32_t> if1252) {
    if (m_scope && !m_termsSettled) {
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
