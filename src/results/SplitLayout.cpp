/*
 * Lays result rows out on sheets with the matched line's cell split into one cell per field.
 * layOutSplitSheets reads the source twice. The first pass finds each row's file through
 * FileLookup and reads each new file's first line once, to pick its delimiter and header names. It
 * also measures the widest split line. The second pass writes the other columns, then each field
 * as a number cell when numberField accepts it, or as text. Both passes see the paths in the same
 * order, so the second pass finds the same file index for each row, and that index points at the
 * FileFields entry pushed for that file.
 */
#include "results/SplitLayout.h"

#include "common/CsvFields.h"
#include "common/RegularFile.h"
#include "common/TextDecoding.h"
#include "results/CellText.h"
#include "results/SheetWriter.h"
#include "results/TextExport.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <vector>

namespace gs::results {

namespace {

constexpr int kMostSignificantDigits = 15; // what a double keeps of every decimal number
constexpr int kMostDecimals = 30;          // what a sheet's number format can show
// A header line longer than this (1 MiB) is cut to it.
constexpr std::size_t kHeaderReadLimit = 1 << 20;
constexpr std::size_t kFirstHeaderPiece = 4 << 10;
constexpr std::size_t kHeaderPiece = 64 << 10;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Drops one trailing CR, so a line ended by CR LF splits like one ended by LF alone.
std::string_view withoutCr(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

// Splits lines into fields, keeping its storage from line to line. A line without a quote, the
// usual one, is split in place.
class FieldSplitter {
public:
    // The returned fields stay valid only until the next call. Unquoted, they view line itself, so
    // "a,,b" gives "a", "" and "b", "a," gives "a" and "", and an empty line gives one empty
    // field.
    const std::vector<std::string_view>& split(std::string_view line, char delimiter) {
        m_fields.clear();
        if (line.find('"') == std::string_view::npos) {
            line = withoutCr(line);
            for (std::size_t begin = 0;;) {
                const std::size_t at = line.find(delimiter, begin);
                m_fields.push_back(
                    line.substr(begin, at == std::string_view::npos ? std::string_view::npos : at - begin));
                if (at == std::string_view::npos)
                    break;
                begin = at + 1;
            }
        } else {
            // The unquoted copies must outlive the views in m_fields, so they are kept in a member
            // rather than a local.
            m_unquoted = csv::splitFields(line, delimiter);
            m_fields.assign(m_unquoted.begin(), m_unquoted.end());
        }
        return m_fields;
    }

private:
    std::vector<std::string_view> m_fields;
    std::vector<std::string> m_unquoted;
};

// What the split needs of each file of the results.
struct FileFields {
    // Always set when the file is first seen, by its header or by its first matched line.
    char delimiter = ',';
    bool headerRead = false;
    // Stays empty when headerRead is false.
    std::vector<std::string> names; // the fields of the first line, when it was read
};

// Finds a row's file by its path. Rows of one file mostly follow each other, so the path is looked
// up only when it changes.
class FileLookup {
public:
    // The file's index, and whether the path is new.
    std::pair<std::size_t, bool> find(std::string_view path) {
        // Repeated paths are compared with the last one only, with no hashing.
        if (m_last < m_paths.size() && path == m_paths[m_last])
            return {m_last, false};
        // A new path gets the next index (0, 1, 2… in first-seen order), which is the position its
        // FileFields takes in the caller's vector.
        const auto [at, added] = m_index.try_emplace(std::string(path), m_paths.size());
        if (added)
            m_paths.emplace_back(path);
        m_last = at->second;
        return {m_last, added};
    }

private:
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<std::string> m_paths;
    // Matches no index, so the first call always goes through the map.
    std::size_t m_last = SIZE_MAX;
};

bool holdsLineBreak(std::string_view bytes) {
    const ByteOrderMark mark = detectByteOrderMark(bytes);
    if (mark.encoding != Encoding::Utf16LE && mark.encoding != Encoding::Utf16BE)
        return bytes.find('\n') != std::string_view::npos;
    // In UTF-16 a 0x0A byte may be half of another character: only the code unit 0x000A counts.
    const std::size_t low = mark.encoding == Encoding::Utf16LE ? 0 : 1;
    // Steps one code unit at a time past the mark; low picks the byte that holds the unit's low
    // half. A line break is 0A 00 in UTF-16LE and 00 0A in UTF-16BE. A lone odd last byte is not
    // looked at.
    for (std::size_t at = mark.length; at + 1 < bytes.size(); at += 2) {
        if (bytes[at + low] == '\n' && bytes[at + 1 - low] == '\0')
            return true;
    }
    return false;
}

std::string decodedHeader(std::string_view bytes) {
    const ByteOrderMark mark = detectByteOrderMark(bytes);
    std::string text;
    if (mark.encoding == Encoding::Utf16LE || mark.encoding == Encoding::Utf16BE) {
        appendUtf16AsUtf8(text, bytes.substr(mark.length), mark.encoding == Encoding::Utf16BE, true);
        // Cut at the first line break after decoding; with none, the whole text is kept.
        text.resize(std::min(text.find('\n'), text.size()));
    } else {
        bytes = bytes.substr(mark.length);
        bytes = bytes.substr(0, std::min(bytes.find('\n'), bytes.size()));
        // A byte order mark other than UTF-16's leads to a repair of bad bytes. Without a mark,
        // the bytes are kept only when they are valid UTF-8.
        if (mark.length > 0)
            appendRepairedUtf8(text, bytes, true);
        else if (isValidUtf8(bytes))
            text.assign(bytes);
        else
            appendWindows1252AsUtf8(text, bytes);
    }
    return std::string(withoutCr(text));
}

} // namespace

std::optional<NumberField> numberField(std::string_view text) {
    std::size_t pos = text.starts_with('-') ? 1 : 0;
    const std::size_t integerBegin = pos;
    while (pos < text.size() && isDigit(text[pos]))
        ++pos;
    const std::size_t integerDigits = pos - integerBegin;
    // Rejects "", "-", ".5" and "007", but accepts "0" and "0.5".
    if (integerDigits == 0 || (integerDigits > 1 && text[integerBegin] == '0'))
        return std::nullopt;
    std::size_t decimals = 0;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t fractionBegin = ++pos;
        while (pos < text.size() && isDigit(text[pos]))
            ++pos;
        decimals = pos - fractionBegin;
        if (decimals == 0)
            return std::nullopt;
    }
    // Any character left over, such as the "e" of "1e5", makes the field text.
    if (pos != text.size() || decimals > kMostDecimals)
        return std::nullopt;
    // Significant digits: from the first digit that is not 0 to the end, the point left out.
    const auto firstSignificant = text.find_first_of("123456789", integerBegin);
    if (firstSignificant == std::string_view::npos) {
        // "0" and "0.00" stay numbers; "-0" and "-0.0" stay text.
        if (integerBegin > 0) // "-0" would show as 0: the minus would be lost
            return std::nullopt;
    } else {
        std::size_t significant = text.size() - firstSignificant;
        // For example, in "-12.340" the first significant digit is at index 1, giving 6 digits
        // after it. The point is among them, so the count is 5. In "0.0012" the first significant
        // digit lies past the point, so the count stays 2.
        if (decimals > 0 && firstSignificant < text.size() - decimals)
            --significant; // the point lies after the first significant digit
        if (significant > kMostSignificantDigits)
            return std::nullopt;
    }
    NumberField number;
    // Trailing zeros count, so "1.50" is stored as 1.5 with 2 decimals and shows as 1.50.
    number.decimals = static_cast<int>(decimals);
    if (std::from_chars(text.data(), text.data() + text.size(), number.value).ec != std::errc())
        return std::nullopt;
    return number;
}

std::optional<std::string> readHeaderLine(const std::string& path) {
    FileHandle file;
    // Here a true result from openRegularFile or readSome means failure.
    if (openRegularFile(path, file))
        return std::nullopt;
    std::string bytes;
    while (bytes.size() < kHeaderReadLimit) {
        // Header lines are short: a small first read, larger ones only for a long line.
        const std::size_t had = bytes.size();
        // Each read is as large as what was read so far, within 4 KiB and 64 KiB: 4K, 4K, 8K, 16K,
        // 32K, then 64K at a time.
        const std::size_t piece = std::clamp(had, kFirstHeaderPiece, kHeaderPiece);
        bytes.resize(had + piece);
        std::size_t got = 0;
        if (readSome(file.get(), bytes.data() + had, piece, got))
            return std::nullopt;
        bytes.resize(had + got);
        // Zero bytes means the end of the file. The whole buffer is searched again after each
        // piece.
        if (got == 0 || holdsLineBreak(bytes))
            break;
    }
    // Trims whatever a piece read past the limit.
    bytes.resize(std::min(bytes.size(), kHeaderReadLimit));
    return decodedHeader(bytes);
}

SheetLayoutReport layOutSplitSheets(const ResultSource& source, SheetSink& sink, const SheetLayoutOptions& options,
                                    const std::atomic<bool>* cancel, const HeaderReader& readHeader) {
    const std::size_t rows = source.rowCount();
    const std::size_t columns = source.columnCount();
    // Equal to columns means no such column. When several headers match, the last one is used.
    std::size_t lineColumn = columns;
    for (std::size_t c = 0; c < columns; ++c) {
        if (source.header(c) == kLineContentsHeader)
            lineColumn = c;
    }
    // Without a line column or without rows, the plain layout is used.
    if (lineColumn == columns || rows == 0)
        return layOutSheets(source, sink, options, cancel);

    // First pass: each file's delimiter and header names, and the most fields a line has.
    std::vector<FileFields> files;
    FileLookup lookup;
    FieldSplitter splitter;
    std::string scratch;
    std::string lineScratch;
    std::size_t widest = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        // Checks the cancel flag on rows 0, 1024, 2048 and so on.
        if ((r & 0x3FF) == 0)
            checkCancel(cancel);
        // The line and the path are fetched into separate scratch strings, because the line's view
        // must stay valid while the path is fetched.
        const std::string_view line = source.cell(r, lineColumn, lineScratch);
        const auto [file, added] = lookup.find(source.cell(r, 0, scratch));
        if (added) {
            FileFields fields;
            // The path is fetched again because the view from the lookup may no longer be valid.
            // readHeader runs once per distinct path.
            if (const auto header = readHeader(std::string(source.cell(r, 0, scratch)))) {
                fields.delimiter = csv::detectDelimiter(*header);
                fields.names = csv::headerNames(*header, fields.delimiter);
                fields.headerRead = true;
            } else {
                fields.delimiter = csv::detectDelimiter(line);
            }
            files.push_back(std::move(fields));
        }
        // Every line is measured, so widest covers lines that have more fields than the header.
        widest = std::max(widest, splitter.split(line, files[file].delimiter).size());
    }
    // With a single file, its own names are used, provided its header was read.
    const bool shared = std::all_of(files.begin(), files.end(), [&](const FileFields& f) {
        return f.headerRead && f.names == files.front().names;
    });

