// Clearing millions of rows returns at once and the table takes new rows straight away; the memory
// goes back to the system on the block store's thread, blocks brought in ahead for a search included.

#include "results/BlockStore.h"
#include "results/ResultTable.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace gs::results;

namespace {

constexpr std::size_t kRows = 250000; // several blocks of row records and of text

void fill(ResultTable& table) {
    const auto path = table.addPath("/old.csv");
    for (std::size_t i = 0; i < kRows; ++i)
        table.appendRow(path, i + 1, "an old line of the results, number " + std::to_string(i));
}

void expectReusable(ResultTable& table) {
    EXPECT_EQ(table.rowCount(), 0u);
    EXPECT_EQ(table.memoryBytes(), 0u);
    const auto path = table.addPath("/new.csv");
    table.appendRow(path, 7, "new");
    table.appendRow(path, 9, "");
    ASSERT_EQ(table.rowCount(), 2u);
    EXPECT_EQ(table.path(0), "/new.csv");
    EXPECT_EQ(table.lineNumber(0), 7u);
    EXPECT_EQ(table.line(0), "new");
    EXPECT_EQ(table.line(1), "");
    EXPECT_TRUE(table.isChecked(1));
}

} // namespace

TEST(ClearRows, TheTableIsEmptyAndReusableAtOnceAndTheMemoryGoesBack) {
    BlockStore& store = BlockStore::instance();
    store.settle();
    const std::size_t before = store.bytesHeld();
    {
        ResultTable table;
        table.reset(true, true);
        fill(table);
        const ResultSnapshot snapshot = table.snapshot(); // as an export on another thread would hold it
        EXPECT_GE(store.bytesHeld(), before + table.memoryBytes() - (std::size_t{1} << 20));

        table.clearRows();
        expectReusable(table);
        store.settle();
        // The snapshot keeps the old blocks alive; its rows are whole.
        ASSERT_EQ(snapshot.rowCount(), kRows);
        std::string scratch;
        EXPECT_EQ(snapshot.cell(kRows - 1, 2, scratch), "an old line of the results, number 249999");
    }
    store.settle();
    EXPECT_EQ(store.bytesHeld(), before);
}

TEST(ClearRows, BlocksBroughtInAheadOfASearchGoBackWhenItEnds) {
    BlockStore& store = BlockStore::instance();
    store.settle();
    const std::size_t before = store.bytesHeld();
    ResultTable table;
    table.reset(true, true);
    fill(table);
    table.reset(true, true); // a new search: the old rows' blocks go while the feed writes
    auto feed = table.attachFeed(std::make_shared<const std::vector<std::string>>(1, "/fed.csv"));
    std::thread search([&] {
        for (std::size_t i = 0; i < kRows; ++i)
            feed->append(0, i + 1, "a line that the search found, number " + std::to_string(i));
    });
    search.join();
    table.detachFeed();
    feed.reset();
    ASSERT_EQ(table.rowCount(), kRows);
    EXPECT_EQ(table.line(kRows - 1), "a line that the search found, number 249999");
    store.settle();
    // Only the blocks that hold the rows stay.
    EXPECT_EQ(store.bytesHeld() - before, table.memoryBytes() - table.memoryBytes() % BlockStore::kBlockSize);

    table.clearRows();
    expectReusable(table);
    table.reset(false, false);
    store.settle();
    EXPECT_EQ(store.bytesHeld(), before);
}
