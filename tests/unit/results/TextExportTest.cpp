/*
 * Checks the text exports of a result grid. The aligned text pads every cell with blanks to its
 * column's width and follows it with a TAB, ending each line with CR LF. The clipboard text pads
 * every column but the last and has no header line. saveAlignedText writes through
 * writeAlignedText and reports progress through a callback. It first compares the size from
 * alignedTextSize with a free-space query, and if a write fails the old target is left as it was.
 * Failures are thrown as ExportError naming the path.
 */
#include "results/ReplacingFile.h"
#include "results/TextExport.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace gs::results;

namespace {

const std::vector<std::string> kThreeHeaders = {"Results", "Line number", "Line contents"};

TextGrid workedExample() {
    return TextGrid(kThreeHeaders, {{{"C:\\a.csv", "3", "x,y"}}, {{"C:\\data\\b.csv", "12", "hello"}}});
}

// Writes to memory so the output can be compared as a string; no progress callback is passed.
std::string aligned(const ResultSource& source) {
    std::ostringstream out;
    writeAlignedText(source, out, "r.txt");
    return out.str();
}

// Binary mode keeps the CR LF line ends exactly as written.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Step {
    double value;
    std::string text;
};

} // namespace

TEST(AlignedText, WorkedExample) {
    // Widths count the header too. Column 0 is 13 wide for C:\data\b.csv, so Results gets six
    // trailing blanks. Every line, including its last cell, ends with a TAB before CR LF.
    EXPECT_EQ(aligned(workedExample()), "Results      \tLine number\tLine contents\t\r\n"
                                        "C:\\a.csv     \t3          \tx,y          \t\r\n"
                                        "C:\\data\\b.csv\t12         \thello        \t\r\n");
}

TEST(AlignedText, EdgeCases) {
    struct Case {
        const char* name;
        TextGrid grid;
        std::string expected;
    };
    // With no rows, each header is the only text in its column, so nothing is padded. /ü/ab is 5
    // characters in 6 bytes, so it gets two blanks to reach the 7 of Results.
    const Case cases[] = {
        {"no rows: the header line alone, no blanks", TextGrid(kThreeHeaders, {}),
         "Results\tLine number\tLine contents\t\r\n"},
        {"a column of empty cells is as wide as its header", TextGrid({"Results", "Line contents"}, {{{"/a", ""}}}),
         "Results\tLine contents\t\r\n/a     \t             \t\r\n"},
        {"an unmarked row writes no line but widens its column",
         TextGrid({"Results"}, {{{"/a"}, true}, {{"/a/very/long/path.csv"}, false}}),
         "Results              \t\r\n/a                   \t\r\n"},
        {"TAB, CR and LF inside a cell are written unchanged",
         TextGrid({"Results", "Line contents"}, {{{"/a", "x\ty\rz\n"}}}),
         "Results\tLine contents\t\r\n/a     \tx\ty\rz\n       \t\r\n"},
        {"widths count characters, not bytes", TextGrid({"Results"}, {{{"/ü/ab"}}, {{"/x"}}}),
         "Results\t\r\n/ü/ab  \t\r\n/x     \t\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(aligned(c.grid), c.expected);
        // The size known before writing is the size written.
        EXPECT_EQ(alignedTextSize(c.grid, columnWidths(c.grid, true)), c.expected.size());
    }
    // Multibyte text in a header, in cells and in an unmarked row checks that the size counts the
    // bytes of the padded lines while the widths count characters.
    const TextGrid wide({"Résults", "Line contents"}, {{{"/ä/€", "x"}}, {{"/b", "日本語"}, false}, {{"", "ö"}}});
    EXPECT_EQ(alignedTextSize(wide, columnWidths(wide, true)), aligned(wide).size());
}

TEST(AlignedText, RefusedBeforeWritingWhenTheFileSystemLacksTheRoom) {
    TempDir dir;
    const std::string existing = dir.write("old.txt", "old content");
    const TextGrid grid({"Results"}, {{{"/a"}}, {{std::string(5000, 'x')}}});
    const std::uint64_t size = alignedTextSize(grid, columnWidths(grid, true));
    // Each line is 5000 characters plus TAB, CR and LF, so three lines make 15,009 bytes.
    ASSERT_EQ(size, 3u * 5003u);
    std::vector<Step> steps;
    std::string askedAbout;
    try {
        saveAlignedText(
            grid, existing, [&](double v, const std::string& t) { steps.push_back({v, t}); }, nullptr,
            [&](const std::string& path) -> std::optional<std::uint64_t> {
                askedAbout = path;
                // Answers one byte less than the size needed, so the export must be refused before
                // anything is written.
                return size - 1;
            });
        ADD_FAILURE() << "no error";
    } catch (const ExportError& e) {
        // 14.7 KB is 15,009 divided by 1024, rounded to one decimal.
        EXPECT_EQ(std::string(e.what()), "The file " + existing +
                                             " would take 14.7 KB (15,009 bytes), but its file system has only "
                                             "14.7 KB (15,008 bytes) free. Nothing was written.");
    }
    EXPECT_EQ(readFile(existing), "old content");
    // The free-space callback must be asked about a path in the target's folder.
    EXPECT_EQ(std::filesystem::path(askedAbout).parent_path(), std::filesystem::path(existing).parent_path());
    ASSERT_EQ(steps.size(), 1u); // refused before the progress moved past its first step
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path("")))
        files += entry.is_regular_file() ? 1 : 0;
    // Only old.txt is left in the folder, so the refused export created nothing.
    EXPECT_EQ(files, 1u);

    // Exactly the room needed is enough; an unknown free space does not stop the export.
    saveAlignedText(grid, existing, {}, nullptr, [&](const std::string&) { return std::optional(size); });
    EXPECT_EQ(readFile(existing).size(), size);
    saveAlignedText(grid, existing, {}, nullptr, [](const std::string&) { return std::optional<std::uint64_t>(); });
    EXPECT_EQ(readFile(existing).size(), size);
    // The real file system of a temporary folder has room for a small file.
    saveAlignedText(grid, existing);
    EXPECT_EQ(readFile(existing).size(), size);
}

