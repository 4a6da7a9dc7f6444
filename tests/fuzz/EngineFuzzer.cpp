// The search engine against a plain line-by-line search of the decoded text: one term, several or
// thousands, both case rules, one and two threads, files with and without marks, UTF-16, and
// contents placed across the engine's read blocks. Rows must agree in content and order. Each file
// is also searched with tiny read blocks, so that its long lines are passed in pieces.

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "Reference.h"
#include "common/TextDecoding.h"
#include "search/CompiledQuery.h"
#include "search/FileSearcher.h"
#include "search/SearchEngine.h"

#include <vector>

namespace {

using gs::search::Mode;
using gs::search::SearchOptions;

constexpr std::size_t kReadBlock = std::size_t{1} << 18;

class Transcript : public gs::search::SearchSink {
public:
    std::string text;
    void matched(const gs::search::ResultRow& row) override {
        text +=
            std::to_string(row.fileIndex) + ":" + std::to_string(row.lineNumber) + ":" + std::string(row.line) + "\n";
    }
    void fileFailed(std::size_t index, std::string_view, const gs::FileError& error) override {
        text += std::to_string(index) + " failed " + error.description + "\n";
    }
};

// Ignoring case, text is compared by its folded code points, written back as UTF-8: a run of code
// points lies in another exactly where its UTF-8 bytes lie in the other's, so each line and each term
// is folded once and the search is a plain byte search.
std::string foldedUtf8(std::string_view utf8) {
    std::string out;
    for (const char32_t c : gs::foldedCodePoints(utf8))
        gs::appendCodePointAsUtf8(out, c);
    return out;
}

std::string expectedRows(const SearchOptions& o, const std::vector<std::string>& files) {
    std::string out;
    auto row = [&](std::size_t file, std::size_t number, const std::string& line) {
        out += std::to_string(file) + ":" + std::to_string(o.lineNumber ? number : 0) + ":" +
               (o.entireLine ? line : std::string()) + "\n";
    };
    std::vector<std::string> terms = o.mode == Mode::Single ? std::vector<std::string>{o.text} : o.terms;
    if (!o.matchCase) {
        for (auto& term : terms)
            term = foldedUtf8(term);
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        const auto lines = reference::lines(gs::decodeToUtf8(files[f]));
        bool fileDone = false;
        for (std::size_t n = 0; n < lines.size() && !fileDone; ++n) {
            const std::string text = o.matchCase ? lines[n] : foldedUtf8(lines[n]);
            for (const auto& term : terms) {
                if (text.find(term) == std::string::npos)
                    continue;
                row(f, n + 1, lines[n]);
                if (o.mode == Mode::Single) {
                    fileDone = o.onePerFile();
                    break;
                }
                if (o.onePerLine())
                    break;
            }
        }
    }
    return out;
}

// Puts a filler line in front of body so that body starts shortly before the end of the first read
// block, in the file's own encoding.
std::string padded(std::string_view mark, std::string_view body, std::size_t before) {
    const bool utf16 = mark == "\xFF\xFE" || mark == "\xFE\xFF";
    const std::size_t start = kReadBlock - before * (utf16 ? 2 : 1);
    std::string out(start, 'x');
    out.replace(0, mark.size(), mark);
    out.back() = '\n';
    if (utf16) {
        // Every unit an ASCII character: the high byte first in big-endian files.
        const std::size_t high = mark == "\xFE\xFF" ? 0 : 1;
        for (std::size_t at = mark.size() + high; at < start; at += 2)
            out[at] = '\0';
        out[start - 2 + (1 - high)] = '\n';
        out[start - 1 - (1 - high)] = '\0';
    }
    out += body;
    return out;
}

class PieceTranscript final : public gs::search::RowOutput {
public:
    std::string text;
    void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t) override {
        text += "0:" + std::to_string(lineNumber) + ":" + std::string(line) + "\n";
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const std::uint8_t layout = input.byte();
    SearchOptions o;
    o.matchCase = flags & 1;
    o.mode = (flags & 2) ? Mode::Multiple : Mode::Single;
    o.entireLine = flags & 4;
    o.lineNumber = flags & 8;
    const unsigned threads = (flags & 16) ? 2 : 1;
    const bool acrossBlocks = flags & 32;

    o.terms = splitTexts(input.piece('\0'), 16);
    if (o.terms.empty())
        return 0;
    if (o.mode == Mode::Single) {
        o.text = o.terms.front();
        o.terms.clear();
        if (gs::search::isBlankText(o.text))
            return 0;
    } else if (flags & 64) {
        // Thousands of terms: the hashed set instead of the nibble tables.
        for (int i = 0; i < 3000; ++i)
            o.terms.push_back("t" + std::to_string(i * 7919) + (i % 2 ? "Z" : "é"));
    }

    static const char* const kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    std::vector<std::string> contents;
    std::vector<std::string> paths;
    for (std::size_t f = 0; f < 3 && (f == 0 || !input.empty()); ++f) {
        const std::string_view mark = kMarks[(layout >> (2 * f)) & 3];
        const std::string_view body = input.piece('\2');
        std::string content =
            acrossBlocks && f == 0 ? padded(mark, body, (layout >> 6) * 3 + 1) : std::string(mark) + std::string(body);
        const auto path = scratchFolder("engine") / ("f" + std::to_string(f) + ".csv");
        writeFile(path, content);
        contents.push_back(std::move(content));
        paths.push_back(path.string());
    }

    Transcript actual;
    gs::search::SearchEngine engine(o, gs::search::EngineConfig{threads});
    engine.run(paths, actual);
    const std::string expected = expectedRows(o, contents);
    if (actual.text != expected)
        reportMismatch("rows of the engine against a line-by-line search", expected, actual.text);

    const gs::search::CompiledQuery query(o);
    gs::search::FileSearcher searcher(query);
    searcher.setPieceSizes(8, 32);
    for (std::size_t f = 0; f < paths.size(); ++f) {
        PieceTranscript pieces;
        searcher.search(paths[f], pieces);
        const std::string expectedHere = expectedRows(o, {contents[f]});
        if (pieces.text != expectedHere)
            reportMismatch("rows of a file read in tiny blocks against a line-by-line search", expectedHere,
                           pieces.text);
    }
    return 0;
}
