// The search within a column against a reader of delimited text written from the rules of Python's
// csv module (its default dialect, not strict): a quote opens a quoted field only at the start of a
// field, "" inside quotes is one quote, text after the closing quote stays with the field with any
// quotes in it, and a line break inside quotes continues the field on the next line. Lines end where
// the program ends them (LF, CR LF). The column is named by a header name or a number, both case
// rules, single and multiple mode; files are read whole and in tiny blocks. Rows must agree.

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "Reference.h"
#include "common/CsvFields.h"
#include "common/TextDecoding.h"
#include "search/CompiledQuery.h"
#include "search/FileSearcher.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using gs::search::Mode;
using gs::search::SearchOptions;

// One line's share of the column's field: its text, as Python's reader builds the field.
struct LinePiece {
    bool header = false; // the line belongs to the header's record
    std::optional<std::string> piece;
};

// Python's reader states.
enum class State { StartRecord, StartField, InField, InQuoted, QuoteInQuoted };

// Reads the lines one character at a time; the header record names the columns. Fills pieces per
// line for the column number column, or, when column is none, just the header names.
class PyCsv {
public:
    explicit PyCsv(char delimiter) : m_delimiter(delimiter) {}

    // Each line's piece of field `column`; header names end up in names().
    std::vector<LinePiece> read(const std::vector<std::string>& lines, std::optional<std::size_t> column) {
        std::vector<LinePiece> out;
        for (const std::string& whole : lines) {
            std::string_view line = whole;
            if (!line.empty() && line.back() == '\r') // a CR at the end of a line ends it
                line.remove_suffix(1);
            LinePiece lp;
            lp.header = m_record == 0;
            std::optional<std::string> piece;
            auto add = [&](char c) {
                m_field += c;
                if (column && m_fieldIndex == *column)
                    piece = piece.value_or(std::string()) + c;
            };
            auto touch = [&] {
                if (column && m_fieldIndex == *column && !piece)
                    piece = std::string();
            };
            auto endField = [&] {
                touch();
                if (m_record == 0)
                    m_names.push_back(m_field);
                m_field.clear();
                ++m_fieldIndex;
            };
            auto endRecord = [&] {
                endField();
                m_fieldIndex = 0;
                ++m_record;
                m_state = State::StartRecord;
            };
            if (m_state == State::StartRecord && line.empty()) {
                // Python skips an empty line, the program reads one empty field: no text either way,
                // and the next line starts a record. As the first line it is the header.
                if (m_record == 0)
                    m_names.emplace_back();
                m_record = std::max<std::size_t>(m_record, 1);
                out.push_back(lp);
                continue;
            }
            if (m_state == State::StartRecord)
                m_state = State::StartField;
            if (m_state == State::InQuoted)
                touch(); // the field goes on here, perhaps with nothing on this line
            for (const char c : line) {
                switch (m_state) {
                case State::StartRecord:
                case State::StartField:
                    touch();
                    if (c == '"') {
                        m_state = State::InQuoted;
                    } else if (c == m_delimiter) {
                        endField();
                    } else {
                        add(c);
                        m_state = State::InField;
                    }
                    break;
                case State::InField:
                    if (c == m_delimiter) {
                        endField();
                        m_state = State::StartField;
                    } else {
                        add(c);
                    }
                    break;
                case State::InQuoted:
                    if (c == '"')
                        m_state = State::QuoteInQuoted;
                    else
                        add(c);
                    break;
                case State::QuoteInQuoted:
                    if (c == '"') {
                        add(c);
                        m_state = State::InQuoted;
                    } else if (c == m_delimiter) {
                        endField();
                        m_state = State::StartField;
                    } else {
                        add(c);
                        m_state = State::InField;
                    }
                    break;
                }
            }
            if (m_state == State::InQuoted) {
                m_field += '\n'; // the line break belongs to the field
            } else {
                endRecord();
            }
            lp.piece = piece;
            out.push_back(lp);
        }
        if (m_state == State::InQuoted) { // the text ends inside quotes: the field ends with it, less the last break
            if (m_record == 0)
                m_names.push_back(m_field.substr(0, m_field.empty() ? 0 : m_field.size() - 1));
            m_field.clear();
        }
        return out;
    }
    const std::vector<std::string>& names() const { return m_names; }

private:
    char m_delimiter;
    State m_state = State::StartRecord;
    std::string m_field;
    std::size_t m_fieldIndex = 0;
    std::size_t m_record = 0;
    std::vector<std::string> m_names;
};

