/*
 * Checks that layOutSheets turns a TextGrid into calls on a SheetSink. Each sheet gets a header
 * row, then one row per grid row with cells at row and column, then the column widths. A recording
 * sink turns every call into one transcript line, so whole layouts can be compared as strings. The
 * returned report counts the sheets and the cells that were cut to the cell limit.
 */
#include "results/WorkbookExport.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace gs::results;

namespace {

// Writes every call as one line: "sheet N", "R,C text", "width C W".
class RecordingSheetSink final : public SheetSink {
public:
    void beginSheet(std::size_t sheet) override { transcript += "sheet " + std::to_string(sheet) + "\n"; }
    void cell(std::size_t row, std::size_t column, std::string_view text) override {
        transcript += std::to_string(row) + "," + std::to_string(column) + " " + std::string(text) + "\n";
    }
    void columnWidth(std::size_t column, double width) override {
        char w[32];
        // %g prints a whole width such as 14 with no fraction, which keeps the expected
        // transcripts short.
        std::snprintf(w, sizeof w, "%g", width);
        transcript += "width " + std::to_string(column) + " " + w + "\n";
    }
    std::string transcript;
};

const std::vector<std::string> kThreeHeaders = {"Results", "Line number", "Line contents"};

} // namespace

TEST(SheetLayout, Layouts) {
    struct Case {
        const char* name;
        TextGrid grid;
        std::string expected;
        // Stays at kSheetRowLimit unless a case sets it. The third case sets 3, counting the
        // header row, so two grid rows fit on each sheet and four rows make two sheets.
        std::size_t sheetRows = kSheetRowLimit;
    };
    const Case cases[] = {
        {"worked example: every = is kept, unmarked rows too",
         TextGrid(kThreeHeaders, {{{"C:\\a.csv", "3", "x,y"}},
                                  {{"C:\\data\\b.csv", "12", "hello"}, false},
                                  {{"C:\\c=.csv", "7", "=SUM(A1)"}}}),
         "sheet 0\n0,0 Results\n0,1 Line number\n0,2 Line contents\n"
         "1,0 C:\\a.csv\n1,1 3\n1,2 x,y\n2,0 C:\\data\\b.csv\n2,1 12\n2,2 hello\n3,0 C:\\c=.csv\n3,1 7\n3,2 =SUM(A1)\n"
         "width 0 14\nwidth 1 12\nwidth 2 14\n"},
        {"an empty first-row cell drops its header; empty cells move later ones left",
         TextGrid(kThreeHeaders, {{{"/a", "", "x"}}, {{"/b", "2", ""}}, {{"/c", "", ""}}}),
         "sheet 0\n0,0 Results\n0,1 Line contents\n1,0 /a\n1,1 x\n2,0 /b\n2,1 2\n3,0 /c\n"
         "width 0 8\nwidth 1 14\n"},
        {"rows past the limit continue on a further sheet under the same header row",
         TextGrid({"Results", "Line contents"}, {{{"/a", "1"}}, {{"/b", "2"}}, {{"/c", "3"}}, {{"/d", ""}}}),
         "sheet 0\n0,0 Results\n0,1 Line contents\n1,0 /a\n1,1 1\n2,0 /b\n2,1 2\n"
         "width 0 8\nwidth 1 14\n"
         "sheet 1\n0,0 Results\n0,1 Line contents\n1,0 /c\n1,1 3\n2,0 /d\n"
         "width 0 8\nwidth 1 14\n",
         3},
        {"text that is not UTF-8 is mended", TextGrid({"Results"}, {{{"/a\xFF"}}}),
         "sheet 0\n0,0 Results\n1,0 /a\xEF\xBF\xBD\nwidth 0 8\n"},
        {"no rows: an empty sheet", TextGrid(kThreeHeaders, {}), "sheet 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSheetSink sink;
        SheetLayoutOptions options;
        options.sheetRowLimit = c.sheetRows;
        // In the expected transcripts each width is the longest text in the column plus one:
        // column 0 of the first case holds at most 13 characters, in C:\data\b.csv, so its width
        // is 14.
        layOutSheets(c.grid, sink, options);
        EXPECT_EQ(sink.transcript, c.expected);
    }
}

TEST(SheetLayout, LongCellsAreCutAndCountedAndWidthsCapped) {
    const std::string longCell(40000, 'x');
    TextGrid grid({"Results", "Line contents"}, {{{"/a", longCell}}, {{"/b", "short"}}, {{"/c", longCell}}});
    RecordingSheetSink sink;
    const SheetLayoutReport report = layOutSheets(grid, sink);
    // Each 40000-character cell is cut and counted, giving 2; the short row between them is not
    // counted.
    EXPECT_EQ(report.cellsCut, 2u);
    EXPECT_EQ(report.sheets, 1u);
    EXPECT_NE(sink.transcript.find("1,1 " + std::string(kCellUnitLimit, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(sink.transcript.find(std::string(kCellUnitLimit + 1, 'x')), std::string::npos);
    // The width of a column holding cut text is held at 255 rather than following the text's
    // length.
    EXPECT_NE(sink.transcript.find("width 1 255\n"), std::string::npos);
}
