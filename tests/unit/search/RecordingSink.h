#pragma once

#include "search/SearchEngine.h"
#include "search/SearchSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Writes a row as the recording sink's line for it, on any thread: its own code, so that rows
// written ahead are checked against the sink's matched().
class TranscriptRows final : public gs::search::RowWriter {
public:
    std::size_t size(const gs::search::ResultRow& row) const override { return text(row).size(); }
    void write(const gs::search::ResultRow& row, char* out) const override {
        const std::string line = text(row);
        std::copy(line.begin(), line.end(), out);
    }

private:
    static std::string text(const gs::search::ResultRow& row) {
        std::string_view name = row.path;
        if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
            name.remove_prefix(slash + 1);
        return std::string(name) + ':' + std::to_string(row.lineNumber) + ':' + std::string(row.line) + '\n';
    }
};

// Writes every call of the engine as one line of text, so a whole run compares with one string.
class RecordingSink : public gs::search::SearchSink {
public:
    std::string transcript;
    std::function<bool(std::size_t)> stopBefore; // asked with the index of the file about to be read
    bool recordProgress = false;
    bool writeAhead = false; // offer a row writer: rows kept for later come as its text

    const gs::search::RowWriter* rowWriter() const override { return writeAhead ? &m_writer : nullptr; }
    void matchedText(std::size_t index, std::string_view text, std::uint64_t rows) override {
        EXPECT_EQ(index, m_current) << "rows of a file that is not the current one";
        EXPECT_EQ(static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')), rows);
        transcript += text;
    }

    void fileStarted(std::size_t index, std::size_t count, std::string_view path) override {
        m_current = index;
        if (recordProgress)
            transcript += "start " + std::to_string(index + 1) + "/" + std::to_string(count) + " " + name(path) + "\n";
    }
    void matched(const gs::search::ResultRow& row) override {
        transcript += name(row.path) + ":" + std::to_string(row.lineNumber) + ":" + std::string(row.line) + "\n";
    }
    void fileFailed(std::size_t, std::string_view path, const gs::FileError& error) override {
        transcript += "failed " + name(path) + " " + std::to_string(error.code) + "\n";
    }
    void columnMissing(std::size_t, std::string_view path) override { transcript += "no column " + name(path) + "\n"; }
    bool stopRequested() override { return stopBefore && stopBefore(m_current); }

private:
    static std::string name(std::string_view path) {
        const auto slash = path.rfind('/');
        return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    }
    std::size_t m_current = 0;
    TranscriptRows m_writer;
};

// Runs the same search with one thread, with two, and with two writing the rows they keep through
// the sink's row writer; all must give the same transcript, which is returned.
inline std::string search(const gs::search::SearchOptions& options, const std::vector<std::string>& files) {
    std::string first;
    for (const auto& [threads, writeAhead] : {std::pair{1u, false}, {2u, false}, {2u, true}}) {
        RecordingSink sink;
        sink.writeAhead = writeAhead;
        gs::search::SearchEngine(options, {threads}).run(files, sink);
        if (threads == 1)
            first = sink.transcript;
        else
            EXPECT_EQ(sink.transcript, first) << "two threads differ from one" << (writeAhead ? ", rows written" : "");
    }
    return first;
}
