/*
 * Splits and reads the fields of delimited text one line at a time. walkLine is the one scanner:
 * it carries a LineState (field number, inside quotes or not) from line to line and reports each
 * field's part with its offsets and whether it lies in quotes. splitFields, locateField and
 * skipLine all drive it; locateField and skipLine first take a shortcut for lines with no quote
 * that start outside quotes. The lines of a record must be passed in order with the same state, so
 * that a quoted field running over line breaks is resumed where it stopped.
 */
#include "common/CsvFields.h"

#include "common/TextDecoding.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace gs::csv {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view withoutBom(std::string_view line) {
    return line.starts_with(kUtf8Bom) ? line.substr(kUtf8Bom.size()) : line;
}

// Only one trailing CR is dropped, the one a CR LF line break leaves.
std::string_view withoutCr(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

// Only the space character is trimmed, not TABs; an all-space text gives an empty view, so "  id "
// gives "id" and "   " gives "".
std::string_view trimmedSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Not found maps to the line's size, so callers treat a missing delimiter or quote as the end of
// the line and the pos >= n test ends the walk.
std::size_t findOrEnd(std::string_view line, char c, std::size_t from) {
    const auto at = line.find(c, from);
    return at == std::string_view::npos ? line.size() : at;
}

// Walks one line from `state`, calling onPiece(field, begin, end, quoted) for the part of each field
// on it, and leaves the state at the start of the next line.
template <typename OnPiece> void walkLine(std::string_view line, char delimiter, LineState& state, OnPiece&& onPiece) {
    // The CR is cut before n is taken, so it never becomes part of the last field's span.
    line = withoutCr(line);
    const std::size_t n = line.size();
    std::size_t pos = 0;
    for (;;) {
        // A quote opens a quoted field only at the field's first byte, and only when the line does
        // not already start inside quotes left open by the previous line.
        if (!state.inQuotes && pos < n && line[pos] == '"') {
            state.inQuotes = true;
            ++pos;
        }
        if (state.inQuotes) {
            const std::size_t begin = pos;
            std::size_t end = n;
            bool closed = false;
            // A doubled quote is skipped whole and the search goes on; a lone quote closes the
            // field. For `"a""b",c` after the opening quote: the quote at 2 is followed by one, so
            // pos becomes 4; the quote at 5 is followed by ',', so end=5, pos=6, and the part is
            // `a""b`.
            while (pos < n) {
                const std::size_t quote = findOrEnd(line, '"', pos);
                if (quote == n) {
                    pos = n;
                } else if (quote + 1 < n && line[quote + 1] == '"') {
                    pos = quote + 2;
                    continue;
                } else {
                    end = quote;
                    pos = quote + 1;
                    closed = true;
                }
                break;
            }
            // The state keeps inQuotes and the same field number, so the next line's first part
            // continues this field.
            if (!closed) { // the field, and with it the record, goes on in the next line
                onPiece(state.field, begin, n, true);
                return;
            }
            state.inQuotes = false;
            // For `"ab"cd,x` the delimiter is at 6, so end becomes 6 and the part is `ab"cd`,
            // which appendUnquoted turns into "abcd".
            const std::size_t delimiterAt = findOrEnd(line, delimiter, pos);
            if (delimiterAt > pos) // text after the closing quote stays with the field
                end = delimiterAt;
            onPiece(state.field, begin, end, true);
            pos = delimiterAt;
        } else {
            const std::size_t delimiterAt = findOrEnd(line, delimiter, pos);
            onPiece(state.field, pos, delimiterAt, false);
            pos = delimiterAt;
        }
        // The line ended outside quotes, so the record ends with it and the next line starts a new
        // one at {0, false}.
        if (pos >= n) {
            state = {};
            return;
        }
        // Stepping past the delimiter means a line ending in one, such as "a,", still reports an
        // empty last field.
        ++pos;
        ++state.field;
    }
}

// The text of the part of a quoted field: "" stands for one quote up to the lone quote that closed
// the field, and any text after that one, quotes included, is taken as it is.
void appendUnquoted(std::string& text, std::string_view piece) {
    // Reserving the piece's size is enough, as the unquoted text is never longer than the piece.
    text.reserve(text.size() + piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] != '"') {
            text += piece[i];
        } else if (i + 1 < piece.size() && piece[i + 1] == '"') {
            text += '"';
            ++i;
        } else {
            // A lone quote can only be the closing one, reached because the piece was stretched up
            // to the delimiter; it is dropped and the rest is appended verbatim.
            text.append(piece.substr(i + 1));
            return;
        }
    }
}

} // namespace