TEST(AlignedText, LineBreaksInRecordsAreMarkedSoThatEachRowKeepsToItsLine) {
    // A quoted field's line break, CR LF or LF, is one character wide; a lone CR is no line break.
    TextGrid records({"Results", "Line contents"},
                     {{{"/a", "1,\"two\r\nlines\""}}, {{"/b", "2,\"x\ny\",\"z\rw\""}}, {{"/c", "3"}}});
    // With records held, a line break inside a quoted field becomes a single arrow character, so
    // each grid row keeps to one text line. Row 2's cell is 13 characters, the lone CR counted as
    // one, matching the 13 of Line contents, so it gets no padding.
    records.setHoldsRecords(true);
    EXPECT_EQ(aligned(records), "Results\tLine contents\t\r\n"
                                "/a     \t1,\"two\u21B5lines\"\t\r\n"
                                "/b     \t2,\"x\u21B5y\",\"z\rw\"\t\r\n"
                                "/c     \t3            \t\r\n");
    EXPECT_EQ(alignedTextSize(records, columnWidths(records, true)), aligned(records).size());
    // The clipboard text marks line breaks the same way and leaves out the header line.
    EXPECT_EQ(clipboardText(records), "/a\t1,\"two\u21B5lines\"\r\n/b\t2,\"x\u21B5y\",\"z\rw\"\r\n/c\t3\r\n");
}

