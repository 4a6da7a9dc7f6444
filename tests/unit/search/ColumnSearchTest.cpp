/*
 * Checks that a search limited to one CSV column matches only inside that field's text. Delimiters
 * inside quotes belong to the field, a doubled quote reads as one quote, records spanning lines
 * are followed, and the header line never matches. The fixture files mix comma and semicolon
 * delimiters, LF and CR LF endings, and a file without the column, which the expected transcripts
 * list as a "no column" row. Further tests cover decoded encodings, record state carried across
 * read blocks, and the wording of columnNotice.
 */
#include "search/ColumnNotice.h"
#include "search/FileSearcher.h"
#include "search/SearchEngine.h"

#include "RecordingSink.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gs::search::Mode;
using gs::search::SearchEngine;
using gs::search::SearchOptions;

// Single mode takes only the first entry as its text, so it needs at least one entry; Multiple
// keeps every entry as a term. reportLines sets both entireLine and lineNumber, so with it false
// the expected rows read "a.csv:0:", with neither the line nor its number.
SearchOptions inColumn(std::string column, std::vector<std::string> termsOrText, Mode mode, bool matchCase = false,
                       bool reportLines = true) {
    SearchOptions o;
    o.mode = mode;
    if (mode == Mode::Single)
        o.text = termsOrText.front();
    else
        o.terms = std::move(termsOrText);
    o.column = std::move(column);
    o.entireLine = reportLines;
    o.lineNumber = reportLines;
    o.matchCase = matchCase;
    return o;
}

SearchOptions single(std::string column, std::string text, bool matchCase = false, bool reportLines = true) {
    return inColumn(std::move(column), {std::move(text)}, Mode::Single, matchCase, reportLines);
}

SearchOptions multiple(std::string column, std::vector<std::string> terms, bool matchCase = false,
                       bool reportLines = true) {
    return inColumn(std::move(column), std::move(terms), Mode::Multiple, matchCase, reportLines);
}

// Members are initialized in declaration order, so dir exists before a, b and c are written into
// it; declaring dir after them would write through an unconstructed TempDir.
class ColumnSearchTest : public ::testing::Test {
protected:
    TempDir dir;
    // Commas, a quoted delimiter, a quoted line break in the second column, doubled quotes.
    std::string a = dir.write("a.csv", "id,Name,Note\n"
                                       "1,Kestrel,plain note\n"
                                       "2,brook,\"kestrel, in quotes\"\n"
                                       "3,\"Kestrel\n"
                                       "Moor\",\"second line kestrel\"\n"
                                       "4,x,\"a \"\"kestrel\"\" quoted\"\n");
    // Semicolons, CR LF, a quoted line break in the first column.
    std::string b = dir.write("b.csv", "Note;Name\r\n"
                                       "kestrel;other\r\n"
                                       "\"multi\r\n"
                                       "line kestrel\";KESTREL\r\n");
    // No column called Name, and only two columns.
    std::string c = dir.write("c.csv", "id,city\n1,Kestrel\n");
};

