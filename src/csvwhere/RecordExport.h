#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Result rows written as records: RFC 4180 CSV (CRLF, quotes doubled) under a header of path, line,
// optionally term, then the files' columns; or JSON Lines, one object a row. Qt-free.
namespace gs::where {

// The header line of a delimited file: its delimiter and its field names as UTF-8.
struct FileHeader {
    bool read = false; // false: the file could not be read, or is empty
    char delimiter = ',';
    std::vector<std::string> names;
};

// Reads the header record of a file (decoded as the search decodes the file's text).
FileHeader readFileHeader(const std::string& path);
// The header record of text: the first record of the first line break-delimited lines.
FileHeader headerOfText(std::string_view utf8);

// The names of the columns of a CSV export: the header fields when every file has the same (as
// written), else "Field 1" to "Field n" for the widest header.
std::vector<std::string> sharedColumns(const std::vector<FileHeader>& headers);

// One row of an export: the row's record as UTF-8 text, which is split into fields with the file's
// delimiter.
struct RecordRow {
    std::string_view path;
    std::optional<std::uint64_t> line;    // none: empty in CSV, null in JSON
    const std::string* term = nullptr;    // when terms are reported
    std::optional<std::string_view> text; // none: the row has no fields
};

class RecordWriter {
public:
    RecordWriter() = default;

    // The CSV header line.
    static void appendCsvHeader(std::string& out, bool withTerm, const std::vector<std::string>& columns);
    void appendCsvRow(std::string& out, const RecordRow& row, const FileHeader& header);
    // A JSON object on one line; "fields" maps the header's names (fields past them are named
    // "Field N") to the record's fields, when the file has a header.
    void appendJsonRow(std::string& out, const RecordRow& row, const FileHeader& header);

private:
    std::vector<std::string> m_fields; // scratch
};

void appendCsvField(std::string& out, std::string_view text);
void appendJsonString(std::string& out, std::string_view utf8);

} // namespace gs::where