TEST(ClipboardText, WorkedExampleAndEdgeCases) {
    struct Case {
        const char* name;
        TextGrid grid;
        std::string expected;
    };
    // Clipboard widths come from the cells of marked and unmarked rows, not from the headers. The
    // line number column is 2 wide for 12, so 3 gets one blank, and the last column is never
    // padded.
    const Case cases[] = {
        {"worked example", workedExample(), "C:\\a.csv     \t3 \tx,y\r\nC:\\data\\b.csv\t12\thello\r\n"},
        {"nothing marked: the empty text", TextGrid({"Results"}, {{{"/a"}, false}}), ""},
        {"only the path column: no TAB, no blanks", TextGrid({"Results"}, {{{"/a"}}, {{"/bbb"}}}), "/a\r\n/bbb\r\n"},
        {"an empty last cell ends the line after the column before it",
         TextGrid({"Results", "Line contents"}, {{{"/a", ""}}, {{"/bbb", "x"}}}), "/a  \t\r\n/bbb\tx\r\n"},
        {"trailing blanks of the last cell go, leading blanks stay",
         TextGrid({"Results", "Line contents"}, {{{"/a", "  x  "}}}), "/a\t  x\r\n"},
        {"a long path in an unmarked row widens the column",
         TextGrid({"Results", "Line number"}, {{{"/a", "1"}, true}, {{"/aaaa", "2"}, false}}), "/a   \t1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clipboardText(c.grid), c.expected);
    }
}

TEST(AlignedText, ProgressStepsOfThreeRows) {
    TempDir dir;
    const std::string path = dir.path("three.txt");
    std::vector<Step> steps;
    TextGrid grid({"Results"}, {{{"/a"}}, {{"/b"}}, {{"/c"}}});
    saveAlignedText(grid, path, [&](double v, const std::string& t) { steps.push_back({v, t}); });
    // The first three steps are fixed at 1, 10 and 20. After that, row k of n reports (n div 2000
    // + k) / n * 100, here k / 3 * 100. Saving then ends with Done. at 100 and a reset to 0 under
    // Progress Bar.
    const std::vector<Step> expected = {
        {1, "Writing file: three.txt"},
        {10, "Writing file: three.txt"},
        {20, "Writing file: three.txt"},
        {100.0 / 3, "Writing file: three.txt"},
        {200.0 / 3, "Writing file: three.txt"},
        {100, "Writing file: three.txt"},
        {100, "Done."},
        {0, "Progress Bar"},
    };
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(steps[i].value, expected[i].value, 1e-9);
        EXPECT_EQ(steps[i].text, expected[i].text);
    }
    EXPECT_EQ(readFile(path), "Results\t\r\n/a     \t\r\n/b     \t\r\n/c     \t\r\n");
}

TEST(AlignedText, ProgressOfManyRowsStartsAheadAndIsHeldAt100) {
    std::vector<TextGrid::Row> rows(5000, TextGrid::Row{{"/a"}, true});
    rows[1].marked = false; // an unmarked row is not reported, but it is counted
    TextGrid grid({"Results"}, std::move(rows));
    std::vector<Step> steps;
    std::ostringstream out;
    writeAlignedText(grid, out, "big.txt", [&](double v, const std::string& t) { steps.push_back({v, t}); });
    // Three fixed steps plus one for each of the 4999 marked rows. writeAlignedText adds no Done.
    // or reset steps; only saveAlignedText's run above shows them.
    ASSERT_EQ(steps.size(), 3u + 4999u);
    EXPECT_NEAR(steps[3].value, 0.06, 1e-9); // (5000 div 2000 + 1) / 5000 * 100
    EXPECT_NEAR(steps[4].value, 0.1, 1e-9);  // row 3: row 2 was skipped
    std::vector<std::string> texts;
    for (const Step& s : steps) {
        EXPECT_LE(s.value, 100.0);
        // Runs of the same text are collapsed, so the list shows each change of text once; the
        // text gains the row count every 1000 rows.
        if (texts.empty() || texts.back() != s.text)
            texts.push_back(s.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Writing file: big.txt", "Writing file: big.txt (1000)",
                                               "Writing file: big.txt (2000)", "Writing file: big.txt (3000)",
                                               "Writing file: big.txt (4000)", "Writing file: big.txt (5000)"}));
    EXPECT_EQ(steps.back().value, 100.0); // (2 + 5000) / 5000 * 100 would be past 100
}

TEST(AlignedText, FailuresNameTheFileAndLeaveTheOldOneAlone) {
    TempDir dir;
    const std::string existing = dir.write("old.txt", "old content");
    TextGrid grid({"Results"}, {{{"/a"}}});
    struct Case {
        const char* name;
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {"a missing folder", dir.path("missing/out.txt"), "No such file or directory"},
        {"a folder as the target", dir.path(""), "Is a directory"},
        {"a full device", "/dev/full", "No space left on device"},
    };
    // For each unwritable target, the message must carry both the path and the system's reason for
    // the failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            saveAlignedText(grid, c.path);
            ADD_FAILURE() << "no error";
        } catch (const ExportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // The existing file in the same folder is untouched after all three failures.
    EXPECT_EQ(readFile(existing), "old content");
    // Nothing of a failed export is left behind in the folder.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path("")))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

// Saving through a symbolic link replaces the content of the file it points to, while the link
// itself stays a link.
TEST(AlignedText, ReplacesAnExistingFileAndWritesThroughALink) {
    TempDir dir;
    const std::string real = dir.write("real.txt", "old");
    const std::string link = dir.path("link.txt");
    std::filesystem::create_symlink(real, link);
    TextGrid grid({"Results"}, {{{"/a"}}});
    saveAlignedText(grid, link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(real), "Results\t\r\n/a     \t\r\n");
}
