/*
 * Checks the record filter language of csvwhere. Condition::parse turns an expression into a
 * condition, or fills a ParseError with a position, length and message. A Condition::Binding then
 * ties the condition's column names to a header's fields, and its matches call tests one record
 * given through a FieldSource. The tests also cover the literal every match needs and how
 * RecordFields cuts CSV records, including quoted line breaks. The meets helper runs the whole
 * path of parse, bind and match for one header and one record.
 */
#include "csvwhere/Condition.h"
#include "csvwhere/CsvRecord.h"
#include "csvwhere/FieldValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gs::where::Condition;
using gs::where::ParseError;

// The fields of one record, given to a condition as they are.
class Record final : public gs::where::FieldSource {
public:
    // The whole record text is split at once with the header's delimiter.
    Record(std::string_view text, char delimiter) { m_fields.readAll(text, delimiter); }
    // Gives std::nullopt past the last field, which is how a short record reaches the condition.
    std::optional<std::string_view> field(std::size_t index) override {
        if (index >= m_fields.size())
            return std::nullopt;
        return m_fields[index];
    }

private:
    gs::csv::RecordFields m_fields;
};

// Whether the record, under the header, meets the expression; the header's delimiter is the record's.
bool meets(std::string_view expression, std::string_view header, std::string_view record, char delimiter = ',',
           bool matchCase = false) {
    // A failed parse or bind is recorded as a test failure with its error text, and an expression
    // that did not parse then counts as not met.
    ParseError error;
    const auto condition = Condition::parse(expression, matchCase, error);
    EXPECT_TRUE(condition) << error.describe(expression);
    if (!condition)
        return false;
    gs::csv::RecordFields names;
    names.readAll(header, delimiter);
    Condition::Binding binding(*condition);
    std::string missing;
    // The second argument is true only for semicolon and tab files. The number tests show that it
    // lets a decimal comma count, which comma and bar files do not allow.
    EXPECT_TRUE(binding.bind(names.views(), delimiter == ';' || delimiter == '\t', &missing)) << missing;
    Record fields(record, delimiter);
    return binding.matches(fields);
}

// ":" tests for containing, "=" and "!=" compare the whole field, and "~" applies a regular
// expression; each folds case unless matchCase is set. Values may be quoted, with backslash
// escapes inside. A column may be named in quotes or as #n, counting from 1.
TEST(Condition, TextTestsFollowTheCaseRule) {
    const std::string header = "id,City,Note";
    struct Case {
        const char* expression;
        const char* record;
        bool matchCase;
        bool expected;
    } cases[] = {
        {"city:ern", "1,Bern,x", false, true},
        {"CITY:ERN", "1,Bern,x", false, true},
        {"city:ERN", "1,Bern,x", true, false},
        {"city=bern", "1,Bern,x", false, true},
        {"city=Ber", "1,Bern,x", false, false},
        {"city=Bern", "1, Bern,x", false, false}, // = compares the whole field, blanks included
        {"city!=bern", "1,Bern,x", false, false},
        {"city!=bern", "1,Bern,x", true, true},
        {"city:zürich", "1,ZÜRICH,x", false, true},
        {"city=straße", "1,STRASSE,x", false, false}, // simple folding: ß does not become ss
        {"city~^b.rn$", "1,Bern,x", false, true},
        {"city~^b.rn$", "1,Bern,x", true, false},
        {"city~^\\w+$", "1,Zürich,x", true, true}, // Unicode classes
        {"note:\"a, b\"", "1,Bern,\"say a, b\"", false, true},
        {"note=\"say \\\"hi\\\"\"", "1,Bern,\"say \"\"hi\"\"\"", true, true},
        {"note:\"line\nnext\"", "1,Bern,\"a line\nnext\"", true, true},
        {"\"city\":bern", "1,Bern,x", false, true},
        {"#2=bern", "1,Bern,x", false, true},
        {"#3:x", "1,Bern", false, false}, // a record without the field fails every test on it
        {"NOT #3:x", "1,Bern", false, true},
        {"city:\"\"", "1,Bern,x", false, true},
    };
    // The record is read with the same delimiter as the header, so a quoted field holding commas
    // stays one field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(meets(c.expression, header, c.record, ',', c.matchCase), c.expected) << c.record;
    }
}

