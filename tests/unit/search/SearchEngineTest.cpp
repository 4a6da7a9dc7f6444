#include "search/SearchEngine.h"
#include "search/FileSearcher.h"
#include "common/TextFile.h"

#include "RecordingSink.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>
#include <string_view>

namespace {

using gs::search::Mode;
using gs::search::SearchEngine;
using gs::search::SearchOptions;

SearchOptions single(std::string text, bool line, bool number, bool matchCase = false) {
    SearchOptions o;
    o.mode = Mode::Single;
    o.text = std::move(text);
    o.entireLine = line;
    o.lineNumber = number;
    o.matchCase = matchCase;
    return o;
}

SearchOptions multiple(std::vector<std::string> terms, bool line, bool number, bool matchCase = false) {
    SearchOptions o = single("", line, number, matchCase);
    o.mode = Mode::Multiple;
    o.terms = std::move(terms);
    return o;
}

class SearchEngineTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string a = dir.write("a.csv", "id,name\r\n1,Alpha ab\r\n2,beta\r\n3,alphabet\r\n");
    std::string b = dir.write("b.csv", "x\n\nALPHA\nab  c\n50,zz");
};

TEST_F(SearchEngineTest, RowsFollowTheReportingOptions) {
    struct Case {
        const char* name;
        SearchOptions options;
        std::string expected;
    } cases[] = {
        {"single, neither option: one row per file", single("alpha", false, false), "a.csv:0:\nb.csv:0:\n"},
        {"single, line numbers", single("alpha", false, true), "a.csv:2:\na.csv:4:\nb.csv:3:\n"},
        {"single, lines", single("alpha", true, false), "a.csv:0:1,Alpha ab\na.csv:0:3,alphabet\nb.csv:0:ALPHA\n"},
        {"single, both", single("alpha", true, true), "a.csv:2:1,Alpha ab\na.csv:4:3,alphabet\nb.csv:3:ALPHA\n"},
        {"match case", single("alpha", false, true, true), "a.csv:4:\n"},
        {"capitals match small letters when ignoring case", single("ALPHA", false, true),
         "a.csv:2:\na.csv:4:\nb.csv:3:\n"},
        {"a text of spaces", single("  ", true, true), "b.csv:4:ab  c\n"},
        {"leading space is part of the text", single(" ab", true, true), "a.csv:2:1,Alpha ab\n"},
        {"last line without a break", single("zz", true, true), "b.csv:5:50,zz\n"},
        {"the line break is not part of the line", single("ab\r", true, true), ""},
        {"multiple, neither option: one row per matching line", multiple({"alpha", "ab"}, false, false),
         "a.csv:0:\na.csv:0:\nb.csv:0:\nb.csv:0:\n"},
        {"multiple, one row per line and term in term order", multiple({"b", "a"}, true, true),
         "a.csv:1:id,name\na.csv:2:1,Alpha ab\na.csv:2:1,Alpha ab\na.csv:3:2,beta\na.csv:3:2,beta\na.csv:4:3,alphabet\n"
         "a.csv:4:3,alphabet\nb.csv:3:ALPHA\nb.csv:4:ab  c\nb.csv:4:ab  c\n"},
        {"the same term twice gives two rows", multiple({"zz", "zz"}, false, true), "b.csv:5:\nb.csv:5:\n"},
        {"empty term list finds nothing", multiple({}, true, true), ""},
    };
    EXPECT_EQ(search(single("alpha", true, true), {}), ""); // no files at all
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search(c.options, {a, b}), c.expected);
    }
}

// A lone CR does not end a line, at the very end of a file neither.
TEST_F(SearchEngineTest, CarriageReturnAtTheEndOfAFileStays) {
    const std::string f = dir.write("cr.csv", "x\r\nlast\r");
    EXPECT_EQ(search(single("last", true, true), {f}), "cr.csv:2:last\r\n");
    EXPECT_EQ(search(single("t\r", true, true), {f}), "cr.csv:2:last\r\n");
    EXPECT_EQ(search(multiple({"x\r", "T\r"}, false, true), {f}), "cr.csv:2:\n");
    EXPECT_EQ(gs::ReadFileToStringFSOLine(f).lines, (std::vector<std::string>{"x", "last\r"}));
}

