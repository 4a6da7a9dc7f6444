#include "results/DistinctPaths.h"

#include "results/ResultTable.h"

#include <gtest/gtest.h>

using gs::results::distinctPaths;
using gs::results::ResultTable;

TEST(DistinctPaths, EachPathOnceInFirstSeenOrder) {
    ResultTable table;
    table.reset(false, true);
    // 500 rows from 3 files, interleaved; the same path may also come under a second path id.
    const char* const files[] = {"/d/b.csv", "/d/a.csv", "/d/c.csv"};
    for (int i = 0; i < 500; ++i)
        table.appendRow(table.addPath(files[i < 2 ? i : (i * 7) % 3]), static_cast<std::uint64_t>(i + 1), {});
    EXPECT_EQ(distinctPaths(table), (std::vector<std::string>{"/d/b.csv", "/d/a.csv", "/d/c.csv"}));
    // Only the first rows, when asked: those a view shows while a search adds more.
    EXPECT_EQ(distinctPaths(table, 2), (std::vector<std::string>{"/d/b.csv", "/d/a.csv"}));
    EXPECT_EQ(distinctPaths(table, 0), std::vector<std::string>{});
}

TEST(DistinctPaths, ComparesExactlyAndLeavesOutTheEmptyPath) {
    struct Case {
        std::vector<std::string> rows;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {{}, {}},
        {{"/d/A.csv", "/d/a.csv", "/d/A.csv"}, {"/d/A.csv", "/d/a.csv"}},
        {{"", "/x", ""}, {"/x"}},
        {{"/d/a b.csv", "/d/a  b.csv", "/d/a b.csv "}, {"/d/a b.csv", "/d/a  b.csv", "/d/a b.csv "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.size());
        ResultTable table;
        table.reset(false, false);
        for (const auto& path : c.rows)
            table.appendRow(table.addPath(path), 0, {});
        EXPECT_EQ(distinctPaths(table), c.paths);
    }
}
