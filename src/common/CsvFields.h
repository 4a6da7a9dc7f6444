#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The fields of delimited text: a header line tells the delimiter (comma, semicolon, TAB or "|");
// a field may be quoted, and then holds delimiters, doubled quotes ("" for one ") and line breaks,
// so one record can run over several lines. A quote opens a quoted field only as its first
// character; elsewhere it is an ordinary character. Lines are UTF-8 without their line break; a
// CR left at the end of a line (CR LF files) is not part of the last field. Qt-free.
namespace gs::csv {

// The delimiter that occurs most often outside quotes in the header line; comma when none does.
// On a tie the earlier of comma, semicolon, TAB, "|" wins. A leading UTF-8 byte order mark is skipped.
char detectDelimiter(std::string_view headerLine);

// The fields of one line, unquoted ("" made "). A quoted field still open at the end of the line
// ends there. An empty line has one empty field.
std::vector<std::string> splitFields(std::string_view line, char delimiter);

// The field names of a header line: its fields, a leading UTF-8 byte order mark skipped.
std::vector<std::string> headerNames(std::string_view headerLine, char delimiter);

// The 0-based index of a column given as a name (compared with the header's fields ignoring case
// and the spaces around them) or, failing that, as a number from 1. None when the header has no
// such column.
std::optional<std::size_t> columnIndex(std::string_view headerLine, char delimiter, std::string_view column);

// Where the reading of a record stands at the start of a line: in which field, and whether inside
// quotes (the previous line ended within a quoted field). A new record starts at {0, false}.
struct LineState {
    std::size_t field = 0;
    bool inQuotes = false;
    bool operator==(const LineState&) const = default;
};

// Byte offsets within a line of the part of a field on it, without the enclosing quotes.
struct FieldSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool quoted = false; // the part lies in quotes: a doubled quote in it stands for one
};

// Reads one line of a record from the state at its start: finds the part of the field `column`
// (0-based) that lies on this line, if any, and leaves in `state` the state at the start of the
// next line. A doubled quote inside a quoted field stays as the two bytes it is in the span.
std::optional<FieldSpan> locateField(std::string_view line, char delimiter, std::size_t column, LineState& state);

// The text of a part of a field that locateField found in line: the bytes themselves, or, when a
// quoted part holds quotes, its text without them ("" made ") written into scratch.
std::string_view fieldText(std::string_view line, const FieldSpan& span, std::string& scratch);

// The state at the start of the next line, for lines whose fields are not looked at. A line
// without a quote that starts outside quotes ends its record: callers may skip reading it.
void skipLine(std::string_view line, char delimiter, LineState& state);

} // namespace gs::csv