    std::vector<std::string> headers;
    for (std::size_t c = 0; c < columns; ++c) {
        if (c != lineColumn)
            headers.emplace_back(source.header(c));
    }
    // The sheet column of field 0: one fewer than the source's column count.
    const std::size_t firstField = headers.size();
    const std::size_t named = shared ? files.front().names.size() : 0;
    // For example, with the names a and b and a widest line of 4 fields, the headers are a, b,
    // Field 3, Field 4. With 2 names and a widest line of 1, both names still head columns.
    for (std::size_t i = 0; i < std::max(widest, named); ++i)
        headers.push_back(i < named ? files.front().names[i] : "Field " + std::to_string(i + 1));

    // Second pass: the sheets.
    SheetLayoutReport report;
    SheetWriter writer(sink, options, report);
    SheetRows sheetRows(writer, std::move(headers), options.sheetRowLimit);
    for (std::size_t r = 0; r < rows; ++r) {
        if ((r & 0x3FF) == 0)
            checkCancel(cancel);
        // The sheet row this result row goes to. SheetRows was given the headers and
        // options.sheetRowLimit.
        const std::size_t sheetRow = sheetRows.next();
        std::size_t column = 0;
        for (std::size_t c = 0; c < columns; ++c) {
            if (c != lineColumn)
                writer.text(sheetRow, column++, source.cell(r, c, scratch));
        }
        // Paths come in the same order as in the first pass, so no new entry is added and each
        // index matches its FileFields.
        const std::size_t file = lookup.find(source.cell(r, 0, scratch)).first;
        const auto& fields = splitter.split(source.cell(r, lineColumn, lineScratch), files[file].delimiter);
        // A line with fewer fields than widest leaves the later cells of its row unwritten.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (const auto number = numberField(fields[i]))
                writer.number(sheetRow, firstField + i, number->value, number->decimals, fields[i]);
            else
                writer.text(sheetRow, firstField + i, fields[i]);
        }
    }
    // Called once, after the last row.
    sheetRows.finish();
    return report;
}

} // namespace gs::results
