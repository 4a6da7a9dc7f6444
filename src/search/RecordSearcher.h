#pragma once

#include "csvwhere/Condition.h"
#include "csvwhere/CsvRecord.h"
#include "search/ByteSearch.h"
#include "search/FileReader.h"
#include "search/PendingEncoding.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gs::search {

class CompiledQuery;
class RowOutput;
struct SearchResult;
class PatternScratch;

// Searches one file record by record, for a search with a condition on the columns or one that
// reports whole records: each record after the header line gives a row when it meets the condition
// and, if there is a search text or terms, holds them (in the column searched within, if one is
// named). A row's line is the record's text, line breaks in quotes included; its line number that of
// the record's first line. When every matching record has to hold some text, only the records
// around that text's occurrences are read. One instance per search thread.
class RecordSearcher {
public:
    explicit RecordSearcher(const CompiledQuery& query);
    ~RecordSearcher();

    SearchResult search(const std::string& path, RowOutput& out, const std::atomic<bool>* cancelled,
                        const std::atomic<bool>* aborted);
    SearchResult resume(RowOutput& out);

    void setBlockSize(std::size_t bytes) { m_reader.setBlockSize(bytes); }

    // A record held over from block to block is given up (and read as it stands) past this size.
    static constexpr std::size_t kMostRecordBytes = std::size_t{16} << 20;

private:
    class Fields;
    SearchResult searchBlocks();
    // The result, with whether a pattern gave up on some record of the file once it is done.
    SearchResult finished(SearchResult result) const;
    // Reads the header record from the block [begin, end) on (held in m_carry while it goes on past
    // the block); next is where the records start. False when the file lacks a column it needs.
    bool readHeader(const char* begin, const char* end, const char*& next);
    void scan(const char* from, const char* end);
    const char* continueCarry(const char* begin, const char* end);
    void startCarry(const char* from, const char* end);
    // The record [begin, next) whose fields m_fields holds.
    void recordRead(const char* begin, const char* next, std::uint64_t lineNumber);
    std::string_view decoded(std::string_view bytes, std::string& scratch);
    std::uint64_t lineNumberAt(const char* lineStart);
    bool stopWanted() const;

    const CompiledQuery& m_query;
    std::unique_ptr<where::Condition> m_condition; // none: every record meets it
    std::unique_ptr<where::Condition::Binding> m_binding;
    std::optional<LiteralFinder> m_prefilter;
    std::string m_literal; // what the prefilter finds
    bool m_delimiterInLiteral = false;
    FileReader m_reader;
    PendingEncoding m_encoding;
    csv::RecordFields m_fields;
    std::vector<std::string> m_decodedFields; // fields of a Windows-1252 record, as UTF-8
    std::string m_recordText;
    std::vector<std::uint32_t> m_rows;
    std::unique_ptr<PatternScratch> m_scratch; // a search for patterns: PCRE2's match data
    bool m_patternLimit = false;               // a pattern gave up on some record of the file so far
    char m_delimiter = ',';
    std::string m_headerLine;                 // the first line, as UTF-8
    std::optional<std::size_t> m_columnIndex; // searching within a column
    bool m_first = true;
    bool m_headerPending = true;
    bool m_carrying = false;
    std::string m_carry; // the start of a record that goes on past the block
    std::uint64_t m_carryLine = 0;
    RowOutput* m_out = nullptr;
    const std::atomic<bool>* m_cancelled = nullptr;
    const std::atomic<bool>* m_aborted = nullptr;
    const char* m_countedTo = nullptr;
    std::uint64_t m_linesBefore = 0;
};

} // namespace gs::search