// With a UTF-8 mark, ill-formed bytes become U+FFFD for matching and output alike: a stray lead byte
// does not swallow the letters after it. A sequence split by a read block stays whole.
TEST_F(SearchEngineTest, MarkedUtf8WithIllFormedBytes) {
    const std::string bad = dir.write("bad.csv", "\xEF\xBB\xBF"
                                                 "1,\xC3"
                                                 "ab\xE2\x82\xAC\n2,x\xFF\n");
    const std::string row = "bad.csv:1:1,\xEF\xBF\xBD"
                            "ab\xE2\x82\xAC\n";
    EXPECT_EQ(search(single("AB\xE2\x82\xAC", true, true), {bad}), row);
    EXPECT_EQ(search(single("ab\xE2\x82\xAC", true, true, true), {bad}), row);
    EXPECT_EQ(search(single("x", true, true, true), {bad}), "bad.csv:2:2,x\xEF\xBF\xBD\n");

    const std::size_t block = gs::search::FileSearcher::kBlockSize;
    std::string text = "\xEF\xBB\xBF";
    while (text.size() < block - 1)
        text += "filler\n";
    text.resize(block - 1, 'y');
    text += "\xE2\x82\xAC end\n"; // the euro sign starts at the last byte of the first read
    const std::string split = dir.write("split.csv", text);
    EXPECT_EQ(search(single("\xE2\x82\xAC END", false, true), {split}),
              "split.csv:" + std::to_string(std::count(text.begin(), text.end(), '\n')) + ":\n");
}

TEST_F(SearchEngineTest, ManyTermsShareOnePass) {
    const std::string f = dir.write("many.csv", "xabcx\nB\ncafe\nCAF\xC3\x89 zz\n");
    const std::vector<std::string> terms = {"abc", "b", "AB", "zz", "b", "caf\xC3\xA9"};
    EXPECT_EQ(search(multiple(terms, true, true), {f}),
              "many.csv:1:xabcx\nmany.csv:1:xabcx\nmany.csv:1:xabcx\nmany.csv:1:xabcx\n"
              "many.csv:2:B\nmany.csv:2:B\nmany.csv:4:CAF\xC3\x89 zz\nmany.csv:4:CAF\xC3\x89 zz\n");
    EXPECT_EQ(search(multiple(terms, false, true, true), {f}), "many.csv:1:\nmany.csv:1:\nmany.csv:1:\nmany.csv:4:\n");
    EXPECT_EQ(search(multiple(terms, false, false), {f}), "many.csv:0:\nmany.csv:0:\nmany.csv:0:\n");
}

TEST_F(SearchEngineTest, ProgressFailuresAndDuplicates) {
    RecordingSink sink;
    sink.recordProgress = true;
    SearchEngine(single("alpha", false, true), {2}).run({a, dir.path("missing.csv"), a}, sink);
    EXPECT_EQ(sink.transcript, "start 1/3 a.csv\na.csv:2:\na.csv:4:\n"
                               "start 2/3 missing.csv\nfailed missing.csv 53\n"
                               "start 3/3 a.csv\na.csv:2:\na.csv:4:\n");
    EXPECT_EQ(gs::search::progressPercent(1, 3), 33);
    EXPECT_EQ(gs::search::progressPercent(2, 3), 66);
    EXPECT_EQ(gs::search::progressPercent(3, 3), 100);
    EXPECT_EQ(gs::search::progressText("/data/x/a.csv"), "Processing: a.csv");
    EXPECT_EQ(gs::search::progressText("a.csv"), "Processing: a.csv");
}

TEST_F(SearchEngineTest, StopEndsTheRunBeforeTheNextFile) {
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        RecordingSink sink;
        sink.stopBefore = [](std::size_t index) { return index == 1; };
        const auto summary = SearchEngine(single("a", false, true), {threads}).run({a, b, a}, sink);
        EXPECT_EQ(sink.transcript, "a.csv:1:\na.csv:2:\na.csv:3:\na.csv:4:\n");
        EXPECT_TRUE(summary.stopped);
        EXPECT_EQ(summary.filesSearched, 1u);
    }
}