std::string foldedUtf8(std::string_view utf8) {
    std::string out;
    for (const char32_t c : gs::foldedCodePoints(utf8))
        gs::appendCodePointAsUtf8(out, c);
    return out;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The column a name or number stands for: a name compared ignoring case and surrounding spaces,
// failing that a number from 1.
std::optional<std::size_t> columnOf(const std::vector<std::string>& names, const std::string& column) {
    const std::string wanted = foldedUtf8(trimmed(column));
    if (wanted.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (foldedUtf8(trimmed(names[i])) == wanted)
            return i;
    }
    const std::string digits = trimmed(column);
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::size_t number = std::stoul(digits);
    if (number == 0 || number > names.size())
        return std::nullopt;
    return number - 1;
}

// The rows the search gives, or "no column".
std::string expectedRows(const SearchOptions& o, std::string_view content) {
    // An empty file, or one of a byte order mark alone, has one empty header line.
    auto lines = reference::lines(gs::decodeToUtf8(content));
    if (lines.empty())
        lines.emplace_back();
    const char delimiter = gs::csv::detectDelimiter(lines.front());
    std::string_view first = lines.front();
    PyCsv header(delimiter);
    std::vector<std::string> firstLine{std::string(first.starts_with("\xEF\xBB\xBF") ? first.substr(3) : first)};
    header.read(firstLine, std::nullopt);
    const auto column = columnOf(header.names(), o.column);
    if (!column)
        return "no column\n";
    PyCsv reader(delimiter);
    const auto pieces = reader.read(lines, column);
    std::vector<std::string> terms = o.mode == Mode::Single ? std::vector<std::string>{o.text} : o.terms;
    if (!o.matchCase) {
        for (auto& term : terms)
            term = foldedUtf8(term);
    }
    std::string out;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (pieces[n].header || !pieces[n].piece)
            continue;
        const std::string text = o.matchCase ? *pieces[n].piece : foldedUtf8(*pieces[n].piece);
        for (const auto& term : terms) {
            if (text.find(term) == std::string::npos)
                continue;
            out += std::to_string(o.lineNumber ? n + 1 : 0) + ":" + (o.entireLine ? lines[n] : std::string()) + "\n";
            if (o.mode == Mode::Single) {
                if (o.onePerFile())
                    return out;
                break;
            }
            if (o.onePerLine())
                break;
        }
    }
    return out;
}

class Transcript final : public gs::search::RowOutput {
public:
    std::string text;
    void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t) override {
        text += std::to_string(lineNumber) + ":" + std::string(line) + "\n";
    }
};

} // namespace

// Input: a flags byte, then the column, the terms (split at \1) and the file's text, split at \0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    SearchOptions o;
    o.matchCase = flags & 1;
    o.mode = (flags & 2) ? Mode::Multiple : Mode::Single;
    o.entireLine = flags & 4;
    o.lineNumber = flags & 8;
    const bool marked = flags & 16;
    o.column = utf8Text(input.piece('\0'));
    if (o.column.find('\n') != std::string::npos || trimmed(o.column).empty())
        return 0;
    o.terms = splitTexts(input.piece('\0'), 8);
    if (o.terms.empty())
        return 0;
    if (o.mode == Mode::Single) {
        o.text = o.terms.front();
        o.terms.clear();
        if (gs::search::isBlankText(o.text))
            return 0;
    }
    const std::string content = (marked ? std::string("\xEF\xBB\xBF") : std::string()) + std::string(input.rest());
    const auto path = scratchFolder("column") / "f.csv";
    writeFile(path, content);

    const std::string expected = expectedRows(o, content);
    const gs::search::CompiledQuery query(o);
    gs::search::FileSearcher searcher(query);
    for (const bool tiny : {false, true}) {
        if (tiny)
            searcher.setPieceSizes(8, 32);
        Transcript rows;
        const auto result = searcher.search(path.string(), rows);
        const std::string actual = result.columnMissing ? rows.text + "no column\n" : rows.text;
        if (actual != expected)
            reportMismatch(tiny ? "column rows, tiny blocks, against Python's csv rules"
                                : "column rows against Python's csv rules",
                           expected, actual);
    }
    return 0;
}
