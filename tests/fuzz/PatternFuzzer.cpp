// Searches for regular expressions and whole words against PCRE2 (and the whole-word check) run on
// each decoded line alone: the literal texts read from a pattern must never lose a line, a pattern
// run over a whole block must find what it finds line by line, and encodings, both case rules, one
// and two threads and tiny read blocks must not change the rows.

#include "FuzzInput.h"
#include "Reference.h"
#include "common/TextDecoding.h"
#include "search/CompiledQuery.h"
#include "search/FileSearcher.h"
#include "search/PatternNotice.h"
#include "search/SearchEngine.h"
#include "search/TermPattern.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using gs::search::Mode;
using gs::search::SearchOptions;

class Transcript : public gs::search::SearchSink {
public:
    std::string text;
    void matched(const gs::search::ResultRow& row) override {
        text += std::to_string(row.fileIndex) + ":" + std::to_string(row.lineNumber) + ":" + std::to_string(row.term) +
                ":" + std::string(row.line) + "\n";
    }
    void fileFailed(std::size_t index, std::string_view, const gs::FileError& error) override {
        text += std::to_string(index) + " failed " + error.description + "\n";
    }
};

class FileTranscript final : public gs::search::RowOutput {
public:
    std::string text;
    void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t term) override {
        text += "0:" + std::to_string(lineNumber) + ":" + std::to_string(term) + ":" + std::string(line) + "\n";
    }
};

std::string utf8Text(std::string_view bytes) {
    if (reference::isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    gs::appendWindows1252AsUtf8(out, bytes);
    return out;
}

std::string expectedRows(const SearchOptions& o, const std::vector<std::string>& files, std::size_t firstIndex) {
    const std::vector<std::string> texts = o.mode == Mode::Single ? std::vector<std::string>{o.text} : o.terms;
    std::vector<std::unique_ptr<gs::search::TermPattern>> patterns;
    for (const std::string& text : texts)
        patterns.push_back(gs::search::TermPattern::compile(text, o.matchCase, o.regex, o.wholeWords));
    gs::search::PatternScratch scratch;
    std::string out;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const auto lines = reference::lines(gs::decodeToUtf8(files[f]));
        for (std::size_t n = 0; n < lines.size(); ++n) {
            for (std::size_t t = 0; t < patterns.size(); ++t) {
                if (patterns[t]->test(lines[n], false, scratch) == gs::search::LineTest::Match)
                    out += std::to_string(firstIndex + f) + ":" + std::to_string(n + 1) + ":" + std::to_string(t) +
                           ":" + lines[n] + "\n";
            }
        }
    }
    return out;
}

const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        auto d = base / ("gs-pattern-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const std::uint8_t marks = input.byte();
    SearchOptions o;
    o.matchCase = flags & 1;
    o.wholeWords = flags & 2;
    o.regex = !(flags & 4) || !o.wholeWords; // whole words alone, or patterns (as whole words or not)
    o.entireLine = true;
    o.lineNumber = true;
    o.matchedTerm = true;
    const unsigned threads = (flags & 8) ? 2 : 1;

    std::vector<std::string> texts;
    std::string_view termBytes = input.piece('\0');
    while (!termBytes.empty() && texts.size() < 8) {
        const std::size_t at = termBytes.find('\1');
        std::string text = utf8Text(termBytes.substr(0, at));
        if (!text.empty() && text.find('\n') == std::string::npos)
            texts.push_back(std::move(text));
        termBytes.remove_prefix(at == std::string_view::npos ? termBytes.size() : at + 1);
    }
    if (texts.empty())
        return 0;
    if (texts.size() == 1 && !(flags & 16)) {
        o.mode = Mode::Single;
        o.text = texts.front();
        if (gs::search::isBlankText(o.text))
            return 0;
    } else {
        o.mode = Mode::Multiple;
        o.terms = texts;
    }
    if (gs::search::firstPatternError(o))
        return 0;

    static const char* const kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    std::vector<std::string> contents;
    std::vector<std::string> paths;
    for (std::size_t f = 0; f < 3 && (f == 0 || !input.empty()); ++f) {
        const std::string_view mark = kMarks[(marks >> (2 * f)) & 3];
        std::string content = std::string(mark) + std::string(input.piece('\2'));
        const auto path = folder() / ("f" + std::to_string(f) + ".csv");
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
        contents.push_back(std::move(content));
        paths.push_back(path.string());
    }

    Transcript actual;
    gs::search::SearchEngine(o, gs::search::EngineConfig{threads}).run(paths, actual);
    const std::string expected = expectedRows(o, contents, 0);
    if (actual.text != expected)
        reportMismatch("rows of the pattern search against PCRE2 line by line", expected, actual.text);

    const gs::search::CompiledQuery query(o);
    gs::search::FileSearcher searcher(query);
    searcher.setPieceSizes(8, 32);
    for (std::size_t f = 0; f < paths.size(); ++f) {
        FileTranscript rows;
        searcher.search(paths[f], rows);
        const std::string expectedHere = expectedRows(o, {contents[f]}, 0);
        if (rows.text != expectedHere)
            reportMismatch("rows of a file read in tiny blocks against PCRE2 line by line", expectedHere, rows.text);
    }
    return 0;
}
