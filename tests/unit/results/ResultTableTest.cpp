/*
 * Exercises ResultTable: the columns and starting widths that each choice of reporting options
 * gives, what each cell shows in the table and in a snapshot, rows and long lines spread over many
 * blocks, the memory rows cost, and removing and clearing rows. A feed that another thread appends
 * to is drained with takeRows. The feed tests check that removes, clears and resets made while
 * rows are pending leave every taken row whole and in order.
 */
#include "results/ResultTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using gs::results::ResultTable;

// In the expected widths, Line number and Term take 1400 twips each and Results takes the rest of
// 7300. When Line contents is shown, Results shares that rest with it in hundreds rounded down:
// (7300 − 1400) / 2 = 2950 shows as 2900.
TEST(ResultTable, ColumnsAndTheirStartingWidthsFollowTheReportingOptions) {
    auto describe = [](bool entireLine, bool lineNumber, bool matchedTerm = false) {
        std::string text;
        for (const auto& c : ResultTable::columnsFor(entireLine, lineNumber, matchedTerm))
            text += c.header + "(" + std::to_string(c.widthTwips) + ") ";
        return text;
    };
    EXPECT_EQ(describe(false, false), "Results(7300) ");
    EXPECT_EQ(describe(false, true), "Results(5900) Line number(1400) ");
    EXPECT_EQ(describe(true, false), "Results(3600) Line contents(3600) ");
    EXPECT_EQ(describe(true, true), "Results(2900) Line number(1400) Line contents(2900) ");
    // The Term column follows the line number and keeps the list's width.
    EXPECT_EQ(describe(false, false, true), "Results(5900) Term(1400) ");
    EXPECT_EQ(describe(false, true, true), "Results(4500) Line number(1400) Term(1400) ");
    EXPECT_EQ(describe(true, true, true), "Results(2200) Line number(1400) Term(1400) Line contents(2200) ");
}

TEST(ResultTable, CellsFollowTheColumnLayout) {
    struct Case {
        bool entireLine;
        bool lineNumber;
        std::vector<std::string> terms; // the Term column's list, when rows name their term
        std::vector<std::string> headers;
        std::vector<std::string> cells;
    };
    const std::vector<std::string> terms = {"alpha", "b\xC3\xA9ta"};
    // The Term column comes after the line number and before the line contents, and only when
    // reset is given a term list; row 0 names the second term.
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
        table.reset(c.entireLine, c.lineNumber, c.terms);
        ASSERT_EQ(table.columns().size(), c.headers.size());
        table.appendRow(table.addPath("/p/a.csv"), 12, " x ", 1);
        // The largest line number a row keeps beside its term.
        const std::uint64_t lastLine = (std::uint64_t{1} << 40) - 1;
        table.appendRow(table.addPath("/p/a.csv"), lastLine, "", 0);
        const auto snapshot = table.snapshot();
        std::string scratch;
        for (std::size_t col = 0; col < c.headers.size(); ++col) {
            EXPECT_EQ(table.columns()[col].header, c.headers[col]);
            EXPECT_EQ(table.cellText(0, col), c.cells[col]);
            EXPECT_EQ(snapshot.header(col), c.headers[col]);
            EXPECT_EQ(snapshot.cell(0, col, scratch), c.cells[col]);
        }
        EXPECT_EQ(table.term(1), c.terms.empty() ? "" : "alpha");
        // Line numbers are kept only with their column: without it the row reads back 0.
        EXPECT_EQ(table.lineNumber(1), c.lineNumber ? lastLine : 0);
        EXPECT_TRUE(table.isChecked(0));
        // The term's index is kept with or without its column (the line's matches are drawn from it).
        EXPECT_EQ(table.termIndex(0), 1u);
        // With a term index past kNoTerm, the index reads back as kNoTerm and the term as empty
        // text.
        table.appendRow(0, 1, "", ResultTable::kNoTerm + 5);
        EXPECT_EQ(table.termIndex(2), ResultTable::kNoTerm);
        EXPECT_EQ(table.term(2), "");
    }
}

