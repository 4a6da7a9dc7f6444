#include "results/ResultTable.h"

#include <gtest/gtest.h>

using namespace gs::results;

namespace {

std::vector<std::string> rowsOf(const ResultSnapshot& s) {
    std::vector<std::string> rows;
    std::string scratch;
    for (std::size_t r = 0; r < s.rowCount(); ++r) {
        std::string row;
        for (std::size_t c = 0; c < s.columnCount(); ++c)
            row += std::string(s.cell(r, c, scratch)) + "|";
        rows.push_back(row + (s.isMarked(r) ? "x" : "-"));
    }
    return rows;
}

} // namespace

TEST(ResultSnapshot, KeepsTheRowsAsTheyStoodWhateverTheTableDoesNext) {
    ResultTable table;
    table.reset(true, true);
    const auto a = table.addPath("/a.csv");
    const auto b = table.addPath("/b.csv");
    // Enough rows to fill several row chunks, so that removals move rows within shared chunks.
    const std::size_t count = 250000;
    for (std::size_t i = 0; i < count; ++i)
        table.appendRow(i % 2 ? b : a, i + 1, "line " + std::to_string(i));
    table.setChecked(1, false);

    const ResultSnapshot first = table.snapshot(count - 1); // the rows the view shows
    const std::vector<std::string> before = rowsOf(first);
    ASSERT_EQ(before.size(), count - 1);
    EXPECT_EQ(before[0], "/a.csv|1|line 0|x");
    EXPECT_EQ(before[1], "/b.csv|2|line 1|-");

    const std::uint64_t generation = table.generation();
    std::vector<std::size_t> odd;
    for (std::size_t i = 1; i < count; i += 2)
        odd.push_back(i);
    table.removeRows(odd);
    EXPECT_NE(table.generation(), generation);
    table.setChecked(0, false);
    table.appendRow(a, 9, "appended");
    EXPECT_EQ(rowsOf(first), before);

    const ResultSnapshot second = table.snapshot();
    EXPECT_EQ(second.rowCount(), count / 2 + 1);
    EXPECT_EQ(rowsOf(second)[1], "/a.csv|3|line 2|x");

    table.reset(false, false); // a new search
    table.appendRow(table.addPath("/new.csv"), 0, "");
    EXPECT_EQ(rowsOf(first), before);
    EXPECT_EQ(first.columnCount(), 3u);
    EXPECT_EQ(second.pathText(second.pathId(0)), "/a.csv");
}

TEST(ResultSnapshot, KeepsItsRowsWhileASearchFeedsTheTable) {
    ResultTable table;
    table.reset(true, true);
    const auto kept = table.addPath("/kept.csv");
    for (std::size_t i = 0; i < 100; ++i)
        table.appendRow(kept, i + 1, "kept " + std::to_string(i));
    const ResultSnapshot beforeFeed = table.snapshot(); // shares the chunk the feed starts in
    const std::vector<std::string> rowsBeforeFeed = rowsOf(beforeFeed);

    auto feed = table.attachFeed(std::make_shared<const std::vector<std::string>>(1, "/fed.csv"));
    std::size_t next = 0;
    auto feedRows = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, ++next)
            feed->append(0, next + 1, "fed " + std::to_string(next));
    };
    feedRows(100000); // into a second chunk of row records
    table.takeRows();
    feedRows(10);
    const ResultSnapshot during = table.snapshot(); // its last chunk is the one the feed writes to
    const std::vector<std::string> rowsDuring = rowsOf(during);
    ASSERT_EQ(rowsDuring.size(), 100100u);
    EXPECT_EQ(rowsDuring.back(), "/fed.csv|100000|fed 99999|x");

    // Rows removed and cleared while the feed writes on move rows within the chunks.
    table.removeRows({0, 50, 99000});
    feedRows(10);
    table.takeRows();
    table.clearRows();
    feedRows(5);
    table.takeRows();
    ASSERT_EQ(table.rowCount(), 5u);
    EXPECT_EQ(table.line(0), "fed " + std::to_string(next - 5));
    EXPECT_EQ(rowsOf(beforeFeed), rowsBeforeFeed);
    EXPECT_EQ(rowsOf(during), rowsDuring);
    table.detachFeed();
    EXPECT_EQ(rowsOf(during), rowsDuring);
}

TEST(ResultSnapshot, RowsKeepTheirRecordsWhateverTheColumnsShow) {
    // Rows appended on the table's thread and through a feed alike; without keepRecords a hidden
    // column's text is not stored at all.
    for (const bool keepRecords : {true, false}) {
        SCOPED_TRACE(keepRecords ? "records kept" : "records not kept");
        ResultTable table;
        table.reset(false, false, {}, keepRecords);
        table.appendRow(table.addPath("/a.csv"), 4, "1,\"two\nlines\"");
        const auto feed = table.attachFeed(std::make_shared<const std::vector<std::string>>(1, "/b.csv"));
        feed->append(0, 7, "2,x");
        table.detachFeed();

        const ResultSnapshot s = table.snapshot();
        EXPECT_EQ(rowsOf(s), (std::vector<std::string>{"/a.csv|x", "/b.csv|x"}));
        EXPECT_EQ(s.keepsRecords(), keepRecords);
        EXPECT_EQ(s.recordText(0), keepRecords ? "1,\"two\nlines\"" : "");
        EXPECT_EQ(s.recordLineNumber(0), keepRecords ? 4u : 0u);
        EXPECT_EQ(s.recordText(1), keepRecords ? "2,x" : "");
        EXPECT_EQ(s.recordLineNumber(1), keepRecords ? 7u : 0u);
    }
}
