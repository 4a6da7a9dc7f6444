#pragma once

#include "csvwhere/RecordExport.h"
#include "search/SearchOptions.h"
#include "search/SearchSink.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::cli {

// Writes the rows of a search as records, CSV or JSON Lines, through write; the header line of CSV
// first. Runs on the thread that runs the search.
class RecordSink final : public search::SearchSink {
public:
    enum class Kind { Csv, Jsonl };
    // headers: the header record of each file of the list, by index. terms: the term list when rows
    // name their term, else empty.
    RecordSink(Kind kind, std::vector<where::FileHeader> headers, std::vector<std::string> terms,
               std::function<void(std::string_view)> write, std::function<bool()> stop,
               std::vector<std::string>& withoutColumn);

    void start(); // the CSV header line
    void fileStarted(std::size_t index, std::size_t count, std::string_view path) override;
    void matched(const search::ResultRow& row) override;
    void fileFailed(std::size_t index, std::string_view path, const FileError& error) override;
    void columnMissing(std::size_t index, std::string_view path) override;
    bool stopRequested() override { return m_stop(); }

    void setProgress(bool progress) { m_progress = progress; }

private:
    Kind m_kind;
    std::vector<where::FileHeader> m_headers;
    std::vector<std::string> m_terms;
    std::function<void(std::string_view)> m_write;
    std::function<bool()> m_stop;
    std::vector<std::string>& m_withoutColumn;
    where::RecordWriter m_writer;
    std::string m_text;
    bool m_progress = false;
};

// The header records of files, for the exports of records.
std::vector<where::FileHeader> readHeaders(const std::vector<std::string>& files);

} // namespace gs::cli
