#pragma once

#include "cli/CliOptions.h"
#include "search/MatchLocator.h"
#include "search/SearchSink.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::results {
class ResultTable;
}

// How gridsleuth-cli writes what a search finds: the output buffer, the rows as text (plain,
// NUL-separated or coloured), and the sink that turns the engine's calls into rows, paths, counts
// and messages.
namespace gs::cli {

// Buffered writes to a file descriptor. The first failed write ends all writing and is kept, so that
// it can be named; it also sets the flag the search watches, so that the run ends there.
class Output {
public:
    // What room() is meant for: a row of up to this size is written in place.
    static constexpr std::size_t kRoomAtOnce = 64 << 10;

    Output(int fd, std::atomic<bool>& failedFlag);
    ~Output() { flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void append(std::string_view text);
    void append(char c) { *room(1) = c; }
    // The next bytes of the output (at most kRoomAtOnce), for the caller to fill.
    char* room(std::size_t bytes);
    bool flush();
    bool failed() const { return m_failed; }
    int error() const { return m_error; }

private:
    void write(std::string_view text);

    static constexpr std::size_t kFlushAt = 1 << 20;
    static constexpr std::size_t kCapacity = kFlushAt + kRoomAtOnce;
    int m_fd;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_size = 0;
    bool m_failed = false;
    int m_error = 0;
    std::atomic<bool>& m_failedFlag;
};

// The names rows and messages give the searched files: the path as given, or "(standard input)"
// for the files that stand for it.
class InputNames {
public:
    static constexpr std::string_view kStandardInput = "(standard input)";

    void markStandardInput(std::size_t index) { m_standardInput.push_back(index); }
    std::string_view shown(std::size_t index, std::string_view path) const {
        if (m_standardInput.empty())
            return path;
        for (std::size_t i : m_standardInput) {
            if (i == index)
                return kStandardInput;
        }
        return path;
    }

private:
    std::vector<std::size_t> m_standardInput; // indices in the file list, in order
};

// The escape sequences of the coloured output, and where the matches lie in a row's line.
struct Colours {
    explicit Colours(const search::SearchOptions& options) : matches(search::MatchLocator::forSearch(options)) {}
    search::MatchLocator matches;
};

// A row as a line of text: path, then the line number, the term and the line as asked for, each
// after a colon (after the path, a NUL with -0; a row of the path alone ends in a NUL then). Used
// on every thread that searches.
class PlainRows final : public search::RowWriter {
public:
    PlainRows(const search::SearchOptions& options, const InputNames& names, bool nullAfterPath);

    std::size_t size(const search::ResultRow& row) const override { return headSize(row) + row.line.size() + 1; }
    void write(const search::ResultRow& row, char* out) const override;

    // What comes before the line's text (its colon included).
    std::size_t headSize(const search::ResultRow& row) const;
    char* writeHead(const search::ResultRow& row, char* out) const;
    // The row with its path, line number and matches coloured.
    std::string coloured(const search::ResultRow& row, const Colours& colours) const;
    char afterPath() const { return m_afterPath; }

private:
    const search::SearchOptions& m_options;
    const InputNames& m_names;
    bool m_pathOnly;  // rows that are nothing but their path
    char m_afterPath; // ':' or NUL
    char m_end;       // what ends a row: a line end, or NUL after a row of the path alone
};

// What a run came to, beyond its rows.
struct RunTally {
    bool error = false; // a file could not be read (the failed write is counted apart)
    bool found = false; // at least one row
    std::uint64_t rows = 0;
    std::size_t filesWithMatch = 0;
    std::uint64_t bytesSearched = 0; // the text read (decompressed, for compressed files and members)
    std::vector<std::string> withoutColumn;
    std::vector<std::string> atPatternLimit; // files on some line of which the pattern gave up
};

// Receives the engine's calls on the caller's thread and writes rows, paths or counts to out (none:
// the rows only go to the table), keeps them in table for the exports when there is one, and says
// what went wrong on standard error.
class CliSink final : public search::SearchSink {
public:
    struct Setup {
        const CliOptions& options;
        const std::vector<std::string>& files;
        const InputNames& names;
        Output* out = nullptr;
        results::ResultTable* table = nullptr;
        const Colours* colours = nullptr;  // set: coloured rows
        std::atomic<bool>* stop = nullptr; // set at the first row with -q
    };
    CliSink(const Setup& setup, RunTally& tally);

    void fileStarted(std::size_t index, std::size_t count, std::string_view path) override;
    bool stopRequested() override { return m_setup.out && m_setup.out->failed(); }
    void matched(const search::ResultRow& row) override;
    const search::RowWriter* rowWriter() const override;
    void matchedText(std::size_t index, std::string_view text, std::uint64_t rows) override;
    void fileFailed(std::size_t index, std::string_view path, const FileError& error) override;
    void columnMissing(std::size_t index, std::string_view path) override;
    void patternLimitHit(std::size_t index, std::string_view path) override;
    void fileFinished(std::size_t index, std::uint64_t bytesRead) override;

private:
    // Counts the row; true for the first row of its file.
    bool noteRow(std::size_t index, std::uint64_t rows);
    void writePath(std::string_view path);
    void writeRow(const search::ResultRow& row);

    Setup m_setup;
    RunTally& m_tally;
    PlainRows m_rows;
    std::size_t m_lastFileWithRow = SIZE_MAX;
    std::uint64_t m_fileRows = 0; // rows of the file in progress, for -c
    std::size_t m_tableFile = SIZE_MAX;
    std::uint32_t m_tablePath = 0;
};

} // namespace gs::cli