TEST_F(ColumnSearchTest, MatchesOnlyWithinTheColumn) {
    const struct {
        const char* name;
        SearchOptions options;
        std::string expected;
    } cases[] = {
        {"by name, ignoring case", single("name", "kestrel"),
         "a.csv:2:1,Kestrel,plain note\na.csv:4:3,\"Kestrel\nb.csv:4:line kestrel\";KESTREL\nno column c.csv\n"},
        {"matching case", single("NAME", "Kestrel", true),
         "a.csv:2:1,Kestrel,plain note\na.csv:4:3,\"Kestrel\n"
         "no column c.csv\n"},
        {"by number, where the third column exists", single("3", "kestrel"),
         "a.csv:3:2,brook,\"kestrel, in quotes\"\na.csv:5:Moor\",\"second line kestrel\"\n"
         "a.csv:6:4,x,\"a \"\"kestrel\"\" quoted\"\nno column b.csv\nno column c.csv\n"},
        {"a delimiter inside quotes belongs to the field", single("note", ", in"),
         "a.csv:3:2,brook,\"kestrel, in quotes\"\nno column c.csv\n"},
        {"text across two fields is in neither", single("note", "brook,"), "no column c.csv\n"},
        {"a doubled quote is one quote", single("note", "\"kestrel\""),
         "a.csv:6:4,x,\"a \"\"kestrel\"\" quoted\"\n"
         "no column c.csv\n"},
        {"a doubled quote is not two", single("note", "\"\"kestrel"), "no column c.csv\n"},
        {"the line a quoted line break leads to", single("name", "moor"),
         "a.csv:5:Moor\",\"second line kestrel\"\n"
         "no column c.csv\n"},
        {"the same line, another column", single("note", "line"),
         "a.csv:5:Moor\",\"second line kestrel\"\nb.csv:4:line kestrel\";KESTREL\nno column c.csv\n"},
        {"the header line never matches", single("name", "name"), "no column c.csv\n"},
        {"the header line never matches, by number", single("1", "note"), ""},
        {"multiple: one row per term in the field", multiple("Name", {"kestrel", "moor", "KESTREL"}),
         "a.csv:2:1,Kestrel,plain note\na.csv:2:1,Kestrel,plain note\na.csv:4:3,\"Kestrel\na.csv:4:3,\"Kestrel\n"
         "a.csv:5:Moor\",\"second line kestrel\"\nb.csv:4:line kestrel\";KESTREL\nb.csv:4:line kestrel\";KESTREL\n"
         "no column c.csv\n"},
        {"multiple, matching case", multiple("Name", {"Kestrel", "KESTREL", "plain"}, true),
         "a.csv:2:1,Kestrel,plain note\na.csv:4:3,\"Kestrel\nb.csv:4:line kestrel\";KESTREL\nno column c.csv\n"},
        {"multiple, neither option: a row per matching line", multiple("name", {"kestrel", "moor"}, false, false),
         "a.csv:0:\na.csv:0:\na.csv:0:\nb.csv:0:\nno column c.csv\n"},
        {"single, neither option: a row per file", single("name", "kestrel", false, false),
         "a.csv:0:\nb.csv:0:\nno column c.csv\n"},
        {"a blank column is the whole line", single("  ", "city"), "c.csv:1:id,city\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(search(each.options, {a, b, c}), each.expected);
    }
}

// A match is looked for in the field's text, where a doubled quote is one quote and a quote after
// the closing quote is text: neither hides a match that the line's bytes do not hold as such.
TEST_F(ColumnSearchTest, MatchesAcrossQuotesThatTheFieldFolds) {
    const std::string q = dir.write("q.csv", "id,desc\n"
                                             "1,\"5\"\" pipe, steel\"\n"
                                             "2,\"ab\"c\"d\"\n"
                                             "3,\",\"\",x\"\n"
                                             "4,\"mul\"\"ti\n"
                                             "li\"\"ne\"z,5\" pipe\n");
    const struct {
        const char* name;
        SearchOptions options;
        std::string expected;
    } cases[] = {
        {"a doubled quote in a well-formed field", single("desc", "5\" pipe"),
         "q.csv:2:1,\"5\"\" pipe, steel\"\n"},
        {"matching case", single("DESC", "5\" pipe", true), "q.csv:2:1,\"5\"\" pipe, steel\"\n"},
        {"text on both sides of the closing quote", single("desc", "bc\"d"), "q.csv:3:2,\"ab\"c\"d\"\n"},
        {"a quote between delimiters inside quotes", single("desc", ",\","), "q.csv:4:3,\",\"\",x\"\n"},
        {"on each line of a record", multiple("desc", {"l\"ti", "i\"ne", "nez", "\"\""}),
         "q.csv:5:4,\"mul\"\"ti\nq.csv:6:li\"\"ne\"z,5\" pipe\nq.csv:6:li\"\"ne\"z,5\" pipe\n"},
        {"not in another column", single("id", "5\" pipe"), ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(search(each.options, {q}), each.expected);
    }
}

// The field is read from the decoded text: Windows-1252 and UTF-16 files alike, header names too.
TEST_F(ColumnSearchTest, DecodedFiles) {
    // Windows-1252 bytes (ß, ü) are decoded before matching, so UTF-8 terms and header names find
    // them, and rows come out in UTF-8. u.csv also has an Ort column, but no Zürich in it, so it
    // gives no row.
    const std::string w = dir.write("w.csv", "Stra\xDF"
                                             "e;Ort\n1;Z\xFCrich\nZ\xFCrich;Basel\n");
    // UTF-16 little-endian with its byte-order mark, each ASCII unit followed by a zero byte.
    // Subtracting one from sizeof drops only the literal's implicit terminator and keeps the
    // explicit zero after the last LF.
    static const char utf16[] = "\xFF\xFE"
                                "N\0a\0m\0e\0,\0O\0r\0t\0\n\0"
                                "1\0,\0\"\0G\0e\0n\0\xE8\0v\0e\0\"\0\n\0";
    const std::string u = dir.write("u.csv", std::string_view(utf16, sizeof utf16 - 1));
    EXPECT_EQ(search(single("ORT", "z\xC3\xBCrich"), {w, u}), "w.csv:2:1;Z\xC3\xBCrich\n");
    EXPECT_EQ(search(single("stra\xC3\x9F"
                            "e",
                            "Z\xC3\xBCrich", true),
                     {w}),
              "w.csv:3:Z\xC3\xBCrich;Basel\n");
    // Ignoring case, the uppercase È of the term matches the è decoded from the file.
    EXPECT_EQ(search(single("ort", "GEN\xC3\x88VE"), {u}), "u.csv:2:1,\"Gen\xC3\xA8ve\"\n");
}

// Records that span lines, many of them, across the blocks a file is read in: the record state
// carries from block to block, and quoted fields that close on their own line are passed over.
TEST_F(ColumnSearchTest, RecordStateAcrossBlocks) {
    // Records are added until the file exceeds three read blocks, while the expected transcripts
    // for the note and who columns are built line by line.
    std::string text = "id,note,who\n";
    std::string inNote;
    std::string inWho;
    std::size_t lineNumber = 1;
    auto add = [&](const std::string& line, bool note, bool who) {
        text += line + "\n";
        const std::string row = "many.csv:" + std::to_string(++lineNumber) + ":" + line + "\n";
        inNote += note ? row : "";
        inWho += who ? row : "";
    };
    for (std::size_t record = 0; text.size() < 3 * gs::search::FileSearcher::kBlockSize; ++record) {
        const std::string n = std::to_string(record);
        // Every third record spans two lines. Its quoted note holds kestrel on both lines, with a
        // doubled quote at the start of the second line; who holds kestrel only on the second.
        if (record % 3 == 2) {
            add(n + ",\"first kestrel", true, false);
            add("\"\"second\"\", kestrel\",kestrel " + n, true, true);
        } else {
            // One-line records whose quoted fields open and close on the same line, with a comma
            // in note and a doubled quote in who.
            add(n + ",\"one line, kestrel\",\"kestrel\"\" " + n + "\"", true, true);
        }
    }
    const std::string f = dir.write("many.csv", text);
    EXPECT_EQ(search(single("who", "kestrel"), {f}), inWho);
    EXPECT_EQ(search(single("note", "KESTREL"), {f}), inNote);
    // The id column never holds kestrel, so no row is expected.
    EXPECT_EQ(search(single("id", "kestrel"), {f}), "");
}

// Paths are counted once each and the list is cut at the limit. In the third case four distinct
// files with a limit of 2 list two of them and "and 2 more."; an empty list gives empty text.
TEST(ColumnNotice, NamesEachFileOnceAndCutsLongLists) {
    using gs::search::columnNotice;
    EXPECT_EQ(columnNotice("city", {}, 10), "");
    EXPECT_EQ(columnNotice("city", {"/a.csv", "/a.csv"}, 10),
              "No column \"city\" in 1 file (no rows from it):\n/a.csv\n");
    EXPECT_EQ(columnNotice("3", {"/a.csv", "/b.csv", "/a.csv", "/c.csv", "/d.csv"}, 2),
              "No column \"3\" in 4 files (no rows from them):\n/a.csv\n/b.csv\nand 2 more.\n");
}

} // namespace
