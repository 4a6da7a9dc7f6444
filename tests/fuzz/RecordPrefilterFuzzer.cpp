// A search with a condition reads only the records around the text that every match must hold;
// on any file, however its quotes are placed, that must give the rows of reading every record.
// The literal comes from a `:` or `=` test, or from the search text beside a condition that holds
// none; the same search without the literal's shortcut (the test OR'ed with itself, the text given
// as a term) reads every record. Files are read whole and in tiny blocks.

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "search/CompiledQuery.h"
#include "search/FileSearcher.h"

#include <string>

namespace {

using gs::search::Mode;
using gs::search::SearchOptions;

class Transcript final : public gs::search::RowOutput {
public:
    std::string text;
    void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t term) override {
        text += std::to_string(lineNumber) + ":" + std::to_string(term) + ":" + std::string(line) + "\n";
    }
};

std::string rowsOf(const SearchOptions& o, const std::string& path, std::size_t block) {
    const gs::search::CompiledQuery query(o);
    gs::search::FileSearcher searcher(query);
    searcher.setPieceSizes(block, gs::search::FileSearcher::kLongLine);
    Transcript rows;
    const auto result = searcher.search(path, rows);
    return result.columnMissing ? rows.text + "no column\n" : rows.text;
}

// value as a quoted value of the condition language.
std::string quotedValue(std::string_view value) {
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

// Input: a flags byte, the literal, then the file's text (header line first), split at \0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const std::string literal(input.piece('\0'));
    if (literal.empty() || gs::search::isBlankText(literal))
        return 0;
    const std::string column = "#" + std::to_string(1 + (flags >> 4) % 3);
    SearchOptions fast;
    fast.matchCase = flags & 1;
    fast.entireLine = true;
    fast.lineNumber = true;
    SearchOptions slow = fast;
    if (flags & 2) {
        // The search text beside a condition without a literal, within a column or not.
        fast.text = literal;
        fast.where = "NOT " + column + "=" + quotedValue(literal + "!");
        if (flags & 4)
            fast.column = column.substr(1);
        slow = fast;
        slow.mode = Mode::Multiple;
        slow.text.clear();
        slow.terms = {literal};
    } else {
        const std::string test = column + ((flags & 4) ? "=" : ":") + quotedValue(literal);
        fast.where = test;
        slow.where = "(" + test + ") OR (" + test + ")";
    }
    const std::string content(input.rest());
    const auto path = scratchFolder("prefilter") / "f.csv";
    writeFile(path, content);

    const std::string expected = rowsOf(slow, path.string(), gs::search::FileSearcher::kBlockSize);
    if (rowsOf(fast, path.string(), gs::search::FileSearcher::kBlockSize) != expected)
        reportMismatch("rows with the literal's shortcut", expected,
                       rowsOf(fast, path.string(), gs::search::FileSearcher::kBlockSize));
    if (rowsOf(fast, path.string(), 8) != expected)
        reportMismatch("rows with the literal's shortcut, tiny blocks", expected, rowsOf(fast, path.string(), 8));
    return 0;
}