TEST(ResultTable, KeepsTextAcrossBlocksAndLongLines) {
    ResultTable table;
    table.reset(true, true);
    const std::string longLine(3 << 20, 'L'); // larger than a shared block
    std::vector<std::string> expected;
    auto path = table.addPath("/p/first.csv");
    for (int i = 0; i < 200000; ++i) {
        if (i == 150000)
            path = table.addPath("/p/second.csv");
        // Row 1000 is the 3 MiB line, and the others vary by up to 16 commas so that rows end at
        // many offsets within blocks; the path changes at row 150000.
        const std::string line = i == 1000 ? longLine : "row " + std::to_string(i) + std::string(i % 17, ',');
        expected.push_back(line);
        table.appendRow(path, static_cast<std::uint64_t>(i + 1), line);
    }
    ASSERT_EQ(table.rowCount(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        // ASSERT stops at the first bad row instead of reporting thousands.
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
        // Each row is credited its text, its number's digits and 32 bytes, and the table must stay
        // under twice that sum.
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
    // Indices need not be sorted, repeats act once and 17 is past the end. Rows 0 and 4 go,
    // leaving line numbers 2, 3 and 4, and the unchecked row 3 becomes row 2.
    table.removeRows({4, 0, 0, 17});
    ASSERT_EQ(table.rowCount(), 3u);
    EXPECT_EQ(table.lineNumber(0), 2u);
    EXPECT_EQ(table.lineNumber(1), 3u);
    EXPECT_EQ(table.lineNumber(2), 4u);
    EXPECT_FALSE(table.isChecked(2));
    table.clearRows();
    EXPECT_EQ(table.rowCount(), 0u);
    // Clearing rows keeps the columns set by reset.
    EXPECT_EQ(table.columns().size(), 2u);
}

namespace {

std::shared_ptr<const std::vector<std::string>> pathList(std::initializer_list<const char*> paths) {
    return std::make_shared<const std::vector<std::string>>(paths.begin(), paths.end());
}

std::string feedLine(std::size_t i) {
    // Now and then a line longer than a shared text block's share, which gets a block of its own;
    // once a line of several huge pages and a piece of one.
    if (i == 123457)
        return std::string((5 << 20) + 3, 'H') + std::to_string(i);
    // Lines depend only on i, so the reader can rebuild each one: every 50000th row from 7 on is
    // 400000 bytes, and the rest are "row i" followed by i % 23 commas.
    return i % 50000 == 7 ? std::string(400000, 'L') : "row " + std::to_string(i) + std::string(i % 23, ',');
}

} // namespace

TEST(ResultTable, TakesRowsWhileAnotherThreadFeedsThem) {
    ResultTable table;
    table.reset(true, true);
    constexpr std::size_t kRows = 250000; // several chunks of row records and blocks of text
    auto feed = table.attachFeed(pathList({"/p/a.csv", "/p/b.csv"}));
    // The first half of the rows names path 0 and the rest path 1; term indices cycle through 0, 1
    // and 2.
    std::thread writer([&feed] {
        for (std::size_t i = 0; i < kRows; ++i)
            feed->append(i < kRows / 2 ? 0 : 1, i + 1, feedLine(i), static_cast<std::uint32_t>(i % 3));
    });
    std::size_t checked = 0;
    while (checked < kRows) {
        // Each call moves only the rows the writer has finished into the table, possibly none, so
        // the reader checks the new ones and calls again until all 250000 are seen.
        table.takeRows();
        ASSERT_LE(table.rowCount(), kRows);
        // Every row taken is whole, whatever the writer does meanwhile.
        for (; checked < table.rowCount(); ++checked) {
            ASSERT_EQ(table.lineNumber(checked), checked + 1);
            ASSERT_EQ(table.line(checked), feedLine(checked));
            ASSERT_EQ(table.termIndex(checked), checked % 3);
            ASSERT_EQ(table.path(checked), checked < kRows / 2 ? "/p/a.csv" : "/p/b.csv");
            ASSERT_TRUE(table.isChecked(checked));
        }
    }
    writer.join();
    table.detachFeed();
    // Detaching leaves no feed and keeps every row already taken.
    EXPECT_EQ(table.feed(), nullptr);
    EXPECT_EQ(table.rowCount(), kRows);
    EXPECT_EQ(table.cellText(kRows - 1, 0), "/p/b.csv");
}

TEST(ResultTable, RowsRemovedOrClearedWhileFeedingLeaveTheOthersInOrder) {
    ResultTable table;
    table.reset(true, true);
    const auto before = table.addPath("/p/before.csv");
    table.appendRow(before, 1, "kept");
    auto feed = table.attachFeed(pathList({"/p/a.csv"}));
    std::vector<std::string> expected{"kept"};
    std::size_t next = 0;
    auto feedRows = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, ++next)
            feed->append(0, next + 1, "line " + std::to_string(next));
    };
    // Adds the expected texts of the last fed rows, then takes them; it assumes those were the
    // only rows fed since the previous take.
    auto takeRows = [&](std::size_t fed) {
        for (std::size_t i = next - fed; i < next; ++i)
            expected.push_back("line " + std::to_string(i));
        table.takeRows();
    };
    auto expectRows = [&] {
        ASSERT_EQ(table.rowCount(), expected.size());
        for (std::size_t r = 0; r < expected.size(); ++r)
            ASSERT_EQ(table.line(r), expected[r]) << r;
    };
    feedRows(100000); // past the first chunk of row records
    takeRows(100000);
    expectRows();
    feedRows(500); // written, not taken, when rows are removed
    table.setChecked(2, false);
    table.removeRows({0, 1, 99990});
    expected.erase(expected.begin() + 99990);
    expected.erase(expected.begin(), expected.begin() + 2);
    takeRows(500);
    expectRows();
    EXPECT_FALSE(table.isChecked(0));
    EXPECT_TRUE(table.isChecked(table.rowCount() - 1));
    feedRows(90000);
    table.clearRows();
    expected.clear();
    EXPECT_EQ(table.rowCount(), 0u);
    feedRows(3);
    takeRows(3); // only the rows finished after the clear
    expectRows();
    EXPECT_EQ(table.path(2), "/p/a.csv");
    EXPECT_EQ(table.lineNumber(0), next - 2);
    table.detachFeed();
    expectRows();
    // Without a feed rows are appended directly again, after the others.
    table.appendRow(table.addPath("/p/after.csv"), 5, "after");
    EXPECT_EQ(table.path(3), "/p/after.csv");
    EXPECT_EQ(table.line(3), "after");
}

TEST(ResultTable, ResetDropsAFeedAndItsLaterRows) {
    ResultTable table;
    table.reset(true, false);
    auto feed = table.attachFeed(pathList({"/p/a.csv"}));
    feed->append(0, 1, "first");
    table.takeRows();
    feed->append(0, 2, "of the old search");
    // The reset drops the row already taken and the feed. Rows appended to the old feed afterwards
    // are never taken, though appended() still counts all three.
    table.reset(true, false);
    feed->append(0, 3, "still written after the reset"); // the feed keeps its own blocks alive
    EXPECT_EQ(table.takeRows(), 0u);
    EXPECT_EQ(table.rowCount(), 0u);
    EXPECT_EQ(feed->appended(), 3u);
}
