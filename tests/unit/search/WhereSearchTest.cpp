#include "search/CompiledQuery.h"
#include "search/FileSearcher.h"
#include "search/SearchEngine.h"

#include "RecordingSink.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gs::search::Mode;
using gs::search::SearchOptions;

SearchOptions where(std::string condition, std::string text = {}, bool reportLines = true) {
    SearchOptions o;
    o.where = std::move(condition);
    o.text = std::move(text);
    o.entireLine = reportLines;
    o.lineNumber = reportLines;
    return o;
}

// The rows of one file searched with blocks of the given size, as the recording sink writes them.
class Transcript final : public gs::search::RowOutput {
public:
    std::string text;
    void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t term) override {
        text += std::to_string(lineNumber) + ":" + std::to_string(term) + ":" + std::string(line) + "\n";
    }
};

std::string searchInBlocks(const SearchOptions& options, const std::string& path, std::size_t block) {
    const gs::search::CompiledQuery query(options);
    gs::search::FileSearcher searcher(query);
    searcher.setPieceSizes(block, gs::search::FileSearcher::kLongLine);
    Transcript out;
    const auto result = searcher.search(path, out);
    EXPECT_FALSE(result.error.has_value());
    return out.text;
}

// The rows of a search with one thread and with two (records may hold line breaks, so rows are not
// counted by lines here).
std::string searchRecords(const SearchOptions& options, const std::vector<std::string>& files) {
    std::string first;
    for (const unsigned threads : {1u, 2u}) {
        RecordingSink sink;
        gs::search::SearchEngine(options, {threads}).run(files, sink);
        if (threads == 1)
            first = sink.transcript;
        else
            EXPECT_EQ(sink.transcript, first) << "two threads differ from one";
    }
    return first;
}

class WhereSearchTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string comma = dir.write("comma.csv", "id,City,amount,note\n"
                                               "1,Bern,1500.50,plain\n"
                                               "2,Basel,99,\"quoted, with Bern\"\n"
                                               "3,bern,2000,\"two\n"
                                               "lines\"\n"
                                               "4,Thun,5000,x\n");
    std::string semicolon = dir.write("semicolon.csv", "id;city;amount\r\n"
                                                       "1;Bern;1500,50\r\n"
                                                       "2;Genf;99,9\r\n");
    std::string tab = dir.write("tab.tsv", "id\tcity\tamount\n1\tBern\t1001,5\n2\tBern\t7\n");
    std::string pipe = dir.write("pipe.csv", "id|city|amount\n1|Bern|1500\n2|Bern|1001,5\n");
    std::string noAmount = dir.write("no-amount.csv", "id,city\n1,Bern\n");
};

TEST_F(WhereSearchTest, EachDelimiterAndItsDecimalSeparator) {
    EXPECT_EQ(searchRecords(where("amount>1000 AND city:bern"), {comma, semicolon, tab, pipe, noAmount}),
              "comma.csv:2:1,Bern,1500.50,plain\n"
              "comma.csv:4:3,bern,2000,\"two\nlines\"\n"
              "semicolon.csv:2:1;Bern;1500,50\n"
              "tab.tsv:2:1\tBern\t1001,5\n"
              "pipe.csv:2:1|Bern|1500\n"
              "no column no-amount.csv\n");
}

TEST_F(WhereSearchTest, HeaderNeverMatchesAndQuotedLineBreaksCarryTheRecord) {
    // The header's own names meet city:city and note:note; the record on lines 4-5 is one record.
    EXPECT_EQ(searchRecords(where("city:city OR note:lines OR note:note"), {comma}),
              "comma.csv:4:3,bern,2000,\"two\nlines\"\n");
    EXPECT_EQ(searchRecords(where("note=\"two\nlines\""), {comma}), "comma.csv:4:3,bern,2000,\"two\nlines\"\n");
}

