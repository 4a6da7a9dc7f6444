// Searches for regular expressions and whole words against PCRE2 (and the whole-word check) run on
// each decoded line alone: the literal texts read from a pattern must never lose a line, a pattern
// run over a whole block must find what it finds line by line, and encodings, both case rules, one
// and two threads and tiny read blocks must not change the rows.

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "Reference.h"
#include "common/TextDecoding.h"
#include "search/CompiledQuery.h"
#include "search/FileSearcher.h"
#include "search/PatternNotice.h"
#include "search/SearchEngine.h"
#include "search/TermPattern.h"

#include <memory>
#include <vector>

namespace {

using gs::search::Mode;
using gs::search::SearchOptions;

// Records each engine row as "file:line:term:text" and each failed file as "index failed
// description", so the whole run can be compared as one string with what expectedRows builds in
// the same format.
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

// FileSearcher rows carry no file index, so each is written with 0. This matches expectedRows
// called for one file with firstIndex 0.
class FileTranscript final : public gs::search::RowOutput {
public:
    std::string text;
    void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t term) override {
        text += "0:" + std::to_string(lineNumber) + ":" + std::to_string(term) + ":" + std::string(line) + "\n";
    }
};

std::string expectedRows(const SearchOptions& o, const std::vector<std::string>& files, std::size_t firstIndex) {
    const std::vector<std::string> texts = o.mode == Mode::Single ? std::vector<std::string>{o.text} : o.terms;
    std::vector<std::unique_ptr<gs::search::TermPattern>> patterns;
    for (const std::string& text : texts)
        patterns.push_back(gs::search::TermPattern::compile(text, o.matchCase, o.regex, o.wholeWords));
    // One scratch serves every test call, since the calls run one after another.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // Bits of flags: 1 is match case, 2 is whole words, 4 (with 2) is the whole-word check without
    // a pattern, 8 is two threads, and 16 is Multiple mode even for one text. marks holds two bits
    // per file, which pick that file's byte-order mark.
    const std::uint8_t flags = input.byte();
    const std::uint8_t marks = input.byte();
    SearchOptions o;
    o.matchCase = flags & 1;
    o.wholeWords = flags & 2;
    // For example, flags 6 gives whole words without regex. Flags 4 alone still searches by regex,
    // because whole words is off.
    o.regex = !(flags & 4) || !o.wholeWords; // whole words alone, or patterns (as whole words or not)
    // Full lines, line numbers and term indexes are asked for, because the transcripts print all
    // three in every row.
    o.entireLine = true;
    o.lineNumber = true;
    o.matchedTerm = true;
    const unsigned threads = (flags & 8) ? 2 : 1;

    // The texts come from the input up to its first \0 byte. Input with no text ends the run.
    const std::vector<std::string> texts = splitTexts(input.piece('\0'), 8);
    if (texts.empty())
        return 0;
    // Single mode is used only for exactly one text with bit 16 clear. A blank single text ends
    // the run.
    if (texts.size() == 1 && !(flags & 16)) {
        o.mode = Mode::Single;
        o.text = texts.front();
        if (gs::search::isBlankText(o.text))
            return 0;
    } else {
        o.mode = Mode::Multiple;
        o.terms = texts;
    }
    // Input for which firstPatternError reports an error ends here, so neither side is given a
    // pattern the search rejects.
    if (gs::search::firstPatternError(o))
        return 0;

    // The four marks are none, the UTF-8 BOM, the UTF-16 little-endian mark and the UTF-16
    // big-endian mark, so decoding is exercised.
    static const char* const kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    std::vector<std::string> contents;
    std::vector<std::string> paths;
    // Up to three files are written. The first is always written, even with no input left; later
    // ones only while input remains. Marks 0x24 give file 0 no mark, file 1 the UTF-8 BOM, and
    // file 2 FF FE.
    for (std::size_t f = 0; f < 3 && (f == 0 || !input.empty()); ++f) {
        const std::string_view mark = kMarks[(marks >> (2 * f)) & 3];
        // The stored content includes the mark, so expectedRows decodes exactly the bytes the
        // engine reads.
        std::string content = std::string(mark) + std::string(input.piece('\2'));
        const auto path = scratchFolder("pattern") / ("f" + std::to_string(f) + ".csv");
        writeFile(path, content);
        contents.push_back(std::move(content));
        paths.push_back(path.string());
    }

    Transcript actual;
    gs::search::SearchEngine(o, gs::search::EngineConfig{threads}).run(paths, actual);
    const std::string expected = expectedRows(o, contents, 0);
    if (actual.text != expected)
        reportMismatch("rows of the pattern search against PCRE2 line by line", expected, actual.text);

    // The same query is run per file through FileSearcher in 8-byte pieces, so lines and matches
    // straddle piece edges. Each file is compared with its own expectedRows at index 0.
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
