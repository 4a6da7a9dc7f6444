#include "common/CsvFields.h"

#include <gtest/gtest.h>

namespace {

using Fields = std::vector<std::string>;
using gs::csv::LineState;

TEST(CsvFields, DelimiterFromTheHeaderLine) {
    const struct {
        const char* header;
        char expected;
    } cases[] = {
        {"id,name,price", ','},
        {"id;name;price", ';'},
        {"id\tname\tprice", '\t'},
        {"id|name|price", '|'},
        {"\xEF\xBB\xBFid;name", ';'},
        {"\"a,b\";\"c,d\";e", ';'}, // commas inside quotes do not count
        {"single", ','},
        {"", ','},
        {"a,b;c", ','}, // a tie: the earlier candidate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(gs::csv::detectDelimiter(c.header), c.expected);
    }
}

TEST(CsvFields, SplitsOneLine) {
    const struct {
        const char* line;
        char delimiter;
        Fields expected;
    } cases[] = {
        {"a,b,c", ',', {"a", "b", "c"}},
        {"a,,c,", ',', {"a", "", "c", ""}},
        {"", ',', {""}},
        {"\"x,y\",z", ',', {"x,y", "z"}},
        {"\"say \"\"hi\"\"\",2", ',', {"say \"hi\"", "2"}},
        {"a\"b,c", ',', {"a\"b", "c"}},                  // a quote inside an unquoted field is text
        {"\"ab\"cd,e", ',', {"abcd", "e"}},              // text after a closing quote stays with the field
        {"\"ab\"c\"d,e", ',', {"abc\"d", "e"}},          // ... and a quote in it is text
        {"\"a\"\"b\"c\"\"d", ',', {"a\"bc\"\"d"}},         // doubled only inside the quotes
        {"\"open,to the end", ',', {"open,to the end"}}, // an unclosed quote ends with the line
        {"1,5;2,25;x", ';', {"1,5", "2,25", "x"}},       // decimal commas in a semicolon file
        {"a\tb c\t", '\t', {"a", "b c", ""}},
        {"a,b\r", ',', {"a", "b"}},
        {"\"\",\"\"", ',', {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(gs::csv::splitFields(c.line, c.delimiter), c.expected);
    }
}

TEST(CsvFields, ColumnByNameOrNumber) {
    const std::string header = "\xEF\xBB\xBFId; Name ;Stra\xC3\x9F"
                               "e;\"Price, EUR\"";
    const struct {
        const char* column;
        std::optional<std::size_t> expected;
    } cases[] = {
        {"id", 0},
        {"NAME", 1},
        {"name ", 1},
        {"STRASSE", std::nullopt},
        {"stra\xC3\x9F"
         "e",
         2},
        {"price, eur", 3},
        {"1", 0},
        {"4", 3},
        {"5", std::nullopt},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"missing", std::nullopt},
        {"2x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(gs::csv::columnIndex(header, ';', c.column), c.expected);
    }
    EXPECT_EQ(gs::csv::columnIndex("3,2,1", ',', "1"), 2u) << "a name is looked for before a number";
    EXPECT_EQ(gs::csv::headerNames("\xEF\xBB\xBF\"ab\"c\"d\",x", ','), (Fields{"abc\"d\"", "x"}));
    EXPECT_EQ(gs::csv::columnIndex("id,\"ab\"c\"d", ',', "abc\"d"), 1u);
}

// Reads lines one after another as a search does, and collects the text of one column on each.
std::vector<std::optional<std::string>> columnOnEachLine(const std::vector<std::string>& lines, std::size_t column) {
    std::vector<std::optional<std::string>> found;
    LineState state;
    std::string scratch;
    for (const auto& line : lines) {
        const auto span = gs::csv::locateField(line, ',', column, state);
        found.push_back(span ? std::optional(std::string(gs::csv::fieldText(line, *span, scratch))) : std::nullopt);
    }
    return found;
}

TEST(CsvFields, LocatesAFieldAcrossTheLinesOfARecord) {
    using Found = std::vector<std::optional<std::string>>;
    const std::vector<std::string> lines = {
        "1,plain,85",
        "2,\"two",           // a quoted line break: the record goes on
        "lines, still\",85", // field 1 ends here; field 2 is on this line
        "3,\"a \"\"q\"\"\",86",
        "4,short", // a ragged line: no field 2
        "",
        "5,\"x\",87\r",
        "6,\"\"\"\"",                    // a quoted field of one quote
        "7,\"\"\"left",                  // opens with a quote and goes on ...
        "still \"\"in\"\" quotes\"x,88", // ... and closes before text that stays with it
        "8,5\"\" screen,89",             // quotes in an unquoted field are text, doubled or not
        "9,\"a\"b\"\"c,90",               // after the closing quote, quotes are text
    };
    EXPECT_EQ(columnOnEachLine(lines, 1), (Found{"plain", "two", "lines, still", "a \"q\"", "short", std::nullopt, "x",
                                                 "\"", "\"left", "still \"in\" quotesx", "5\"\" screen",
                                                 "ab\"\"c"}));
    EXPECT_EQ(columnOnEachLine(lines, 2), (Found{"85", std::nullopt, "85", "86", std::nullopt, std::nullopt, "87",
                                                 std::nullopt, std::nullopt, "88", "89", "90"}));
    EXPECT_EQ(columnOnEachLine(lines, 0),
              (Found{"1", "2", std::nullopt, "3", "4", "", "5", "6", "7", std::nullopt, "8", "9"}));
}

TEST(CsvFields, SkippedLinesKeepTheRecordState) {
    LineState state;
    gs::csv::skipLine("1,\"open", ',', state);
    EXPECT_EQ(state, (LineState{1, true}));
    gs::csv::skipLine("still, open", ',', state);
    EXPECT_EQ(state, (LineState{1, true}));
    gs::csv::skipLine("closed\",x,y", ',', state);
    EXPECT_EQ(state, LineState{});
    gs::csv::skipLine("a,\"\"\"\",b", ',', state);
    EXPECT_EQ(state, LineState{});
}

} // namespace
