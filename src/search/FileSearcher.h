#pragma once

#include "common/TextFile.h"
#include "search/ColumnScope.h"
#include "search/CompiledQuery.h"
#include "search/FileReader.h"
#include "search/LineMatcher.h"
#include "search/PendingEncoding.h"
#include "search/RecordSearcher.h"

#include <atomic>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::search {

// Where a file's rows go, in line and term order. line is empty unless whole lines were asked for;
// term is the index in the term list of the term that gave the row (0 in single mode).
class RowOutput {
public:
    virtual ~RowOutput() = default;
    virtual void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t term) = 0;
    // Asked between blocks of the file: false pauses the search there (see FileSearcher::resume).
    // May also wait before it answers.
    virtual bool keepGoing() { return true; }
};

struct SearchResult {
    std::optional<FileError> error; // the file could not be read (to its end)
    bool paused = false;            // the output asked for a pause: resume() goes on from there
    bool columnMissing = false;     // searching within a column: the file's header has no such column
    bool patternLimit = false;      // PCRE2 gave up on some line of the file (set once the file is done)
    std::uint64_t bytesRead = 0;    // of the file's text (decompressed), once the file is done
};

// Searches one file at a time with a fixed amount of memory: the file is read in blocks of whole
// lines (FileReader), each block's matching lines are found (LineMatcher), and their rows go out as
// soon as the file's encoding allows (PendingEncoding). Line numbers are counted only where needed.
// One instance per thread.
class FileSearcher final : private MatchedLines {
    class FieldTerms;
    class PieceTerms;

public:
    explicit FileSearcher(const CompiledQuery& query);

    SearchResult search(const std::string& path, RowOutput& out);
    // Goes on with a paused file, giving the rest of its rows to out.
    SearchResult resume(RowOutput& out);

    // Checked between blocks: once either is set, the file in progress is abandoned (its rows are
    // not wanted). The first belongs to the run, the second to whoever may abort it.
    void setCancelFlag(const std::atomic<bool>* cancelled) { m_cancelled = cancelled; }
    void setAbortFlag(const std::atomic<bool>* aborted) { m_aborted = aborted; }

    static constexpr std::size_t kBlockSize = FileReader::kBlockSize;
    static constexpr std::size_t kMostHeldBytes = PendingEncoding::kMostHeldBytes;
    // A line longer than this is looked at in pieces, and not held, while it gives no row.
    static constexpr std::size_t kLongLine = std::size_t{4} << 20;
    // For tests of block edges: the size of the reader's blocks and the length from which a line is
    // looked at in pieces, from the next file on.
    void setPieceSizes(std::size_t block, std::size_t longLine) {
        m_reader.setBlockSize(block);
        m_longLine = longLine;
        if (m_records)
            m_records->setBlockSize(block);
    }
    // The most bytes of its file the last search held at once.
    std::size_t peakBuffered() const { return m_reader.peakBuffered(); }

private:
    Step lineMatched(const char* lineStart, const char* contentEnd, std::span<const std::uint32_t> ifUtf8,
                     std::span<const std::uint32_t> if1252) override;
    bool encodingKnown() override { return m_encoding.known(); }
    bool readAsUtf8() override { return m_encoding.encodingOf(m_reader) == Encoding::Utf8; }
    std::string_view textOf(const char* begin, const char* end) override;
    SearchResult searchBlocks(bool first);
    enum class PieceStep { Next, Rewind, StopFile };
    PieceStep passPiece();
    const char* finishPiecedLine(const char* begin, const char* end, bool& rewind, bool& stop);
    void findTermsInPiece(const char* begin, const char* end);
    void findTermsInFieldPiece(const char* begin, const char* end);
    Step reportPieced(const char* lineStart, const char* contentEnd);
    bool pieceHasTerms() const { return !m_pieceIfUtf8.empty() || !m_pieceIf1252.empty(); }
    bool readHeader(const char* begin, const char* end);
    Step searchFields(const char* from, const char* end);
    std::span<const std::uint32_t> termsInField(const char* lineStart, const char* contentEnd);
    std::uint64_t lineNumberAt(const char* lineStart);
    bool stopWanted() const;
    SearchResult finished(SearchResult result);

    const CompiledQuery& m_query;
    std::unique_ptr<RecordSearcher> m_records; // rows are whole records: it searches instead
    FileReader m_reader;
    LineMatcher m_matcher;
    PendingEncoding m_encoding;
    // Searching within a column: the records of the file, and a matcher for the field of a line.
    std::optional<ColumnScope> m_scope;
    std::optional<LineMatcher> m_fieldMatcher;
    const char* m_blockEnd = nullptr;
    std::vector<std::uint32_t> m_fieldTerms; // the terms in the field of the line being reported
    bool m_headerPending = false;            // the file's first line is still to be read as its header
    bool m_patternLimit = false;             // PCRE2 gave up on some line of the file so far
    bool m_delimiterInTerms = false;         // a term holds the file's delimiter
    RowOutput* m_out = nullptr;
    const std::atomic<bool>* m_cancelled = nullptr;
    const std::atomic<bool>* m_aborted = nullptr;

    std::size_t m_longLine = kLongLine;
    bool m_holdingLine = false; // the long line in progress is to be reported whole: it is read whole
    bool m_pieced = false;      // the start of the line in progress was passed over and dropped
    // The terms found so far in the pieces of that line, in term order, if the file is UTF-8 and if
    // it is Windows-1252.
    std::vector<std::uint32_t> m_pieceIfUtf8;
    std::vector<std::uint32_t> m_pieceIf1252;
    std::vector<std::uint32_t> m_merged; // scratch for adding to them
    // Within a column: the walk of the line in pieces has begun, and the end of the column's text
    // so far that may start a match.
    bool m_walkingPieces = false;
    std::string m_fieldPiece;
    bool m_termsSettled = false; // the terms of the line being reported are known already
    // Lines counted so far: m_linesBefore newlines lie before m_countedTo.
    const char* m_countedTo = nullptr;
    std::uint64_t m_linesBefore = 0;
};

} // namespace gs::search