TEST_F(WhereSearchTest, SearchTextAndConditionAreBothNeeded) {
    EXPECT_EQ(searchRecords(where("amount<1000", "bern"), {comma}), "comma.csv:3:2,Basel,99,\"quoted, with Bern\"\n");
    SearchOptions inColumn = where("amount<1000", "bern");
    inColumn.column = "city";
    EXPECT_EQ(searchRecords(inColumn, {comma}), "");
    inColumn.where = "amount>1000";
    EXPECT_EQ(searchRecords(inColumn, {comma}),
              "comma.csv:2:1,Bern,1500.50,plain\ncomma.csv:4:3,bern,2000,\"two\nlines\"\n");
}

TEST_F(WhereSearchTest, ConditionAloneGivesARowPerRecord) {
    // Without line numbers or lines a search text gives one row a file; a condition one a record.
    EXPECT_EQ(searchRecords(where("amount>0", {}, false), {comma, semicolon}),
              "comma.csv:0:\ncomma.csv:0:\ncomma.csv:0:\ncomma.csv:0:\nsemicolon.csv:0:\nsemicolon.csv:0:\n");
}

TEST_F(WhereSearchTest, TermsGiveARowPerRecordOrPerTerm) {
    SearchOptions o = where("id>1");
    o.mode = Mode::Multiple;
    o.terms = {"lines", "bern"};
    EXPECT_EQ(searchRecords(o, {comma}), "comma.csv:3:2,Basel,99,\"quoted, with Bern\"\n"
                                         "comma.csv:4:3,bern,2000,\"two\nlines\"\n");
    o.matchedTerm = true;
    const gs::search::CompiledQuery query(o);
    gs::search::FileSearcher searcher(query);
    Transcript out;
    searcher.search(comma, out);
    EXPECT_EQ(out.text, "3:1:2,Basel,99,\"quoted, with Bern\"\n"
                        "4:0:3,bern,2000,\"two\nlines\"\n"
                        "4:1:3,bern,2000,\"two\nlines\"\n");
}

TEST_F(WhereSearchTest, PatternsAndWholeWordsTestEachRecord) {
    // A pattern's text is no literal the record must hold; only records that meet the condition count.
    SearchOptions regex = where("amount<3000", "^\\d,B.rn,");
    regex.regex = true;
    EXPECT_EQ(searchRecords(regex, {comma}), "comma.csv:2:1,Bern,1500.50,plain\n"
                                             "comma.csv:4:3,bern,2000,\"two\nlines\"\n");
    regex.matchCase = true;
    EXPECT_EQ(searchRecords(regex, {comma}), "comma.csv:2:1,Bern,1500.50,plain\n");
    regex.column = "city";
    regex.text = "^B\\w+$";
    EXPECT_EQ(searchRecords(regex, {comma}), "comma.csv:2:1,Bern,1500.50,plain\n"
                                             "comma.csv:3:2,Basel,99,\"quoted, with Bern\"\n");

    SearchOptions words = where("id>0", "ber");
    words.wholeWords = true;
    EXPECT_EQ(searchRecords(words, {comma}), "");
    words.text = "with";
    EXPECT_EQ(searchRecords(words, {comma}), "comma.csv:3:2,Basel,99,\"quoted, with Bern\"\n");
}

TEST_F(WhereSearchTest, Windows1252FieldsCompareAsText) {
    const std::string latin = dir.write("latin.csv", "id,city\n1,Z\xFCrich\n2,Zurich\n");
    EXPECT_EQ(searchRecords(where("city=zürich"), {latin}), "latin.csv:2:1,Zürich\n");
    EXPECT_EQ(searchRecords(where("city~^Z.rich$ AND id=1"), {latin}), "latin.csv:2:1,Zürich\n");
}

TEST_F(WhereSearchTest, FoldingIntoAsciiIsNotMissedByTheFastPath) {
    // KELVIN SIGN folds to k: ignoring case the field holds "kelvin" though its bytes do not.
    const std::string kelvin = dir.write("kelvin.csv", "id,unit\n1,\xE2\x84\xAA"
                                                       "elvin\n2,kelvin\n3,other\n");
    EXPECT_EQ(searchRecords(where("unit:kelvin"), {kelvin}), "kelvin.csv:2:1,\xE2\x84\xAA"
                                                             "elvin\nkelvin.csv:3:2,kelvin\n");
}