// Each quote flips inQuotes, so a doubled quote flips it twice and leaves it as it was. For
// `a;b,c;d` the counts are comma 1, semicolon 2, and ';' is chosen.
char detectDelimiter(std::string_view headerLine) {
    constexpr std::array<char, 4> candidates{',', ';', '\t', '|'};
    std::array<std::size_t, 4> counts{};
    bool inQuotes = false;
    for (const char c : withoutBom(headerLine)) {
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes) {
            const auto at = std::find(candidates.begin(), candidates.end(), c);
            if (at != candidates.end())
                ++counts[at - candidates.begin()];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end()); // the first of equals
    return *most == 0 ? ',' : candidates[most - counts.begin()];
}

std::vector<std::string> splitFields(std::string_view line, char delimiter) {
    std::vector<std::string> fields;
    LineState state;
    // A fresh state is used and thrown away, so a quote still open at the end of the line simply
    // ends its field there; on one line each field is reported once, so each piece is a whole
    // field.
    walkLine(line, delimiter, state, [&](std::size_t, std::size_t begin, std::size_t end, bool quoted) {
        const auto piece = line.substr(begin, end - begin);
        if (quoted) {
            fields.emplace_back();
            appendUnquoted(fields.back(), piece);
        } else {
            fields.emplace_back(piece);
        }
    });
    return fields;
}

std::vector<std::string> headerNames(std::string_view headerLine, char delimiter) {
    // The byte order mark is dropped before splitting so that it does not stick to the first name.
    return splitFields(withoutBom(headerLine), delimiter);
}

std::optional<std::size_t> columnIndex(std::string_view headerLine, char delimiter, std::string_view column) {
    const auto names = headerNames(headerLine, delimiter);
    const auto wanted = foldedCodePoints(trimmedSpaces(column));
    // An empty or all-space column name matches nothing, and is not read as a number either.
    if (wanted.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (foldedCodePoints(trimmedSpaces(names[i])) == wanted)
            return i;
    }
    // A number is tried only after no name matched, so a header field named "2" wins over the
    // second column. from_chars rejects signs and any trailing text; 0 and numbers past the last
    // field are refused. "3" with five names gives index 2.
    const auto digits = trimmedSpaces(column);
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number == 0 || number > names.size())
        return std::nullopt;
    return number - 1;
}

std::optional<FieldSpan> locateField(std::string_view line, char delimiter, std::size_t column, LineState& state) {
    // The usual line: a whole record (outside quotes a record always starts a line), split at delimiters.
    if (!state.inQuotes && line.find('"') == std::string_view::npos) {
        // The line holds a whole record, so the next line starts a new one.
        state = {};
        line = withoutCr(line);
        std::size_t begin = 0;
        // Skips `column` delimiters; fewer of them means the record has no such field. Column 2 of
        // "a,b,c" gives begin 4, end 5.
        for (std::size_t field = 0; field < column; ++field) {
            const auto at = line.find(delimiter, begin);
            if (at == std::string_view::npos)
                return std::nullopt;
            begin = at + 1;
        }
        return FieldSpan{begin, findOrEnd(line, delimiter, begin), false};
    }
    std::optional<FieldSpan> span;
    // Field numbers count on from the state, so on a continuation line the first part may still
    // belong to the wanted column; when the column is not on this line the result stays empty.
    walkLine(line, delimiter, state, [&](std::size_t field, std::size_t begin, std::size_t end, bool quoted) {
        if (field == column)
            span = FieldSpan{begin, end, quoted};
    });
    return span;
}

std::string_view fieldText(std::string_view line, const FieldSpan& span, std::string& scratch) {
    const std::string_view piece = line.substr(span.begin, span.end - span.begin);
    // Without quotes to undo, the view points into line; otherwise it points into scratch and
    // holds only until scratch is changed.
    if (!span.quoted || piece.find('"') == std::string_view::npos)
        return piece;
    scratch.clear();
    appendUnquoted(scratch, piece);
    return scratch;
}

void skipLine(std::string_view line, char delimiter, LineState& state) {
    // Same shortcut as in locateField: such a line is a whole record, so only the reset is needed.
    if (!state.inQuotes && line.find('"') == std::string_view::npos) {
        state = {};
        return;
    }
    walkLine(line, delimiter, state, [](std::size_t, std::size_t, std::size_t, bool) {});
}

} // namespace gs::csv
