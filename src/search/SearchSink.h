#pragma once

#include "common/TextFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gs::search {

// One result row. The views are valid only during the call that passes the row.
struct ResultRow {
    std::size_t fileIndex = 0;    // position in the file list, from 0
    std::string_view path;        // exactly as the file list holds it
    std::uint64_t lineNumber = 0; // from 1; 0 when line numbers were not asked for
    std::string_view line;        // the whole line as UTF-8 without its terminator; empty unless asked for
    std::uint32_t term = 0;       // the index in the term list of the term that gave the row; 0 in single mode
};

// Writes rows as the bytes a sink makes of them, on any thread (several at once). A sink that has
// one lets the threads that search files ahead do that work for the rows they keep, so that the
// caller's thread only passes bytes on.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    // The bytes row takes.
    virtual std::size_t size(const ResultRow& row) const = 0;
    // Writes exactly size(row) bytes at out.
    virtual void write(const ResultRow& row, char* out) const = 0;
};

// Receives what a search finds. All calls come from the thread that called SearchEngine::run, in
// file-list order: fileStarted, then the file's rows or fileFailed, then fileFinished.
class SearchSink {
public:
    virtual ~SearchSink() = default;

    // Before file index (from 0) of count is read.
    virtual void fileStarted(std::size_t /*index*/, std::size_t /*count*/, std::string_view /*path*/) {}
    virtual void matched(const ResultRow& row) = 0;
    // A sink with a row writer may get rows of file index as the writer's bytes for them, in order:
    // text holds rows rows, and stands for as many calls of matched().
    virtual const RowWriter* rowWriter() const { return nullptr; }
    virtual void matchedText(std::size_t /*index*/, std::string_view /*text*/, std::uint64_t /*rows*/) {}
    // The file could not be read; it yields no rows.
    virtual void fileFailed(std::size_t /*index*/, std::string_view /*path*/, const FileError& /*error*/) {}
    // A search within a column: the file's header line has no such column, so it yields no rows.
    virtual void columnMissing(std::size_t /*index*/, std::string_view /*path*/) {}
    // A search for patterns: PCRE2 gave up on some line of the file (its match or depth limit); the
    // rest of the file was searched.
    virtual void patternLimitHit(std::size_t /*index*/, std::string_view /*path*/) {}
    // bytesRead: how much of the file's text (decompressed, for a compressed file or a member) was read.
    virtual void fileFinished(std::size_t /*index*/, std::uint64_t /*bytesRead*/) {}
    // Asked after fileStarted and before the file is read: true ends the run there, so the file
    // in progress is always finished and the next one is not searched.
    virtual bool stopRequested() { return false; }
};

} // namespace gs::search
