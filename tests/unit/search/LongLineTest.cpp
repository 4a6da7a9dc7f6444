#include "search/CompiledQuery.h"
#include "search/FileSearcher.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Long lines read with tiny blocks: a line that gives no row is looked at in pieces and not held,
// and every row is what the same search gives when each file is read whole at once.

namespace {

using gs::search::CompiledQuery;
using gs::search::FileSearcher;
using gs::search::Mode;
using gs::search::SearchOptions;

constexpr std::size_t kBlock = 16;
constexpr std::size_t kLongLine = 64;

struct Transcript final : gs::search::RowOutput {
    std::string text;
    void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t term) override {
        text += std::to_string(lineNumber) + ":" + std::to_string(term) + ":" + std::string(line) + "\n";
    }
};

struct Outcome {
    std::string rows;
    std::size_t peak = 0;
};

// Searches path with the reader's normal sizes, or in tiny pieces.
Outcome searchFile(const SearchOptions& options, const std::string& path, bool tiny) {
    const CompiledQuery query(options);
    FileSearcher searcher(query);
    if (tiny)
        searcher.setPieceSizes(kBlock, kLongLine);
    Transcript out;
    const auto result = searcher.search(path, out);
    EXPECT_FALSE(result.error.has_value()) << path;
    return {out.text, searcher.peakBuffered()};
}