TEST_F(SearchEngineTest, EncodingsAndCaseFolding) {
    const std::string utf8 = dir.write("u8.csv", "Caf\xC3\xA9\nCAF\xC3\x89\ncafe\n4 \xE2\x84\xAA\n");
    const std::string bom = dir.write("bom.csv", "\xEF\xBB\xBF"
                                                 "caf\xC3\xA9\n");
    const std::string cp1252 = dir.write("w.csv", "CAF\xC9;\x80\nk\n");
    const std::string le = dir.write("le.csv", std::string("\xFF\xFE"
                                                           "c\0"
                                                           "a\0"
                                                           "f\0"
                                                           "\xC9\0"
                                                           "\r\0\n\0",
                                                           14));
    const std::string be = dir.write("be.csv", std::string("\xFE\xFF\0"
                                                           "c\0"
                                                           "a\0"
                                                           "f\0"
                                                           "\xE9\0\n",
                                                           12));
    const std::vector<std::string> files = {utf8, bom, cp1252, le, be};
    EXPECT_EQ(search(single("caf\xC3\xA9", true, true), files),
              "u8.csv:1:Caf\xC3\xA9\nu8.csv:2:CAF\xC3\x89\nbom.csv:1:caf\xC3\xA9\nw.csv:1:CAF\xC3\x89;\xE2\x82\xAC\n"
              "le.csv:1:caf\xC3\x89\nbe.csv:1:caf\xC3\xA9\n");
    EXPECT_EQ(search(single("caf\xC3\xA9", false, true, true), files), "bom.csv:1:\nbe.csv:1:\n");
    // KELVIN SIGN folds to k, in UTF-8 text only: the same bytes read as Windows-1252 are other letters.
    EXPECT_EQ(search(single("K", false, true), files), "u8.csv:4:\nw.csv:2:\n");
    EXPECT_EQ(search(single("K", false, true, true), files), "");
    // LONG S folds to s: a term holding s finds it, with or without ASCII letters around it.
    const std::string longS = dir.write("s.csv", "1,\xC5\xBFtop\n2,STOP\n3,\xC3\xA9\xC3\xA9\n4,top\n");
    EXPECT_EQ(search(single("stop", false, true), {longS}), "s.csv:1:\ns.csv:2:\n");
    EXPECT_EQ(search(single("S", false, true), {longS}), "s.csv:1:\ns.csv:2:\n");
    EXPECT_EQ(search(multiple({"\xC3\x89", "top", "\xC5\xBF"}, false, true), {longS}),
              "s.csv:1:\ns.csv:1:\ns.csv:2:\ns.csv:2:\ns.csv:3:\ns.csv:4:\n");
    EXPECT_EQ(search(multiple({"\xC3\x89", "top", "\xC5\xBF"}, false, true, true), {longS}),
              "s.csv:1:\ns.csv:1:\ns.csv:4:\n");
    // The same bytes in a Windows-1252 file are two other letters; an accented line still matches.
    const std::string notLongS = dir.write("s1252.csv", "1,\xC5\xBFtop\n2,\xE9 Stop\n");
    EXPECT_EQ(search(single("stop", false, true), {longS, notLongS}), "s.csv:1:\ns.csv:2:\ns1252.csv:2:\n");
    // Non-ASCII lines of a Windows-1252 file come out as UTF-8 when found by an ASCII text.
    EXPECT_EQ(search(single(";", true, false), files), "w.csv:0:CAF\xC3\x89;\xE2\x82\xAC\n");
}

// A line read before the byte that settles a long file's encoding matches only as the whole file is
// read: "Zürich" in a file that turns out to be Windows-1252 is "ZÃ¼rich".
TEST_F(SearchEngineTest, MatchesSettledByAnEncodingLearntLater) {
    std::string filler;
    for (int i = 0; i < 150000; ++i)
        filler += "x\n";
    EXPECT_GT(filler.size(), gs::search::FileSearcher::kBlockSize);
    const std::string late1252 = dir.write("late1252.csv", "1,Z\xC3\xBCrich\n" + filler + "\xFC\n");
    const std::string lateUtf8 = dir.write("lateutf8.csv", "1,Z\xC3\xBCrich\n" + filler + "\xC3\xBC\n");
    const std::vector<std::string> files = {late1252, lateUtf8};
    const std::vector<std::string> terms = {"Z\xC3\xBCrich", "\xC3\x83\xC2\xBCrich"}; // Zürich, Ã¼rich
    for (const bool matchCase : {true, false}) {
        SCOPED_TRACE(matchCase);
        EXPECT_EQ(search(multiple(terms, true, true, matchCase), files),
                  "late1252.csv:1:1,Z\xC3\x83\xC2\xBCrich\nlateutf8.csv:1:1,Z\xC3\xBCrich\n");
        EXPECT_EQ(search(multiple(terms, false, true, matchCase), files), "late1252.csv:1:\nlateutf8.csv:1:\n");
        EXPECT_EQ(search(single(terms[0], true, false, matchCase), files), "lateutf8.csv:0:1,Z\xC3\xBCrich\n");
    }
    EXPECT_EQ(search(single("Z\xC3\x9CRICH", false, true), files), "lateutf8.csv:1:\n");
}

