#pragma once

#include "search/SearchEngine.h"
#include "search/SearchSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Writes every call of the engine as one line of text, so a whole run compares with one string.
class RecordingSink : public gs::search::SearchSink {
public:
    std::string transcript;
    std::function<bool(std::size_t)> stopBefore; // asked with the index of the file about to be read
    bool recordProgress = false;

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
};

// Runs the same search with one thread and with two; both must give the same transcript, which is
// returned.
inline std::string search(const gs::search::SearchOptions& options, const std::vector<std::string>& files) {
    std::string first;
    for (unsigned threads : {1u, 2u}) {
        RecordingSink sink;
        gs::search::SearchEngine(options, {threads}).run(files, sink);
        if (threads == 1)
            first = sink.transcript;
        else
            EXPECT_EQ(sink.transcript, first) << "two threads differ from one";
    }
    return first;
}
