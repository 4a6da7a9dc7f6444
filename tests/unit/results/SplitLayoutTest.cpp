/*
 * Checks the split layout, which breaks each matched line into fields named from its file's first
 * line, and the rule that decides which fields become number cells. layOutSplitSheets asks a
 * HeaderReader for each path's header line. It keeps the header's names only when every path's
 * header was read and all of them match; otherwise it names the columns Field 1 onwards. Number
 * fields go through SheetSink::number along with their count of decimals. readHeaderLine is the
 * reader for real files, and its tests write files into a temporary folder.
 */
#include "results/SplitLayout.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sys/stat.h>

using namespace gs::results;

namespace {

// Writes every call as one line: "sheet N", "R,C text", "R,C #value/decimals", "width C W".
class RecordingSheetSink final : public SheetSink {
public:
    explicit RecordingSheetSink(bool widths = false) : m_widths(widths) {}
    void beginSheet(std::size_t sheet) override { transcript += "sheet " + std::to_string(sheet) + "\n"; }
    void cell(std::size_t row, std::size_t column, std::string_view text) override {
        transcript += std::to_string(row) + "," + std::to_string(column) + " " + std::string(text) + "\n";
    }
    void number(std::size_t row, std::size_t column, double value, int decimals) override {
        char n[64];
        // %.17g prints enough digits to tell any two doubles apart, so the transcript shows
        // exactly the value that was passed, followed by the decimals after the slash.
        std::snprintf(n, sizeof n, "#%.17g/%d", value, decimals);
        transcript += std::to_string(row) + "," + std::to_string(column) + " " + n + "\n";
    }
    void columnWidth(std::size_t column, double width) override {
        if (!m_widths)
            return;
        char w[32];
        std::snprintf(w, sizeof w, "%g", width);
        transcript += "width " + std::to_string(column) + " " + w + "\n";
    }
    std::string transcript;

private:
    bool m_widths;
};

const std::vector<std::string> kThreeHeaders = {"Results", "Line number", "Line contents"};

// Header lines by path; a path missing here cannot be read. Counts the reads.
struct Headers {
    std::map<std::string, std::string> lines;
    // Counts every path asked about, whether found or not, so a test can check that each file is
    // read only once.
    std::map<std::string, int> reads;
    HeaderReader reader() {
        // The lambda captures this, so the Headers object must outlive every reader it hands out;
        // in these tests it lives on the stack for the whole layout call. A path missing from
        // lines yields nullopt, the answer an unreadable file gives.
        return [this](const std::string& path) -> std::optional<std::string> {
            ++reads[path];
            const auto it = lines.find(path);
            return it == lines.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    }
};

} // namespace

TEST(SplitLayout, NumberRule) {
    struct Case {
        const char* text;
        bool number;
        double value = 0;
        int decimals = 0;
    };
    // The accepted cases are an optional minus, digits with no leading zero unless the whole
    // integer part is a single 0, and an optional point with at least one digit after it. Decimals
    // count the digits written after the point, so 1.50 gives 2. Rejected are more than 15
    // significant digits, more than 30 decimals, negative zero, exponents, commas, blanks, a plus
    // sign and any other text.
    const Case cases[] = {
        {"0", true, 0, 0},
        {"0.5", true, 0.5, 1},
        {"-3", true, -3, 0},
        {"1.50", true, 1.5, 2},
        {"0.05", true, 0.05, 2},
        {"74155.71", true, 74155.71, 2},
        {"123456789012345", true, 123456789012345.0, 0}, // 15 significant digits
        {"0.000000000000000000000000000001", true, 1e-30, 30},
        {"12345678901234.5", true, 12345678901234.5, 1},
        {"1234567890123456", false}, // 16 digits would not all be kept
        {"1234567890123.456", false},
        {"0.0000000000000000000000000000001", false}, // more decimals than a format shows
        {"007", false},
        {"00", false},
        {"01.5", false},
        {"-0", false},
        {"-0.0", false},
        {"1e5", false},
        {"1,5", false},
        {" 12", false},
        {"12 ", false},
        {"12.", false},
        {".5", false},
        {"+5", false},
        {"-", false},
        {"", false},
        {"1.2.3", false},
        {"=1+2", false},
        {"0x1F", false},
        {"inf", false},
        {"1'000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto number = numberField(c.text);
        ASSERT_EQ(number.has_value(), c.number);
        if (number) {
            // Compared with ==, so the parse must give the very double that the literal in the
            // case gives.
            EXPECT_EQ(number->value, c.value);
            EXPECT_EQ(number->decimals, c.decimals);
        }
    }
}

TEST(SplitLayout, Layouts) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> headers;
        TextGrid grid;
        std::string expected;
    };
    // In the first case both headers match, so the fields are named id, zip, amount and note.
    // 08001 stays text for its leading zero and 1e5 for its exponent, and the empty last field of
    // /b.csv writes no cell. In the second case the widest line has three fields, so the names run
    // to Field 3.
    const Case cases[] = {
        {"a shared header names the fields; numbers become number cells, the rest stays as written",
         {{"/a.csv", "id,zip,amount,note"}, {"/b.csv", "id,zip,amount,note"}},
         TextGrid(kThreeHeaders, {{{"/a.csv", "2", "17,08001,1.50,=SUM(A1)"}}, {{"/b.csv", "9", "-3,1e5,0,"}}}),
         "sheet 0\n0,0 Results\n0,1 Line number\n0,2 id\n0,3 zip\n0,4 amount\n0,5 note\n"
         "1,0 /a.csv\n1,1 2\n1,2 #17/0\n1,3 08001\n1,4 #1.5/2\n1,5 =SUM(A1)\n"
         "2,0 /b.csv\n2,1 9\n2,2 #-3/0\n2,3 1e5\n2,4 #0/0\n"},
        {"differing headers: Field 1 to the widest line's count",
         {{"/a.csv", "id,name"}, {"/b.csv", "id,city"}},
         TextGrid(kThreeHeaders, {{{"/a.csv", "2", "1,x"}}, {{"/b.csv", "2", "2,y,z"}}}),
         "sheet 0\n0,0 Results\n0,1 Line number\n0,2 Field 1\n0,3 Field 2\n0,4 Field 3\n"
         "1,0 /a.csv\n1,1 2\n1,2 #1/0\n1,3 x\n2,0 /b.csv\n2,1 2\n2,2 #2/0\n2,3 y\n2,4 z\n"},
        {"a file that cannot be read shares no header; its delimiter comes from its first matched line",
         {{"/a.csv", "id;name"}},
         TextGrid(kThreeHeaders, {{{"/a.csv", "2", "1;x,y"}}, {{"/gone.csv", "5", "u;v;w"}}}),
         "sheet 0\n0,0 Results\n0,1 Line number\n0,2 Field 1\n0,3 Field 2\n0,4 Field 3\n"
         "1,0 /a.csv\n1,1 2\n1,2 #1/0\n1,3 x,y\n2,0 /gone.csv\n2,1 5\n2,2 u\n2,3 v\n2,4 w\n"},
        {"ragged lines under a shared header: short lines end early, long ones get Field n",
         {{"/a.csv", "a,b,c"}},
         TextGrid(kThreeHeaders, {{{"/a.csv", "2", "x"}}, {{"/a.csv", "3", "x,,z,extra"}}}),
         "sheet 0\n0,0 Results\n0,1 Line number\n0,2 a\n0,3 b\n0,4 c\n0,5 Field 4\n"
         "1,0 /a.csv\n1,1 2\n1,2 x\n2,0 /a.csv\n2,1 3\n2,2 x\n2,4 z\n2,5 extra\n"},
        {"quoted fields hold delimiters and doubled quotes; a header with a byte order mark",
         {{"/q.csv", "\xEF\xBB\xBFname,\"a,b\""}},
         TextGrid(kThreeHeaders, {{{"/q.csv", "4", "\"Hoffmann, Thomas\",\"say \"\"hi\"\"\""}}}),
         "sheet 0\n0,0 Results\n0,1 Line number\n0,2 name\n0,3 a,b\n"
         "1,0 /q.csv\n1,1 4\n1,2 Hoffmann, Thomas\n1,3 say \"hi\"\n"},
        {"after a closing quote, text and its quotes stay with the field, in the header too",
         {{"/m.csv", "\"n\"o\"te\",id"}},
         TextGrid(kThreeHeaders, {{{"/m.csv", "3", "\"ab\"c\"d,7"}}}),
         "sheet 0\n0,0 Results\n0,1 Line number\n0,2 no\"te\"\n0,3 id\n"
         "1,0 /m.csv\n1,1 3\n1,2 abc\"d\n1,3 #7/0\n"},
        {"a semicolon file with decimal commas: the commas stay in their field, which stays text",
         {{"/eu.csv", "id;price;qty"}},
         TextGrid(kThreeHeaders, {{{"/eu.csv", "2", "7;1,5;12\r"}}}),
         "sheet 0\n0,0 Results\n0,1 Line number\n0,2 id\n0,3 price\n0,4 qty\n"
         "1,0 /eu.csv\n1,1 2\n1,2 #7/0\n1,3 1,5\n1,4 #12/0\n"},
        {"a Term column stays before the fields",
         {{"/a.csv", "k,v"}},
         TextGrid({"Results", "Line number", "Term", "Line contents"}, {{{"/a.csv", "2", "85", "x,85"}}}),
         "sheet 0\n0,0 Results\n0,1 Line number\n0,2 Term\n0,3 k\n0,4 v\n"
         "1,0 /a.csv\n1,1 2\n1,2 85\n1,3 x\n1,4 #85/0\n"},
        {"without line contents there is nothing to split",
         {{"/a.csv", "k,v"}},
         TextGrid({"Results", "Line number"}, {{{"/a.csv", "2"}}}),
         "sheet 0\n0,0 Results\n0,1 Line number\n1,0 /a.csv\n1,1 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Headers headers{c.headers, {}};
        // This sink records no widths, so the expected transcripts hold cells alone.
        RecordingSheetSink sink;
        // No options are set, so the default sheet row limit applies and each expected transcript
        // holds a single sheet.
        layOutSplitSheets(c.grid, sink, {}, nullptr, headers.reader());
        EXPECT_EQ(sink.transcript, c.expected);
    }
}

TEST(SplitLayout, EachFileIsReadOnceAndFurtherSheetsRepeatTheHeader) {
    Headers headers{{{"/a.csv", "n,t"}, {"/b.csv", "n,t"}}, {}};
    TextGrid grid({"Results", "Line contents"},
                  {{{"/a.csv", "1,x"}}, {{"/a.csv", "2,y"}}, {{"/b.csv", "3,z"}}, {{"/a.csv", "44,w"}}});
    // Widths are recorded here. Column 1 holds the one-letter name n and the one-digit numbers 1
    // and 2, so its width is 2 on sheet 0; on sheet 1 the two digits of 44 make it 3.
    RecordingSheetSink sink(true);
    SheetLayoutOptions options;
    // Three rows per sheet, header included, leave room for two grid rows, so the four lines fill
    // two sheets and the header row is written again on sheet 1.
    options.sheetRowLimit = 3;
    const SheetLayoutReport report = layOutSplitSheets(grid, sink, options, nullptr, headers.reader());
    EXPECT_EQ(report.sheets, 2u);
    // /a.csv has lines on both sheets, yet its header is read only once.
    EXPECT_EQ(headers.reads, (std::map<std::string, int>{{"/a.csv", 1}, {"/b.csv", 1}}));
    // Widths as the plain layout measures them: the longest text, a number by its digits, plus one.
    EXPECT_EQ(sink.transcript, "sheet 0\n0,0 Results\n0,1 n\n0,2 t\n1,0 /a.csv\n1,1 #1/0\n1,2 x\n"
                               "2,0 /a.csv\n2,1 #2/0\n2,2 y\nwidth 0 8\nwidth 1 2\nwidth 2 2\n"
                               "sheet 1\n0,0 Results\n0,1 n\n0,2 t\n1,0 /b.csv\n1,1 #3/0\n1,2 z\n"
                               "2,0 /a.csv\n2,1 #44/0\n2,2 w\nwidth 0 8\nwidth 1 3\nwidth 2 2\n");
}

TEST(SplitLayout, LongFieldsAreCutAndCounted) {
    Headers headers{{{"/a.csv", "a,b"}}, {}};
    const std::string longField(40000, 'x');
    TextGrid grid(kThreeHeaders, {{{"/a.csv", "1", longField + ",short"}}});
    RecordingSheetSink sink;
    const SheetLayoutReport report = layOutSplitSheets(grid, sink, {}, nullptr, headers.reader());
    // Only the first field is cut and counted. The cut does not swallow the comma after it, so
    // short still lands in the next column.
    EXPECT_EQ(report.cellsCut, 1u);
    EXPECT_NE(sink.transcript.find("1,2 " + std::string(kCellUnitLimit, 'x') + "\n1,3 short\n"), std::string::npos);
}

// Each case writes bytes to a file and expects the first line back without its line end. A leading
// byte order mark is dropped, and text in other encodings comes back re-encoded as the expected
// bytes show.
TEST(SplitLayout, HeaderLinesAreReadAndDecodedAsTheSearchReadsFiles) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> expected;
    };
    // A 3 << 20 byte first line comes back cut to its first 1 << 20 bytes.
    const std::string longLine(3 << 20, 'a');
    const Case cases[] = {
        {"crlf.csv", "id,name\r\n1,x\r\n", "id,name"},
        {"bom.csv", "\xEF\xBB\xBFid;name\n1;x\n", "id;name"},
        {"latin1.csv",
         "id,Stra\xDF"
         "e\n",
         "id,Stra\xC3\x9F"
         "e"},
        {"utf16le.csv", std::string("\xFF\xFEi\0d\0,\0\x0A\x01\n\0x\0", 14), "id,\xC4\x8A"},
        {"utf16be.csv", std::string("\xFE\xFF\0i\0d\0\t\0n\0\n\0x", 14), "id\tn"},
        {"noend.csv", "a|b", "a|b"},
        {"empty.csv", "", ""},
        {"long.csv", longLine + "\n", std::string(1 << 20, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readHeaderLine(dir.write(c.name, c.bytes)), c.expected);
    }
    // A missing path gives nullopt, the same answer the layout tests use for a file that cannot be
    // read.
    EXPECT_EQ(readHeaderLine(dir.path("missing.csv")), std::nullopt);
    EXPECT_EQ(readHeaderLine(dir.path("")), std::nullopt); // a folder
    // A pipe with no writer would block a read for ever: it is refused at once.
    ASSERT_EQ(mkfifo(dir.path("pipe.csv").c_str(), 0600), 0);
    // mkfifo leaves no process holding the pipe's write end, so a read that waited for a writer
    // would hang the test.
    EXPECT_EQ(readHeaderLine(dir.path("pipe.csv")), std::nullopt);
}