// Ignoring case, terms with s or k are searched by their whole text where a block holds neither long
// s nor the Kelvin sign, and by the pieces around s and k where it does: the rows are the same.
TEST_F(SearchEngineTest, IgnoringCaseSAndKAcrossBlocks) {
    std::string text;
    std::string expected;
    for (int i = 0; i < 40000; ++i) {
        text += (i % 1000 == 0 ? "DeSk " : "de sk ") + std::to_string(i) + "\n";
        if (i % 1000 == 0)
            expected += "mixed.csv:" + std::to_string(i + 1) + ":\n";
    }
    text += "de\xC5\xBFk last\n"; // long s, in the last block only
    expected += "mixed.csv:40001:\n";
    const std::string mixed = dir.write("mixed.csv", text);
    EXPECT_GT(text.size(), gs::search::FileSearcher::kBlockSize);
    // In Windows-1252 the bytes of long s are two other letters.
    const std::string cp1252 = dir.write("w.csv", "de\xC5\xBFk\n\xE9 DESK\n");
    EXPECT_EQ(search(single("desk", false, true), {mixed, cp1252}), expected + "w.csv:2:\n");

    const std::string kelvin = dir.write("k.csv", "tas\xE2\x84\xAA\nTASK\nta sk\ndesk\n");
    EXPECT_EQ(search(multiple({"desk", "task"}, false, true), {kelvin, cp1252}),
              "k.csv:1:\nk.csv:2:\nk.csv:4:\nw.csv:2:\n");
    EXPECT_EQ(search(multiple({"desk", "task"}, false, true), {mixed}), expected);
}

TEST_F(SearchEngineTest, LongLinesAndLineNumbersAcrossBlocks) {
    const std::size_t block = gs::search::FileSearcher::kBlockSize;
    std::string big;
    for (int i = 0; i < 300000; ++i)
        big += "row " + std::to_string(i) + ",some filler text here\n";
    big += "needle at the end\n";
    const std::string lines = dir.write("lines.csv", big);
    EXPECT_GT(big.size(), 2 * block);
    EXPECT_EQ(search(single("needle", false, true, true), {lines}), "lines.csv:300001:\n");
    EXPECT_EQ(search(single("Row 299999,", true, true), {lines}),
              "lines.csv:300000:row 299999,some filler text here\n");

    // Whether a long file is UTF-8 shows at its end: rows of accented lines wait for it.
    std::string accented;
    for (int i = 0; i < 30000; ++i)
        accented += "r" + std::to_string(i) + ",caf\xC3\xA9\n";
    EXPECT_GT(accented.size(), block);
    const std::string valid = dir.write("valid.csv", accented);
    const std::string invalid = dir.write("invalid.csv", accented + "\xE9\n");
    const auto both = multiple({"r1,", "r29999,"}, true, true);
    EXPECT_EQ(search(both, {valid, invalid}), "valid.csv:2:r1,caf\xC3\xA9\nvalid.csv:30000:r29999,caf\xC3\xA9\n"
                                              "invalid.csv:2:r1,caf\xC3\x83\xC2\xA9\n"
                                              "invalid.csv:30000:r29999,caf\xC3\x83\xC2\xA9\n");
    // Held rows are bounded: past that the rest of the file is read ahead to learn its encoding.
    std::string many;
    std::string asUtf8;
    std::string as1252;
    const std::string filler(100, 'x');
    for (int i = 1; many.size() <= gs::search::FileSearcher::kMostHeldBytes + block; ++i) {
        many += "caf\xC3\xA9," + filler + "\n";
        asUtf8 += "many.csv:" + std::to_string(i) + ":caf\xC3\xA9," + filler + "\n";
        as1252 += "bad.csv:" + std::to_string(i) + ":caf\xC3\x83\xC2\xA9," + filler + "\n";
    }
    const std::string manyFile = dir.write("many.csv", many);
    const std::string badFile = dir.write("bad.csv", many + "\xE9\n");
    EXPECT_TRUE(search(single("caf", true, true), {manyFile, badFile}) == asUtf8 + as1252);

    // A term that needs the encoding to match reads a long file once more to learn it first.
    EXPECT_EQ(search(single("R29999,CAF\xC3\x89", false, true), {valid, invalid}), "valid.csv:30000:\n");

    // Some megabytes: the read buffer grows past the size where it is mapped instead of allocated.
    const std::string longLine(20 * block + 17, 'x');
    const std::string longFile = dir.write("long.csv", "a\n" + longLine + "y\nb\xE9\n");
    const std::string found = search(single("xy", true, true), {longFile});
    EXPECT_EQ(found, "long.csv:2:" + longLine + "y\n");
    // The invalid byte after the long line makes the whole file Windows-1252.
    EXPECT_EQ(search(single("b", true, true), {longFile}), "long.csv:3:b\xC3\xA9\n");
}

