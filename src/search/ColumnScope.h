#pragma once

#include "common/CsvFields.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gs::search {

// From a line start outside quotes: where the first record before to that goes on past its line
// starts, or to when every record up to there ends on its own line.
const char* passWholeRecords(const char* from, const char* to, char delimiter);

// From a line start: the start of the first line in [from, to) with a quote that a field's text
// folds away between two of its characters (see ColumnScope::nextFoldingLine), or to. Without
// quoteInTerms, quotes beside quotes are passed over (no text without a quote spans them).
const char* nextFoldingLine(const char* from, const char* to, char delimiter, bool delimiterInTerms,
                            bool quoteInTerms);

// Follows the records of one delimited file through the blocks of its lines, so that a search can
// look at one column of the lines it finds: the header line names the column and gives the
// delimiter, and the record state (which field, inside quotes or not) is carried from line to line.
// Lines are passed over cheaply: outside quotes only the quotes of a line are looked at, and a
// line without any is a whole record. One instance per search thread, reused from file to file.
class ColumnScope {
public:
    explicit ColumnScope(std::string column) : m_column(std::move(column)) {}

    // A new file whose first line, as UTF-8, is header. False when the header has no such column.
    bool readHeader(std::string_view header);
    // The header line's bytes as read: records start after it (a quoted line break in the header
    // makes the next lines part of it). next is where the line after it starts.
    void passHeader(std::string_view bytes, const char* next);

    // A fresh block of lines begins at begin: the record state carries over from the end of the last.
    void startBlock(const char* begin) { m_at = begin; }
    // Brings the record state up to the line starting at to (the end of the lines of a block, say).
    void advanceTo(const char* to);

    // The text of the column's field on the line [lineStart, contentEnd), which ends before next,
    // as its bytes hold it (quotes removed; a field that spans lines gives its part on this line).
    // None on a header line and when the line holds no part of the field. Lines are asked in order.
    std::optional<std::string_view> fieldOn(const char* lineStart, const char* contentEnd, const char* next);

    char delimiter() const { return m_delimiter; }

    // A line too long to hold is walked in pieces from the record state at its start (the line
    // right after the last lines handed over). The scope's own state stays at the line's start
    // until endPieces(), so that the line can still be read again whole. A line of the header's
    // record gives no text.
    void startPieces();
    // Walks the next bytes of the line (up to its content's end), appending the column's text among
    // them to field: quotes removed as in fieldOn, so a field's text comes out the same in pieces.
    void walkPiece(std::string_view bytes, std::string& field);
    // The line walked in pieces ended, and the next one starts at next, in a block begun after it.
    void endPieces(const char* next);

    // The start of the first line in [from, to) (from is a line start) whose column may hold a
    // match that the line's bytes do not hold as they are, or to: a line with a quote that the
    // field's text folds away between two of its characters (a doubled quote, a closing quote
    // followed by more of the field). A quote after a delimiter counts only when a term holds the
    // delimiter, as no other match can span it. Such lines are to be looked at field first.
    const char* nextFoldingLine(const char* from, const char* to, bool delimiterInTerms) const;

private:
    // From a line start outside quotes: where the first record that spans lines starts, or to.
    const char* passWholeRecords(const char* from, const char* to) const;

    std::string m_column;
    char m_delimiter = ',';
    std::size_t m_index = 0;
    csv::LineState m_state;     // at m_at
    const char* m_at = nullptr; // the start of the line the state is for
    bool m_inHeader = false;    // m_at lies within the header's record
    std::string m_scratch;
    // Where the walk of a line in pieces stands.
    enum class Walk { FieldStart, Unquoted, Quoted, QuoteInQuoted };
    Walk m_walk = Walk::FieldStart;
    std::size_t m_walkField = 0;
    bool m_walkInHeader = false;
};

} // namespace gs::search
