/*
 * Tests ResultTable, the store of search result rows. It covers the column layout for each flag
 * combination, with cells read from both the table and its snapshot; text kept across storage
 * blocks and very long lines; memory per row; and removal and checking by row index.
 */
#include "results/ResultTable.h"

#include <gtest/gtest.h>

using gs::results::ResultTable;

TEST(ResultTable, CellsFollowTheColumnLayout) {
    struct Case {
        bool entireLine;
        bool lineNumber;
        std::vector<std::string> terms; // the Term column's list, when rows name their term
        std::vector<std::string> headers;
        std::vector<std::string> cells;
    };
    // A row's last appendRow argument indexes this list: row 0 passes 1 and shows the second term,
    // and row 1 passes 0 and reports the first.
    const std::vector<std::string> terms = {"alpha", "b\xC3\xA9ta"};
    const Case cases[] = {
        {false, false, {}, {"Results"}, {"/p/a.csv"}},
        {false, true, {}, {"Results", "Line number"}, {"/p/a.csv", "12"}},
        {true, false, {}, {"Results", "Line contents"}, {"/p/a.csv", " x "}},
        {true, true, {}, {"Results", "Line number", "Line contents"}, {"/p/a.csv", "12", " x "}},
        {false, false, terms, {"Results", "Term"}, {"/p/a.csv", "b\xC3\xA9ta"}},
        {false, true, terms, {"Results", "Line number", "Term"}, {"/p/a.csv", "12", "b\xC3\xA9ta"}},
        {true, false, terms, {"Results", "Term", "Line contents"}, {"/p/a.csv", "b\xC3\xA9ta", " x "}},
        {true,
         true,
         terms,
         {"Results", "Line number", "Term", "Line contents"},
         {"/p/a.csv", "12", "b\xC3\xA9ta", " x "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.headers));
        ResultTable table;
        // reset fixes the columns before any row is added. An empty term list means no Term
        // column.
        table.reset(c.entireLine, c.lineNumber, c.terms);
        ASSERT_EQ(table.columns().size(), c.headers.size());
        table.appendRow(table.addPath("/p/a.csv"), 12, " x ", 1);
        // The largest line number a row keeps beside its term.
        const std::uint64_t lastLine = (std::uint64_t{1} << 40) - 1;
        table.appendRow(table.addPath("/p/a.csv"), lastLine, "", 0);
        const auto snapshot = table.snapshot();
        // One scratch string is reused for every snapshot.cell call in the loop.
        std::string scratch;
        for (std::size_t col = 0; col < c.headers.size(); ++col) {
            EXPECT_EQ(table.columns()[col].header, c.headers[col]);
            EXPECT_EQ(table.cellText(0, col), c.cells[col]);
            EXPECT_EQ(snapshot.header(col), c.headers[col]);
            EXPECT_EQ(snapshot.cell(0, col, scratch), c.cells[col]);
        }
        EXPECT_EQ(table.term(1), c.terms.empty() ? "" : "alpha");
        EXPECT_EQ(table.lineNumber(1), c.lineNumber ? lastLine : 0);
        // Rows start checked without any setChecked call.
        EXPECT_TRUE(table.isChecked(0));
    }
}

TEST(ResultTable, KeepsTextAcrossBlocksAndLongLines) {
    ResultTable table;
    table.reset(true, true);
    // 3 << 20 is 3,145,728 bytes. Only row 1000 gets this line.
    const std::string longLine(3 << 20, 'L'); // larger than a shared block
    std::vector<std::string> expected;
    auto path = table.addPath("/p/first.csv");
    // The path changes at row 150000, so rows 0 to 149999 must report the first path and later
    // rows the second.
    for (int i = 0; i < 200000; ++i) {
        if (i == 150000)
            path = table.addPath("/p/second.csv");
        // The i % 17 commas vary lengths from 0 to 16 extra bytes, so row boundaries fall at many
        // offsets.
        const std::string line = i == 1000 ? longLine : "row " + std::to_string(i) + std::string(i % 17, ',');
        expected.push_back(line);
        table.appendRow(path, static_cast<std::uint64_t>(i + 1), line);
    }
    ASSERT_EQ(table.rowCount(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(table.line(r), expected[r]) << r;
        ASSERT_EQ(table.lineNumber(r), r + 1);
    }
    EXPECT_EQ(table.path(0), "/p/first.csv");
    EXPECT_EQ(table.path(149999), "/p/first.csv");
    EXPECT_EQ(table.path(150000), "/p/second.csv");
}

TEST(ResultTable, RowsCostLittleBeyondTheirText) {
    ResultTable table;
    table.reset(true, true);
    const auto path = table.addPath("/data/exports/customers-2024.csv");
    std::size_t textBytes = 0;
    const std::string line = "1042,Jane Doe,jane@example.com,Springfield,2024-01-31,42.50";
    for (int i = 0; i < 500000; ++i) {
        table.appendRow(path, static_cast<std::uint64_t>(i + 1), line);
        // The per-row budget counts the line, 32 bytes of overhead and the line number's digits;
        // row 1 adds line.size() + 33. The table must stay under twice the total.
        textBytes += line.size() + 32 + std::to_string(i + 1).size(); // the row's own cells
    }
    EXPECT_LT(table.memoryBytes(), 2 * textBytes);
}

TEST(ResultTable, RemoveRowsKeepsOrderAndChecks) {
    ResultTable table;
    table.reset(false, true);
    const auto path = table.addPath("/a");
    for (int i = 1; i <= 5; ++i)
        table.appendRow(path, static_cast<std::uint64_t>(i), {});
    table.setChecked(3, false);
    // Duplicate, unordered and out-of-range indexes (17, with 5 rows) are given. Only rows 0 and 4
    // go, leaving line numbers 2, 3 and 4, and the unchecked row 3 becomes row 2.
    table.removeRows({4, 0, 0, 17});
    ASSERT_EQ(table.rowCount(), 3u);
    EXPECT_EQ(table.lineNumber(0), 2u);
    EXPECT_EQ(table.lineNumber(1), 3u);
    EXPECT_EQ(table.lineNumber(2), 4u);
    EXPECT_FALSE(table.isChecked(2));
    // clearRows drops the rows but keeps the layout set by reset, which still has 2 columns.
    table.clearRows();
    EXPECT_EQ(table.rowCount(), 0u);
    EXPECT_EQ(table.columns().size(), 2u);
}