// More files than the threads may search ahead, of very uneven sizes: a large file every so often
// keeps one thread busy while the other runs through small ones, up to the end of its window.
TEST_F(SearchEngineTest, MoreFilesThanTheLookAheadWindow) {
    std::vector<std::string> files;
    std::string expected;
    std::string bigText;
    for (int i = 0; i < 20000; ++i)
        bigText += "filler line " + std::to_string(i) + (i % 5000 == 0 ? " hit\n" : "\n");
    for (int f = 0; f < 1300; ++f) {
        const std::string name = "f" + std::to_string(f) + ".csv";
        if (f % 97 == 0) {
            files.push_back(dir.write(name, bigText));
            for (int line : {1, 5001, 10001, 15001})
                expected += name + ":" + std::to_string(line) + ":\n";
        } else if (f % 3 == 0) {
            files.push_back(dir.write(name, "a\nhit " + std::to_string(f) + "\n"));
            expected += name + ":2:\n";
        } else {
            files.push_back(dir.write(name, "nothing here\n"));
        }
    }
    EXPECT_EQ(search(single("hit", false, true), files), expected);
}

// UTF-16 is converted block by block: a surrogate pair split by the end of a read block is joined.
TEST_F(SearchEngineTest, Utf16PairAcrossReadBlocks) {
    const std::size_t block = gs::search::FileSearcher::kBlockSize;
    auto utf16 = [](std::u16string_view text, bool bigEndian) {
        std::string bytes;
        for (const char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        // The mark and the filler put the high surrogate in the last unit of the first read block.
        std::u16string text;
        std::string expected;
        int line = 0;
        while ((text.size() + 1) * 2 < block - 40) {
            text += u"row " + std::u16string(1, u'0' + line % 10) + u",x\n";
            ++line;
        }
        const std::size_t pad = (block - 4) / 2 - 2 - text.size();
        text += std::u16string(pad, u'y') + u"a=\U0001F600=b\nlast\n";
        const std::string bytes = std::string(bigEndian ? "\xFE\xFF" : "\xFF\xFE") + utf16(text, bigEndian);
        ASSERT_EQ(bytes.substr(block - 2, 2), utf16(u"\xD83D", bigEndian));
        const std::string file = dir.write("wide.csv", bytes);
        const std::string found =
            "wide.csv:" + std::to_string(line + 1) + ":" + std::string(pad, 'y') + "a=\xF0\x9F\x98\x80=b\n";
        EXPECT_EQ(search(single("=\xF0\x9F\x98\x80=", true, true), {file}), found);
        EXPECT_EQ(search(single("\xF0\x9F\x98\x80=B", true, true), {file}), found);
        EXPECT_EQ(search(single("last", false, true), {file}), "wide.csv:" + std::to_string(line + 2) + ":\n");
    }
}

// Closing the program during a search: the run ends where the abort is noticed, in the middle of a
// long file too, and no row of a later file arrives.
TEST_F(SearchEngineTest, AbortEndsTheRun) {
    std::string longText;
    for (int i = 0; i < 400000; ++i)
        longText += "line " + std::to_string(i) + "\n";
    const std::string longFile = dir.write("long.csv", longText);
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        std::atomic<bool> abort{false};
        struct AbortingSink : RecordingSink {
            std::atomic<bool>* abort = nullptr;
            std::size_t rows = 0;
            void matched(const gs::search::ResultRow& row) override {
                RecordingSink::matched(row);
                if (++rows == 10)
                    abort->store(true);
            }
        } sink;
        sink.abort = &abort;
        gs::search::EngineConfig config{threads, &abort};
        const auto summary = SearchEngine(single("line", false, true), config).run({longFile, a, b}, sink);
        EXPECT_GE(sink.rows, 10u);
        EXPECT_LT(sink.rows, 400000u);
        EXPECT_EQ(sink.transcript.find("a.csv"), std::string::npos);
        EXPECT_EQ(summary.filesSearched, 0u);

        // Set before the run: nothing is searched.
        RecordingSink idle;
        EXPECT_EQ(SearchEngine(single("a", false, true), config).run({a, b}, idle).filesSearched, 0u);
        EXPECT_EQ(idle.transcript, "");
    }
}