TEST_F(WhereSearchTest, BlockEdgesChangeNothing) {
    // Records of every shape, many of them spanning lines, across blocks far smaller than a record.
    std::string text = "id,city,amount,note\n";
    for (int i = 0; i < 300; ++i) {
        const std::string city = i % 7 == 0 ? "Bern" : i % 5 == 0 ? "\"Be\nrn\"" : "Thun";
        const std::string note = i % 3 == 0 ? "\"a \"\"q\"\"\nb\nc\"" : i % 4 == 0 ? "\"x,y\"" : "plain Bern";
        text += std::to_string(i) + "," + city + "," + std::to_string(i * 13 % 1000) + "," + note + "\n";
    }
    text += "300,Bern,999,\"never closed\nBern";
    const std::string path = dir.write("many.csv", text);
    // The first condition has a text every match holds (the fast path); the second the same
    // records without one; the third reads every record.
    for (const char* condition :
         {"city:Bern AND amount>500", "(city:Bern OR city:Bern) AND amount>500", "note:b OR amount<20"}) {
        SCOPED_TRACE(condition);
        const std::string whole = searchInBlocks(where(condition), path, gs::search::FileSearcher::kBlockSize);
        EXPECT_FALSE(whole.empty());
        for (const std::size_t block : {std::size_t{7}, std::size_t{64}, std::size_t{1000}})
            EXPECT_EQ(searchInBlocks(where(condition), path, block), whole) << "blocks of " << block;
    }
    EXPECT_EQ(searchInBlocks(where("city:Bern AND amount>500"), path, 64),
              searchInBlocks(where("(city:Bern OR city:Bern) AND amount>500"), path, 64));
}

TEST_F(WhereSearchTest, MalformedQuotesGiveTheRowsOfReadingEveryRecord) {
    // Each condition needs its literal (only records around it are read) and is tested against its
    // own OR with itself, which needs nothing (every record is read).
    struct Case {
        const char* name;
        const char* records; // after the header line h1,h2
        const char* condition;
        const char* rows;
    };
    const Case cases[] = {
        {"text after a closing quote stays with the field", "1,x\n2,\"a\"b\n3,y\n", "h2:ab", "3:0:2,\"a\"b\n"},
        {"the same in the first field, compared whole", "\"a\"b,1\n", "h1=ab", "2:0:\"a\"b,1\n"},
        {"the field spans lines before its closing quote", "1,\",\na\"b\n2,z\n", "h2:ab", "2:0:1,\",\na\"b\n"},
        {"a delimiter before the closing quote, in the literal", "1,\"a,\"b\n", "h2:\"a,b\"", "2:0:1,\"a,\"b\n"},
        {"a quote inside an unquoted field opens nothing", "1,x\"y\n2,ab\n3,\"q\n", "h2:ab", "3:0:2,ab\n"},
        {"a quote never closed runs to the end", "1,\"open\n2,ab\n3,z", "h2:ab", "2:0:1,\"open\n2,ab\n3,z\n"},
        {"a doubled quote keeps one quote", "1,\"a\"\"b\"\n2,ab\n", "h2:ab", "3:0:2,ab\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("malformed.csv", std::string("h1,h2\n") + c.records);
        const std::string condition = c.condition;
        const std::string everyRecord = "(" + condition + ") OR (" + condition + ")";
        const std::string read = searchInBlocks(where(everyRecord), path, gs::search::FileSearcher::kBlockSize);
        EXPECT_EQ(read, c.rows);
        for (const std::size_t block : {gs::search::FileSearcher::kBlockSize, std::size_t{8}})
            EXPECT_EQ(searchInBlocks(where(condition), path, block), read) << "blocks of " << block;
    }
    // A quote left open in the header makes the rest of the file the header, whatever the blocks.
    const std::string openHeader = dir.write("open-header.csv", "h1,\"h2\nab,1\nab,2\n");
    for (const std::size_t block : {gs::search::FileSearcher::kBlockSize, std::size_t{8}})
        EXPECT_EQ(searchInBlocks(where("h1:ab OR h1:x"), openHeader, block), "") << "blocks of " << block;
}

} // namespace