// A number is a plain decimal with an optional sign, and blanks around it are trimmed; exponents
// and grouping never match. A date is YYYY-MM-DD, optionally followed by T or a space and HH:MM or
// HH:MM:SS, and must be a real calendar day. A field that is neither fails the comparison, so NOT
// makes it hold.
TEST(Condition, NumbersAndDatesCompareByValue) {
    struct Case {
        const char* expression;
        const char* header;
        const char* record;
        char delimiter;
        bool expected;
    } cases[] = {
        {"amount>1000", "amount", "1000.01", ',', true},
        {"amount>1000", "amount", "999.99", ',', false},
        {"amount>1000", "amount", "  2000  ", ',', true}, // blanks trimmed
        {"amount>=1000", "amount", "1000", ',', true},
        {"amount<-2.5", "amount", "-3", ',', true},
        {"amount<=-2.5", "amount", "+1", ',', false},
        {"amount>1000", "amount", "abc", ',', false},        // no number never matches
        {"NOT amount>1000", "amount", "abc", ',', true},     // ... and its negation holds
        {"amount>1000", "amount", "1e5", ',', false},        // only plain decimals
        {"amount>1000", "amount", "1,000.5", ',', false},    // no grouping
        {"amount>1000", "id;amount", "1;1000,5", ';', true}, // decimal comma with ;
        {"amount>1000", "id\tamount", "1\t1000,5", '\t', true},
        {"amount>1000", "id;amount", "1;1000.5", ';', true},
        {"amount>1000", "id|amount", "1|1000,5", '|', false}, // not with |
        {"amount>9", "id,amount", "1,\"10,5\"", ',', false},  // nor with ,
        {"d>2021-01-01", "d", "2021-01-02", ',', true},
        {"d>2021-01-01", "d", "2021-01-01", ',', false},
        {"d>=2021-01-01", "d", "2021-01-01", ',', true},
        {"d>2021-01-01", "d", "2021-01-01T00:01", ',', true},
        {"d<2021-01-01T12:00", "d", "2021-01-01 11:59:59", ',', true},
        {"d<2021-01-01T12:00:30", "d", "2021-01-01T12:00:31", ',', false},
        {"d>2021-01-01", "d", "2021-02-30", ',', false}, // no such day
        {"d>2021-01-01", "d", "01/02/2021", ',', false},
        {"d>2021-01-01", "d", "2021-01-02Z", ',', false},
        {"d<2000-01-01", "d", "1999-12-31", ',', true},
        {"d>2020-02-28", "d", "2020-02-29", ',', true}, // a leap day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " on " + c.record);
        EXPECT_EQ(meets(c.expression, c.header, c.record, c.delimiter), c.expected);
    }
}

// NOT binds tightest, then AND, then OR. Keywords are read without regard to case, and "AND("
// needs no blank before the parenthesis.
TEST(Condition, NotBindsTighterThanAndTighterThanOr) {
    const std::string header = "a,b,c";
    struct Case {
        const char* expression;
        const char* record;
        bool expected;
    } cases[] = {
        {"a=1 OR b=1 AND c=1", "1,0,0", true}, // a OR (b AND c)
        {"(a=1 OR b=1) AND c=1", "1,0,0", false},
        {"a=1 or b=1 and c=1", "0,1,0", false},
        {"NOT a=1 AND b=1", "0,1,0", true}, // (NOT a) AND b
        {"NOT (a=1 AND b=1)", "1,0,0", true},
        {"NOT a=1 OR b=1", "1,1,0", true},
        {"not not a=1", "1,0,0", true},
        {"a=1 AnD b=0 aNd c=0", "1,0,0", true},
        {"((a=1))", "1,0,0", true},
        {"a=0 OR b=0 OR c=1", "1,1,1", true},
        {"a=1 AND(b=0)", "1,0,0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(meets(c.expression, header, c.record), c.expected) << c.record;
    }
}

// columnNames lists names in the order they appear, a quoted name without its quotes and a column
// number as written. bind matches names ignoring case and the blanks around header fields, and
// extra header fields do no harm. On failure, missing names the column it could not place. The
// same binding is bound again for each header.
TEST(Condition, ColumnsAreFoundInTheHeaderIgnoringCase) {
    ParseError error;
    const auto condition = Condition::parse("\"Order Date\">2020-01-01 AND city:x OR #4:y", false, error);
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->columnNames(), (std::vector<std::string>{"Order Date", "city", "#4"}));
    Condition::Binding binding(*condition);
    std::string missing;
    const std::vector<std::string_view> full{"CITY", " order date ", "x", "y"};
    EXPECT_TRUE(binding.bind(full, false, &missing));
    const std::vector<std::string_view> noCity{"town", "order date", "x", "y"};
    EXPECT_FALSE(binding.bind(noCity, false, &missing));
    EXPECT_EQ(missing, "city");
    const std::vector<std::string_view> narrow{"city", "order date"};
    EXPECT_FALSE(binding.bind(narrow, false, &missing));
    EXPECT_EQ(missing, "#4");
}