SearchOptions options(Mode mode, std::vector<std::string> terms, bool line, bool number, bool matchCase = false,
                      bool matchedTerm = false) {
    SearchOptions o;
    o.mode = mode;
    if (mode == Mode::Single)
        o.text = terms.front();
    else
        o.terms = std::move(terms);
    o.entireLine = line;
    o.lineNumber = number;
    o.matchCase = matchCase;
    o.matchedTerm = matchedTerm;
    return o;
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

class LongLineTest : public ::testing::Test {
protected:
    TempDir dir;
};

// Every search of every fixture gives the same rows in pieces as whole. The fixtures shift their
// long lines by one byte at a time, so that characters of several bytes, CR LF pairs and the terms
// themselves fall across the edges of blocks and pieces in every way.
TEST_F(LongLineTest, RowsAsWhenEachLineIsReadWhole) {
    std::vector<std::string> files;
    for (std::size_t shift = 0; shift < kBlock; ++shift) {
        const std::string pad(shift, 'x');
        const std::string n = std::to_string(shift);
        // ASCII: a match at the end, at the start, in the middle and nowhere in long lines.
        files.push_back(dir.write("ascii" + n + ".csv", "needle 1\n" + pad + repeat("x", 300) + "needle\r\n" +
                                                            "needle" + repeat("xy", 200) + pad + "\r\n" +
                                                            repeat("y", 250) + pad + "NeEdLe" + repeat("z", 250) +
                                                            "\r\n" + repeat("q", 400) + pad + "\r\nlast needle\r"));
        // UTF-8 with characters of two, three and four bytes all along the lines.
        files.push_back(dir.write("utf8" + n + ".csv",
                                  "1 \xC3\xA9needle\n" + pad + repeat("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 30) +
                                      "\xC3\x89NEEDLE\xF0\x9F\x98\x80" +
                                      repeat("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 30) + "\n" + pad +
                                      repeat("\xE2\x82\xAC", 150) + "\r\n2 \xC3\xA9needle\n"));
        // Windows-1252, learnt only after the long lines.
        files.push_back(dir.write("cp1252" + n + ".csv", "1\n" + pad + repeat("\xE9", 300) + "\xC9needle\n" +
                                                             repeat("\xE9x", 200) + "\n2 needle\n"));
        // UTF-16 both ways round, and UTF-8 with a mark and ill-formed bytes.
        const std::u16string wide = u"1\r\n" + std::u16string(shift, u'x') + std::u16string(200, u'\u00FC') +
                                    u"\u00E9needle\U0001F600\r\n" + std::u16string(300, u'\u20AC') + u"\r\n2 needle\n";
        files.push_back(dir.write("le" + n + ".csv", utf16(wide, false)));
        files.push_back(dir.write("be" + n + ".csv", utf16(wide, true)));
        files.push_back(dir.write("bom" + n + ".csv", "\xEF\xBB\xBF"
                                                      "1\n" +
                                                          pad + repeat("\xC3\xA9", 150) + "\xFF" + "\xC3\xA9needle\n" +
                                                          repeat("\xC3", 200) + "\n2 needle\n"));
    }
    // Lines of every length around the bound, ending in CR LF.
    std::string ragged;
    for (std::size_t length = kLongLine - kBlock; length < 3 * kLongLine; ++length)
        ragged += std::string(length, 'x') + "needle\r\n";
    files.push_back(dir.write("ragged.csv", ragged));
    const std::vector<SearchOptions> searches = {
        options(Mode::Single, {"needle"}, false, false),
        options(Mode::Single, {"needle"}, false, true),
        options(Mode::Single, {"needle"}, true, false),
        options(Mode::Single, {"needle"}, true, true),
        options(Mode::Single, {"NEEDLE"}, true, true, true),
        options(Mode::Single, {"\xC3\xA9NEEDLE"}, true, true),
        options(Mode::Single, {"\xE2\x82\xAC\xE2\x82\xAC"}, false, true),
        // A CR ends a line's text only before an LF.
        options(Mode::Single, {"le\r"}, false, true),
        options(Mode::Multiple, {"zzz", "needle", "\xC3\x89needle\xF0\x9F\x98\x80", "needle"}, true, true, false, true),
        options(Mode::Multiple, {"qqq", "\xC3\xA9n", "needle"}, false, false),
        options(Mode::Multiple, {"qqq", "\xC3\xA9n", "yyyyy"}, false, true, true, true),
    };
    for (const std::string& file : files) {
        for (std::size_t s = 0; s < searches.size(); ++s) {
            SCOPED_TRACE(file + ", search " + std::to_string(s));
            EXPECT_EQ(searchFile(searches[s], file, true).rows, searchFile(searches[s], file, false).rows);
        }
    }
}

// A long line that gives no row is not held, whatever is asked of the rows; one that is reported
// whole is held once it is seen to match, read again from its start, and comes out whole.
TEST_F(LongLineTest, OnlyLinesReportedWholeAreHeld) {
    const std::string longLine = repeat("ab\xC3\xA9", 1000);
    const std::string file = dir.write("long.csv", "needle\n" + longLine + "\n" + longLine + "NEEDLE\r\n");
    struct Case {
        SearchOptions options;
        std::string rows;
        bool held;
    };
    const Case cases[] = {
        {options(Mode::Single, {"needle"}, false, true), "1:0:\n3:0:\n", false},
        {options(Mode::Multiple, {"needle", "\xC3\xA9nee"}, false, true, false, true), "1:0:\n3:0:\n3:1:\n", false},
        {options(Mode::Single, {"needle"}, true, true, true), "1:0:needle\n", false},
        {options(Mode::Single, {"needle"}, true, false), "0:0:needle\n0:0:" + longLine + "NEEDLE\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const Outcome outcome = searchFile(c.options, file, true);
        EXPECT_EQ(outcome.rows, c.rows);
        if (c.held)
            EXPECT_GT(outcome.peak, longLine.size());
        else
            EXPECT_LT(outcome.peak, 4 * kLongLine) << "bytes held at once";
    }
}

SearchOptions inColumn(SearchOptions o, std::string column) {
    o.column = std::move(column);
    return o;
}

// Searching within a column, long lines are walked in pieces too: the column's text is searched as
// it goes by (quotes folded, records spanning lines followed), and only lines reported whole are held.
TEST_F(LongLineTest, ColumnsOfLongLinesAreReadInPieces) {
    const std::string filler = repeat("ab,\"\"c\xC3\xA9 ", 40); // delimiters and doubled quotes inside quotes
    std::vector<std::string> files;
    for (std::size_t shift = 0; shift < 8; ++shift) {
        const std::string pad(shift, 'x');
        files.push_back(dir.write(
            "col" + std::to_string(shift) + ".csv",
            "id,note,who\n"
            "1,\"" + pad + filler + "5\"\" needle" + filler + "\",x\n" +    // in the column, across a doubled quote
            "2,\"" + filler + "\",needle" + pad + filler + "\r\n" +          // in another column
            "3,\"" + pad + filler + "\n" + filler + "NEEDLE\n" + filler + "\",y\n" + // a record over three lines
            "4,\"ab\"" + pad + filler + "needle,z\n" +                    // after the closing quote
            "needle,\"\"\"\"" + filler + "\n" +                          // quotes only
            "6,\"" + filler + "\"\"needle\"\r"));                       // the last line, with a CR
    }
    const std::vector<SearchOptions> searches = {
        inColumn(options(Mode::Single, {"needle"}, true, true), "note"),
        inColumn(options(Mode::Single, {"5\" needle"}, false, true), "note"),
        inColumn(options(Mode::Single, {"needle"}, false, false), "who"),
        inColumn(options(Mode::Single, {"needle"}, false, false), "id"),
        inColumn(options(Mode::Multiple, {"needle", "\"needle\"", "\xC3\x89 5"}, true, true, false, true), "2"),
        inColumn(options(Mode::Multiple, {"zzz", "needle"}, false, true, true, true), "note"),
    };
    for (const std::string& file : files) {
        for (std::size_t s = 0; s < searches.size(); ++s) {
            SCOPED_TRACE(file + ", search " + std::to_string(s));
            const Outcome whole = searchFile(searches[s], file, false);
            const Outcome pieces = searchFile(searches[s], file, true);
            EXPECT_EQ(pieces.rows, whole.rows);
            if (!searches[s].entireLine) {
                EXPECT_LT(pieces.peak, 4 * kLongLine) << "bytes held at once";
            }
        }
    }
    EXPECT_EQ(searchFile(searches[0], files[0], true).rows.substr(0, 4), "2:0:");
    EXPECT_EQ(searchFile(searches[2], files[0], true).rows, "0:0:\n");
    const Outcome numbers = searchFile(searches[1], files[3], true);
    EXPECT_EQ(numbers.rows, "2:0:\n");
    EXPECT_LT(numbers.peak, 4 * kLongLine);
    EXPECT_EQ(searchFile(inColumn(options(Mode::Single, {"needle"}, false, true), "note"), files[5], true).rows,
              "2:0:\n5:0:\n9:0:\n");
}

// However few bytes the first read brings, the byte-order mark decides the encoding: a UTF-8 file
// with a mark and a stray Windows-1252 byte reads as UTF-8 (the byte repaired), never as Windows-1252.
TEST_F(LongLineTest, TheMarkIsReadWhateverTheFirstReadHolds) {
    const std::string path = dir.write("marked.csv", "\xEF\xBB\xBF"
                                                      "caf\xE9 x\n");
    const struct {
        const char* name;
        SearchOptions options;
        std::string expected;
    } cases[] = {
        {"one row per file, a Windows-1252 reading", options(Mode::Single, {"caf\xC3\xA9"}, false, false), ""},
        {"one row per file, the mark read as text", options(Mode::Single, {"\xC3\xAF\xC2\xBB"}, false, false), ""},
        {"one row per file, found", options(Mode::Single, {"x"}, false, false), "0:0:\n"},
        {"the line", options(Mode::Single, {"x"}, true, true), "1:0:caf\xEF\xBF\xBD x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(searchFile(c.options, path, false).rows, c.expected);
        for (const std::size_t block : {1, 2, 3, 4, 8, 32}) {
            SCOPED_TRACE(block);
            const CompiledQuery query(c.options);
            FileSearcher searcher(query);
            searcher.setPieceSizes(block, kLongLine);
            Transcript out;
            EXPECT_FALSE(searcher.search(path, out).error.has_value());
            EXPECT_EQ(out.text, c.expected);
        }
    }
}

} // namespace