// Rows kept for files searched ahead stay within the budget, counted in the bytes they take, even
// when a single file has far more rows: the thread searching ahead waits in the middle of the file.
TEST_F(SearchEngineTest, RowsKeptAheadStayWithinTheBudget) {
    std::string text;
    for (int i = 0; i < 300000; ++i)
        text += "ab\n";
    const std::vector<std::string> files = {dir.write("1.csv", text), dir.write("2.csv", text),
                                            dir.write("3.csv", text)};
    // A slow reader of the first file's rows lets the other thread run far ahead.
    struct SlowSink : RecordingSink {
        std::size_t rows = 0;
        void matched(const gs::search::ResultRow& row) override {
            RecordingSink::matched(row);
            if (row.fileIndex == 0 && ++rows % 20000 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    constexpr std::size_t kBudget = std::size_t{1} << 20;
    std::string first;
    for (const auto& [threads, writeAhead] : {std::pair{1u, false}, {2u, false}, {3u, false}, {2u, true}, {3u, true}}) {
        SCOPED_TRACE(testing::Message() << threads << (writeAhead ? " threads, rows written" : " threads"));
        SlowSink sink;
        sink.writeAhead = writeAhead; // rows kept as the sink's text count in their bytes as well
        gs::search::EngineConfig config{threads};
        config.heldBudget = kBudget;
        const auto summary = SearchEngine(single("ab", true, true), config).run(files, sink);
        EXPECT_EQ(summary.rows, 900000u);
        // The budget may be passed by what one read block of lines gives per thread, and by the
        // block being filled when a thread sees it reached (a few blocks' worth, whatever the timing;
        // before the budget was counted as rows came, this case held hundreds of megabytes).
        EXPECT_LT(summary.mostHeldBytes, kBudget + threads * (std::size_t{4} << 20));
        // The slow sink did hold the caller's thread up long enough for a helper to reach the budget.
        if (threads > 1) {
            EXPECT_GT(summary.roomWaits, 0u);
        }
        if (threads == 1)
            first = std::move(sink.transcript);
        else
            EXPECT_TRUE(sink.transcript == first);
    }
}

// A file that a helper searches while the caller's thread has nothing else to do is handed to the
// caller's thread in its middle: its rows stay whole and in order, and the file's encoding, learnt
// only at its last byte, settles rows on both sides of the hand-over.
TEST_F(SearchEngineTest, FileHandedToTheCallersThreadMidway) {
    // The long file starts with long lines, every other one a row, far more than the budget held
    // ahead: the helper soon waits for room. A line of UTF-8 bytes follows, then a long stretch with
    // a row every hundred lines, which the helper still searches when the caller's thread has
    // delivered what was held; the last byte tells that the file is not UTF-8.
    struct LongFile {
        std::string text;
        std::string expected = "small.csv:1:rich\n";
        std::uint64_t rows = 1;
    };
    auto makeLongFile = [](int sparseLines) {
        LongFile file;
        const std::string padding(200, 'y');
        auto row = [&](const std::string& n, const std::string& line, const std::string& shown) {
            file.text += line + "\n";
            file.expected += "late1252.csv:" + n + ":" + shown + "\n";
            ++file.rows;
        };
        const int denseLines = 4000;
        for (int i = 1; i <= denseLines + 1 + sparseLines; ++i) {
            const std::string n = std::to_string(i);
            if (i == denseLines + 1)
                row(n, n + ",Z\xC3\xBCrich", n + ",Z\xC3\x83\xC2\xBCrich");
            else if (i % (i <= denseLines ? 2 : 100) == 0)
                row(n, "rich " + n + padding, "rich " + n + padding);
            else
                file.text += i <= denseLines ? padding + "\n" : "xxxxxxxxxxxxxxxxxxxx\n";
        }
        file.text += "\xFC\n";
        return file;
    };
    // While the caller's thread is held up by the small file's row, the helper takes the long file.
    struct SlowFirstRow : RecordingSink {
        std::chrono::milliseconds pause{30};
        void matched(const gs::search::ResultRow& row) override {
            RecordingSink::matched(row);
            if (row.fileIndex == 0)
                std::this_thread::sleep_for(pause);
        }
    };
    const std::string small = dir.write("small.csv", "rich\n");
    for (const auto& [threads, writeAhead] : {std::pair{1u, false}, {2u, false}, {2u, true}, {3u, true}}) {
        SCOPED_TRACE(testing::Message() << threads << (writeAhead ? " threads, rows written" : " threads"));
        // On a loaded machine or under a sanitizer a helper may start late, or find the rest of the
        // file before the caller's thread has delivered the held rows: the pause and the stretch
        // then grow. Neither can let the helper finish the file before the caller's thread is free.
        bool handedOver = false;
        for (int attempt = 0; attempt < 5 && !handedOver; ++attempt) {
            const LongFile file = makeLongFile(100000 << attempt);
            ASSERT_GT(file.text.size(), 8 * gs::search::FileSearcher::kBlockSize);
            const std::vector<std::string> files = {small, dir.write("late1252.csv", file.text)};
            SlowFirstRow sink;
            sink.writeAhead = writeAhead;
            sink.pause = std::chrono::milliseconds(30 << attempt);
            gs::search::EngineConfig config{threads};
            config.heldBudget = std::size_t{64} << 10;
            const auto summary = SearchEngine(single("rich", true, true), config).run(files, sink);
            EXPECT_EQ(summary.rows, file.rows);
            EXPECT_TRUE(sink.transcript == file.expected);
            handedOver = summary.filesHandedOver > 0;
            if (threads == 1)
                break;
        }
        // The long file did change threads in its middle, which is what this case is about.
        EXPECT_EQ(handedOver, threads > 1);
    }
}

// A line that cannot match is passed over in pieces, however long it is; the rows around it keep
// their line numbers, and terms are still found right after the pieces dropped.
TEST_F(SearchEngineTest, LongLineThatCannotMatchIsNotHeld) {
    const std::size_t length = std::size_t{64} << 20;
    std::string text = "needle 1\n";
    text.append(length, 'x');
    text += "\xC3\xA9needle\nneedle 3\n";
    const std::string file = dir.write("huge.csv", text);
    text = std::string(); // free it before measuring
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    for (const auto& options : {single("NEEDLE", false, true), multiple({"needle", "\xC3\xA9NEEDLE"}, false, true)}) {
        RecordingSink sink;
        SearchEngine(options, {1}).run({file}, sink);
        EXPECT_EQ(sink.transcript, options.mode == Mode::Single
                                       ? "huge.csv:1:\nhuge.csv:2:\nhuge.csv:3:\n"
                                       : "huge.csv:1:\nhuge.csv:2:\nhuge.csv:2:\nhuge.csv:3:\n");
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
#ifndef GS_SANITIZED
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "kilobytes more at the peak";
#endif
}

// A line that is reported whole has to be held whole, but only once: the buffer it is read into
// grows without a second copy of it, so the peak stays close to the line's size.
TEST_F(SearchEngineTest, LongLineReportedWholeIsHeldOnce) {
#ifdef GS_SANITIZED
    GTEST_SKIP() << "peak memory is not measured under the sanitizers";
#else
    const std::size_t length = std::size_t{128} << 20;
    const std::string file = dir.path("long.csv");
    {
        std::ofstream out(file, std::ios::binary);
        const std::string piece(1 << 20, 'x');
        out << "needle 1\n";
        for (std::size_t written = 0; written < length; written += piece.size())
            out << piece;
        out << "needle\nneedle 3\n";
    }
    struct LengthSink : gs::search::SearchSink {
        std::vector<std::size_t> lengths;
        void matched(const gs::search::ResultRow& row) override { lengths.push_back(row.line.size()); }
    };
    // The resident memory now, against the peak afterwards; earlier tests may have peaked higher.
    long pageKb = ::sysconf(_SC_PAGESIZE) / 1024;
    long residentPages = 0;
    std::ifstream("/proc/self/statm") >> residentPages >> residentPages;
    const long bound = residentPages * pageKb + static_cast<long>(length / 1024) * 5 / 4;
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    if (before.ru_maxrss >= bound)
        GTEST_SKIP() << "an earlier peak hides this one";
    LengthSink sink;
    SearchEngine(single("needle", true, true), {1}).run({file}, sink);
    EXPECT_EQ(sink.lengths, (std::vector<std::size_t>{8, length + 6, 8}));
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss, bound) << "kilobytes at the peak";
#endif
}

// Terms without ASCII letters among many with them: the others are found through their anchors
// and lines holding bytes outside ASCII are tested for the rest. Checked against a plain search of
// each line for each term, with matchers of every kind (few terms, many, short ones).
TEST_F(SearchEngineTest, TermsWithoutAsciiAmongManyOthers) {
    const std::vector<std::string> words = {"Moskva",
                                            "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
                                            "caf\xC3\xA9",
                                            "\xCE\xB1\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",
                                            "ab",
                                            "\xC3\x89",
                                            "plain",
                                            "\xD0\xBC\xD0\xBE\xD0\xA1\xD0\x9A\xD0\xB2\xD0\x90",
                                            "x"};
    std::mt19937 random(5);
    std::string text;
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        for (int w = random() % 5; w > 0; --w)
            line += words[random() % words.size()] + (random() % 2 ? " " : "");
        lines.push_back(line);
        text += line + "\n";
    }
    const std::string file = dir.write("mixed.csv", text);
    for (const bool matchCase : {false, true}) {
        // 0 and 8 more terms: the vector prefilter; 200: the automaton, as "ab" is short; 201: the
        // hashed set, without "ab".
        for (const std::size_t extra : {std::size_t{0}, std::size_t{8}, std::size_t{200}, std::size_t{201}}) {
            SCOPED_TRACE(std::to_string(extra) + (matchCase ? " terms, match case" : " terms, ignoring case"));
            std::vector<std::string> terms = {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "plain",
                                              "\xCE\x91\xCE\x98\xCE\x89\xCE\x9D\xCE\x91", "\xC3\xA9"};
            if (extra != 201)
                terms.push_back("ab");
            for (std::size_t i = 0; i < extra; ++i)
                terms.push_back("zq" + std::to_string(i) + "w");
            std::string expected;
            for (std::size_t n = 0; n < lines.size(); ++n) {
                const std::u32string folded = gs::foldedCodePoints(lines[n]);
                for (const auto& term : terms) {
                    const bool found = matchCase ? lines[n].find(term) != std::string::npos
                                                 : folded.find(gs::foldedCodePoints(term)) != std::u32string::npos;
                    if (found)
                        expected += "mixed.csv:" + std::to_string(n + 1) + ":\n";
                }
            }
            EXPECT_EQ(search(multiple(terms, false, true, matchCase), {file}), expected);
        }
    }
    // Matching case, such a term is found by its bytes in the file's encoding, and only there.
    const std::string cp1252 = dir.write("w.csv", "1,\xE9t\xE9\n2,\xC3\xA9t\xC3\xA9 \xE9\n");
    const std::string utf8 = dir.write("u.csv", "1,\xC3\xA9t\xC3\xA9\n2,\xC3\x89T\xC3\x89\n");
    EXPECT_EQ(search(single("\xC3\xA9", true, true, true), {cp1252, utf8}),
              "w.csv:1:1,\xC3\xA9t\xC3\xA9\nw.csv:2:2,\xC3\x83\xC2\xA9t\xC3\x83\xC2\xA9 "
              "\xC3\xA9\nu.csv:1:1,\xC3\xA9t\xC3\xA9\n");
    EXPECT_EQ(search(multiple({"\xC3\x89", "\xC3\xA9", "\xD0\x96"}, false, true, true), {cp1252, utf8}),
              "w.csv:1:\nw.csv:2:\nu.csv:1:\nu.csv:2:\n");
}

} // namespace

// Rows name the term that gave them, through every way the engine finds lines: one anchored term,
// several anchored terms, terms without an ASCII piece (every line tested), rows that wait for the
// file's encoding, and rows searched ahead by a second thread.
TEST(SearchEngineTermTest, RowsNameTheirTerm) {
    class TermSink final : public RecordingSink {
    public:
        explicit TermSink(const std::vector<std::string>& terms) : m_terms(terms) {}
        void matched(const gs::search::ResultRow& row) override {
            transcript += std::to_string(row.lineNumber) + "=" + m_terms[row.term] + "\n";
        }

    private:
        const std::vector<std::string>& m_terms;
    };
    TempDir dir;
    // A file longer than one block, with a line outside ASCII early on: its rows wait until the
    // file's encoding is known.
    const std::string big = dir.write("big.csv", "caf\xC3\xA9 beta\n" + std::string(300000, 'x') + "\nalpha beta\n");
    const std::string small = dir.write("small.csv", "beta\nALPHA\n\xC3\xA9t\xC3\xA9 alpha\n");
    struct Case {
        const char* name;
        std::vector<std::string> terms;
        bool entireLine;
        bool lineNumber;
        std::string expected;
    } cases[] = {
        {"one term", {"beta"}, true, true, "1=beta\n3=beta\n1=beta\n"},
        {"several anchored terms, in term order",
         {"beta", "alpha"},
         true,
         true,
         "1=beta\n3=beta\n3=alpha\n1=beta\n2=alpha\n3=alpha\n"},
        {"a term without an ASCII piece",
         {"\xC3\x89T\xC3\x89", "beta", "alpha"},
         true,
         true,
         "1=beta\n3=beta\n3=alpha\n1=beta\n2=alpha\n3=\xC3\x89T\xC3\x89\n3=alpha\n"},
        {"neither option still gives a row per term",
         {"alpha", "beta"},
         false,
         false,
         "0=beta\n0=alpha\n0=beta\n0=beta\n0=alpha\n0=alpha\n"},
        {"the same term twice", {"beta", "beta"}, false, true, "1=beta\n1=beta\n3=beta\n3=beta\n1=beta\n1=beta\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchOptions options = multiple(c.terms, c.entireLine, c.lineNumber);
        options.matchedTerm = true;
        for (unsigned threads : {1u, 2u}) {
            TermSink sink(c.terms);
            SearchEngine(options, {threads}).run({big, small}, sink);
            EXPECT_EQ(sink.transcript, c.expected) << threads << " threads";
        }
    }
}
