/*
 * Reads the header record of delimited files and writes search results as CSV or JSON Lines rows.
 * readFileHeader reads just enough bytes to hold the first record and decodes them. headerOfText
 * then detects the delimiter from the first line and splits that record. sharedColumns picks one
 * column list for all files. For each row, RecordWriter splits the record text with its file's
 * delimiter into a reused scratch vector and quotes every value.
 */
#include "csvwhere/RecordExport.h"

#include "common/CsvFields.h"
#include "common/TextDecoding.h"
#include "csvwhere/CsvRecord.h"

#include <algorithm>
#include <fstream>

namespace gs::where {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A quote left open at the end of text is taken as running to that end, so every record yields
// fields.
void splitRecord(std::string_view text, char delimiter, std::vector<std::string>& into) {
    csv::RecordFields fields;
    fields.readAll(text, delimiter);
    into.assign(fields.views().begin(), fields.views().end());
}

} // namespace

FileHeader headerOfText(std::string_view utf8) {
    FileHeader header;
    if (utf8.starts_with(kUtf8Bom))
        utf8.remove_prefix(kUtf8Bom.size());
    const std::string_view firstLine = utf8.substr(0, utf8.find('\n'));
    header.delimiter = csv::detectDelimiter(firstLine);
    csv::RecordFields fields;
    const char* next = fields.read(utf8.data(), utf8.data() + utf8.size(), header.delimiter);
    // read gives nullptr when a quote is still open at the end of the text; readAll closes it
    // there.
    if (!next)
        fields.readAll(utf8, header.delimiter);
    header.names.assign(fields.views().begin(), fields.views().end());
    header.read = true;
    return header;
}

FileHeader readFileHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened, or is empty, gives a FileHeader whose read is false.
    if (!in)
        return {};
    // Read until the header record is whole; a header longer than the limit is cut there.
    constexpr std::size_t kChunk = std::size_t{64} << 10;
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    std::string head;
    bool atEnd = false;
    while (head.size() < kLimit) {
        const std::size_t had = head.size();
        head.resize(had + kChunk);
        in.read(head.data() + had, static_cast<std::streamsize>(kChunk));
        head.resize(had + static_cast<std::size_t>(in.gcount()));
        // A short read means the file has ended, so the loop stops whatever state the record is
        // in.
        if (head.size() < had + kChunk) {
            atEnd = true;
            break;
        }
        const ByteOrderMark mark = detectByteOrderMark(head);
        if (mark.encoding == Encoding::Utf16LE || mark.encoding == Encoding::Utf16BE)
            continue; // read on to the limit; decoding finds the lines
        const char delimiter = csv::detectDelimiter(std::string_view(head).substr(0, head.find('\n')));
        const char* end = csv::recordEnd(head.data(), head.data() + head.size(), delimiter);
        // recordEnd gives the buffer's end for a record not yet ended by a line break, and nullptr
        // inside quotes; both cases read another chunk.
        if (end && end != head.data() + head.size())
            break;
    }
    if (head.empty())
        return {};
    const ByteOrderMark mark = detectByteOrderMark(head);
    if (mark.encoding == Encoding::Utf16LE || mark.encoding == Encoding::Utf16BE) {
        // An odd last byte is half of a UTF-16 code unit and is dropped.
        if (head.size() % 2 != 0)
            head.pop_back();
    } else if (!atEnd) {
        // Only whole lines are decoded, so that a character cut by the read does not change the guess.
        const auto lastBreak = head.rfind('\n');
        if (lastBreak != std::string::npos)
            head.resize(lastBreak + 1);
    }
    return headerOfText(decodeToUtf8(head));
}

std::vector<std::string> sharedColumns(const std::vector<FileHeader>& headers) {
    const FileHeader* first = nullptr;
    bool same = true;
    std::size_t widest = 0;
    // Headers whose read is false take no part. When none is read, first stays null and widest
    // stays 0, so the result is empty.
    for (const FileHeader& header : headers) {
        if (!header.read)
            continue;
        widest = std::max(widest, header.names.size());
        if (!first)
            first = &header;
        else if (header.names != first->names)
            same = false;
    }
    if (first && same)
        return first->names;
    // For example, names a,b and names x,y,z give Field 1, Field 2 and Field 3.
    std::vector<std::string> columns;
    for (std::size_t i = 1; i <= widest; ++i)
        columns.push_back("Field " + std::to_string(i));
    return columns;
}

void appendCsvField(std::string& out, std::string_view text) {
    // A value is quoted only when it holds a comma, a quote, a CR or an LF, so a"b becomes "a""b".
    // The output delimiter is always a comma, whatever the file used.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendJsonString(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 and up pass through unchanged, so UTF-8 sequences stay as they are.
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void RecordWriter::appendCsvHeader(std::string& out, bool withTerm, const std::vector<std::string>& columns) {
    out += withTerm ? "path,line,term" : "path,line";
    for (const std::string& column : columns) {
        out += ',';
        appendCsvField(out, column);
    }
    out += "\r\n";
}

void RecordWriter::appendCsvRow(std::string& out, const RecordRow& row, const FileHeader& header) {
    appendCsvField(out, row.path);
    out += ',';
    if (row.line)
        out += std::to_string(*row.line);
    if (row.term) {
        out += ',';
        appendCsvField(out, *row.term);
    }
    // The clear is needed because splitRecord runs only when the row has text; without it, the
    // previous row's fields would be written again.
    m_fields.clear();
    if (row.text)
        splitRecord(*row.text, header.delimiter, m_fields);
    // The row gets exactly as many fields as the record has, neither padded nor cut to the
    // header's column count.
    for (const std::string& field : m_fields) {
        out += ',';
        appendCsvField(out, field);
    }
    out += "\r\n";
}

void RecordWriter::appendJsonRow(std::string& out, const RecordRow& row, const FileHeader& header) {
    out += "{\"path\":";
    appendJsonString(out, row.path);
    out += ",\"line\":";
    out += row.line ? std::to_string(*row.line) : std::string("null");
    if (row.term) {
        out += ",\"term\":";
        appendJsonString(out, *row.term);
    }
    out += ",\"text\":";
    appendJsonString(out, row.text.value_or(std::string_view()));
    if (header.read && row.text) {
        splitRecord(*row.text, header.delimiter, m_fields);
        out += ",\"fields\":{";
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (i > 0)
                out += ',';
            // Fields past the header are named by 1-based position, so the fourth field under a
            // three-name header is Field 4.
            appendJsonString(out, i < header.names.size() ? header.names[i] : "Field " + std::to_string(i + 1));
            out += ':';
            appendJsonString(out, m_fields[i]);
        }
        out += '}';
    }
    out += "}\n";
}

} // namespace gs::where
