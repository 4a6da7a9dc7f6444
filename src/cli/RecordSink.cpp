/*
 * Feeds search results to a record writer. start emits the CSV header once. matched turns each
 * result row into a record that carries that file's header and term. Each piece of text goes out
 * through the write callback at once, and one reused string serves as the buffer. Read failures go
 * to standard error unless a stop was requested, and files without the column are collected into
 * the caller's vector. readHeaders supplies the headers, indexed like the file list.
 */
#include "cli/RecordSink.h"

#include <algorithm>
#include <cstdio>

namespace gs::cli {

RecordSink::RecordSink(Kind kind, std::vector<where::FileHeader> headers, std::vector<std::string> terms,
                       std::function<void(std::string_view)> write, std::function<bool()> stop,
                       std::vector<std::string>& withoutColumn)
    : m_kind(kind), m_headers(std::move(headers)), m_terms(std::move(terms)), m_write(std::move(write)),
      m_stop(std::move(stop)), m_withoutColumn(withoutColumn) {}

void RecordSink::start() {
    // JSON Lines has no header line, so start writes nothing for it.
    if (m_kind != Kind::Csv)
        return;
    m_text.clear();
    where::RecordWriter::appendCsvHeader(m_text, !m_terms.empty(), where::sharedColumns(m_headers));
    m_write(m_text);
}

void RecordSink::fileStarted(std::size_t index, std::size_t count, std::string_view path) {
    if (m_progress) {
        // index is zero-based, so file 0 of 4 is reported as progressPercent(1, 4).
        std::fprintf(stderr, "%3d%% %s\n", search::progressPercent(index + 1, count),
                     search::progressText(path).c_str());
    }
}

void RecordSink::matched(const search::ResultRow& row) {
    // A row whose fileIndex lies beyond the headers gets an empty default header; being static,
    // the reference to it stays valid.
    static const where::FileHeader kNone;
    const where::FileHeader& header = row.fileIndex < m_headers.size() ? m_headers[row.fileIndex] : kNone;
    where::RecordRow record;
    record.path = row.path;
    record.line = row.lineNumber;
    // Points into m_terms, so the record is valid only while this sink lives; row.term must index
    // the list whenever a list was given.
    record.term = m_terms.empty() ? nullptr : &m_terms[row.term];
    record.text = row.line;
    m_text.clear();
    if (m_kind == Kind::Csv)
        m_writer.appendCsvRow(m_text, record, header);
    else
        m_writer.appendJsonRow(m_text, record, header);
    m_write(m_text);
}

void RecordSink::fileFailed(std::size_t, std::string_view path, const FileError& error) {
    // Once a stop is requested, failures are no longer reported.
    if (m_stop())
        return;
    std::fprintf(stderr, "gridsleuth-cli: %.*s: %s\n", static_cast<int>(path.size()), path.data(),
                 error.description.c_str());
}

void RecordSink::columnMissing(std::size_t, std::string_view path) {
    m_withoutColumn.emplace_back(path);
}

std::vector<where::FileHeader> readHeaders(const std::vector<std::string>& files) {
    std::vector<where::FileHeader> headers;
    headers.reserve(files.size());
    for (const std::string& file : files)
        headers.push_back(where::readFileHeader(file));
    return headers;
}

} // namespace gs::cli