// position and length mark the offending token, counting from 0. Where the expression ends too
// early, the mark is one character at the end, as with "city:Bern AND" at 13. A value the
// comparison cannot read is marked whole, so "2021-13-01" spans 10 characters starting at 2.
TEST(Condition, InvalidExpressionsPointAtTheOffendingToken) {
    struct Case {
        const char* expression;
        std::size_t position;
        std::size_t length;
        const char* says;
    } cases[] = {
        {"", 0, 1, "expected a column"},
        {"city", 0, 4, "expected an operator"},
        {"city Bern", 5, 4, "expected an operator"},
        {"city:", 4, 1, "expected a value"},
        {"city:Bern AND", 13, 1, "expected a column"},
        {"city:Bern amount>1", 10, 8, "expected AND, OR or the end"},
        {"city:Bern)", 9, 1, "\")\" without \"(\""},
        {"(city:Bern", 0, 1, "\"(\" without \")\""},
        {"amount>abc", 7, 3, "compares with a number"},
        {"amount>1,5", 7, 3, "compares with a number"},
        {"d<2021-13-01", 2, 10, "compares with a number"},
        {"city:\"Bern", 5, 5, "not closed"},
        {"#0:x", 0, 4, "column number"},
        {"#:x", 0, 3, "column number"},
        {"city~\"(ab\"", 9, 1, "not valid"},
        {"city~(ab", 5, 1, "expected a value"}, // a bare word holds no parenthesis
        {"city:", 4, 1, "expected a value"},
        {"NOT", 3, 1, "expected a column"},
        {"a:1 OR OR b:2", 7, 2, "expected a column"},
        {"a:1 AND", 7, 1, "expected a column"},
        {"\"\":x", 0, 2, "cannot be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ParseError error;
        const auto condition = Condition::parse(c.expression, false, error);
        ASSERT_FALSE(condition);
        EXPECT_EQ(error.position, c.position) << error.message;
        EXPECT_EQ(error.length, c.length) << error.message;
        EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
    }
}

// Blanks may stand on either side of an operator, and a quoted value holding a blank is looked for
// as one piece inside the field.
TEST(Condition, OperatorsAreReadLongestFirst) {
    // "=>1": the operator =, then the bare word ">1".
    EXPECT_TRUE(meets("a=>1", "a", ">1"));
    EXPECT_TRUE(meets("a>=1", "a", "1"));
    EXPECT_TRUE(meets("a != 1", "a", "2"));
    EXPECT_TRUE(meets("a : \"x y\"", "a", "ax yb"));
}

// The position counts characters, with ü as one, so "viel" starts at character 22 counting from 0
// and is reported as 23. The caret line indents 2 spaces for the echoed expression plus 22, then
// puts one caret under each of the token's 4 characters.
TEST(Condition, DescriptionShowsACaretUnderTheToken) {
    ParseError error;
    ASSERT_FALSE(Condition::parse("ort:Zürich AND betrag>viel", false, error));
    EXPECT_EQ(error.describe("ort:Zürich AND betrag>viel"),
              "Invalid condition at character 23: \">\" compares with a number (such as 1000 or -2.5) or a date "
              "(YYYY-MM-DD, optionally with HH:MM or HH:MM:SS), not \"viel\"\n"
              "  ort:Zürich AND betrag>viel\n" +
                  std::string(2 + 22, ' ') + "^^^^\n");
}

// A literal is offered only when every match must contain it: a contains or equals test joined by
// AND to the rest. OR, NOT, != and ~ give none on their own, a test inside an OR branch gives
// none, and an empty value is never offered.
TEST(Condition, RequiredLiteralComesOnlyFromWhatEveryMatchNeeds) {
    struct Case {
        const char* expression;
        std::optional<std::string> literal;
    } cases[] = {
        {"amount>1000 AND city:Bern", "Bern"},
        {"city=Zurich AND note:ab", "Zurich"},
        {"city:Bern OR city:Basel", std::nullopt},
        {"NOT city:Bern", std::nullopt},
        {"city!=Bern", std::nullopt},
        {"city~Bern", std::nullopt},
        {"(city:Bern OR x:y) AND note:urgent", "urgent"},
        {"amount>1000", std::nullopt},
        {"city:\"\" AND amount>1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ParseError error;
        const auto condition = Condition::parse(c.expression, false, error);
        ASSERT_TRUE(condition);
        EXPECT_EQ(condition->requiredLiteral(), c.literal);
    }
}

// A keyword counts only where the grammar expects one, so "not" before ":" is a column, and "NOT
// not=y" negates a test on that column. A longer word that starts with a keyword is a plain name.
// Bare names may hold dots, hyphens and underscores and are matched to the header without regard
// to case.
TEST(Condition, KeywordsAndColumnsNamedLikeThem) {
    // A column may be called "not" or "or"; a keyword is one only where the grammar expects it.
    EXPECT_TRUE(meets("not:x", "not,or", "x,y"));
    EXPECT_TRUE(meets("or=y AND not=x", "not,or", "x,y"));
    EXPECT_TRUE(meets("NOT not=y", "not,or", "x,y"));
    EXPECT_TRUE(meets("nothing=x", "nothing", "x"));
    EXPECT_TRUE(meets("a.b-c_d:x", "A.B-C_D", "x"));
}

// read returns where the next record starts, line break included, or nullptr when a quote is still
// open at the end. recordEnd must find the same place without keeping the fields. A CR LF inside
// quotes comes out as LF, and text without a final break is a complete record.
TEST(CsvRecord, ReadsQuotedFieldsAcrossLines) {
    struct Case {
        const char* text;
        std::vector<std::string> fields;
        std::size_t length; // of the record, its line break included; 0: not complete
    } cases[] = {
        {"a,b,c\nnext", {"a", "b", "c"}, 6},
        {"a,b\r\nnext", {"a", "b"}, 5},
        {"\"a,b\",c\n", {"a,b", "c"}, 8},
        {"\"x\ny\",z\n", {"x\ny", "z"}, 8},
        {"\"x\r\ny\",z\r\n", {"x\ny", "z"}, 10},
        {"\"say \"\"hi\"\"\"\n", {"say \"hi\""}, 13},
        {"\"ab\"c\"d,e\n", {"abc\"d", "e"}, 10},
        {"a\"b,c\n", {"a\"b", "c"}, 6},
        {"\n", {""}, 1},
        {",\n", {"", ""}, 2},
        {"\"open,\nstill", {}, 0},
        {"last", {"last"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string_view text(c.text);
        gs::csv::RecordFields fields;
        const char* next = fields.read(text.data(), text.data() + text.size(), ',');
        const char* end = gs::csv::recordEnd(text.data(), text.data() + text.size(), ',');
        EXPECT_EQ(next, end);
        if (c.length == 0) {
            EXPECT_EQ(next, nullptr);
            continue;
        }
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(static_cast<std::size_t>(next - text.data()), c.length);
        EXPECT_EQ(std::vector<std::string>(fields.views().begin(), fields.views().end()), c.fields);
    }
    gs::csv::RecordFields open;
    // readAll takes an unclosed quote to the end of the text as one field, line break and
    // delimiter included.
    open.readAll("\"never closed,\nat all", ',');
    EXPECT_EQ(std::vector<std::string>(open.views().begin(), open.views().end()),
              (std::vector<std::string>{"never closed,\nat all"}));
}

} // namespace
