// Memory running out during a search: whichever thread meets it, the run ends, every thread the
// engine started returns, run() throws std::bad_alloc, and the rows passed on until then are the
// first rows of the full run, in order.

#include "search/SearchEngine.h"
#include "common/ErrorReport.h"
#include "common/FaultInjection.h"

#include "RecordingSink.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using gs::InjectedAllocationFailure;
using gs::search::EngineConfig;
using gs::search::SearchEngine;
using gs::search::SearchOptions;

SearchOptions linesWith(std::string text) {
    SearchOptions o;
    o.text = std::move(text);
    o.entireLine = true;
    o.lineNumber = true;
    return o;
}

class AllocationFailureTest : public ::testing::Test {
protected:
    // Files large enough that a run takes read buffers and several blocks of kept rows on every thread.
    AllocationFailureTest() {
        for (int f = 0; f < 6; ++f) {
            std::string text;
            for (int i = 0; i < 40000 + f * 5000; ++i)
                text += "row " + std::to_string(i) + (i % 3 == 0 ? ",match\n" : ",other\n");
            files.push_back(dir.write("f" + std::to_string(f) + ".csv", text));
        }
    }
    TempDir dir;
    std::vector<std::string> files;
};

TEST_F(AllocationFailureTest, RunEndsWithTheFailureAndKeepsTheRowsPassedOn) {
    std::string full;
    {
        RecordingSink sink;
        SearchEngine(linesWith("match"), EngineConfig{1}).run(files, sink);
        full = sink.transcript;
    }
    ASSERT_GT(full.size(), std::size_t{1} << 20);
    std::size_t failedMidway = 0;
    for (unsigned threads : {1u, 2u, 3u}) {
        for (bool writeAhead : {false, true}) {
            EngineConfig config{threads};
            config.heldBudget = std::size_t{1} << 20;
            // What a whole run takes (read buffers, blocks of rows kept ahead); it varies with the
            // threads' timing, so a run allowed less may still get through.
            std::size_t needed = 0;
            {
                RecordingSink sink;
                sink.writeAhead = writeAhead;
                InjectedAllocationFailure plenty(SIZE_MAX / 2);
                SearchEngine(linesWith("match"), config).run(files, sink);
                needed = InjectedAllocationFailure::bytesCharged();
            }
            for (std::size_t allowed : {std::size_t{0}, needed / 4, needed / 2, needed * 3 / 4}) {
                SCOPED_TRACE(testing::Message() << threads << " threads, " << (writeAhead ? "rows written, " : "")
                                                << allowed << " of " << needed << " bytes allowed");
                RecordingSink sink;
                sink.writeAhead = writeAhead;
                bool failed = false;
                {
                    InjectedAllocationFailure failing(allowed);
                    try {
                        SearchEngine(linesWith("match"), config).run(files, sink);
                    } catch (const std::bad_alloc&) {
                        failed = true;
                    }
                    EXPECT_EQ(failed, InjectedAllocationFailure::failures() > 0);
                }
                if (allowed == 0) {
                    EXPECT_TRUE(failed);
                }
                if (!failed) {
                    EXPECT_TRUE(sink.transcript == full);
                    continue;
                }
                EXPECT_EQ(full.compare(0, sink.transcript.size(), sink.transcript), 0)
                    << "the rows passed on are not the run's first rows";
                EXPECT_LT(sink.transcript.size(), full.size());
                if (!sink.transcript.empty())
                    ++failedMidway;
            }
        }
    }
    // Some runs failed after rows had been passed on: on a helper, with rows of later files kept.
    EXPECT_GT(failedMidway, 0u);
    // Memory back: the next run is whole.
    RecordingSink sink;
    SearchEngine(linesWith("match"), EngineConfig{2}).run(files, sink);
    EXPECT_TRUE(sink.transcript == full);
}

// What the sink throws (say, the results' storage out of memory) ends the run the same way, with
// helpers searching ahead.
TEST_F(AllocationFailureTest, SinkFailureEndsTheRun) {
    struct FailingSink : RecordingSink {
        std::size_t rows = 0;
        void matched(const gs::search::ResultRow& row) override {
            if (++rows == 20000)
                throw std::bad_alloc();
            RecordingSink::matched(row);
        }
    };
    for (unsigned threads : {1u, 2u, 3u}) {
        SCOPED_TRACE(threads);
        FailingSink sink;
        EngineConfig config{threads};
        config.heldBudget = std::size_t{256} << 10; // helpers wait for room in their files meanwhile
        try {
            SearchEngine(linesWith("match"), config).run(files, sink);
            ADD_FAILURE() << "the run ended without the failure";
        } catch (...) {
            EXPECT_EQ(gs::describeException(std::current_exception()), "Out of memory");
        }
        EXPECT_EQ(sink.rows, 20000u);
    }
}

TEST(DescribeException, NamesTheCause) {
    auto described = [](auto thrown) { return gs::describeException(std::make_exception_ptr(thrown)); };
    EXPECT_EQ(described(std::bad_alloc()), "Out of memory");
    EXPECT_EQ(described(std::runtime_error("Disk full")), "Disk full");
    EXPECT_EQ(described(42), "Unknown error");
}

} // namespace
