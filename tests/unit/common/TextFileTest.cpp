/*
 * Checks reading text files into lines and list entries. The bytes are decoded to UTF-8 whatever
 * their encoding and then split; a failed read gives an error with a numeric code and a
 * description instead of lines. Each test writes into its own temporary folder, and the FIFO case
 * relies on POSIX mkfifo.
 */
#include "common/TextFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Lines = std::vector<std::string>;

// Only LF ends a line here. A CR just before it is dropped, a lone CR stays in the text, and a
// final break adds no empty line, so "\n" alone is one empty line while an empty file has none.
// Each case overwrites the same f.txt.
TEST(TextFile, ReadFileToStringFSOLineSplitsLines) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        Lines expected;
    } cases[] = {
        {"three lines with a final break", "a\nb\nc\n", {"a", "b", "c"}},
        {"three lines without one", "a\nb\nc", {"a", "b", "c"}},
        {"empty second line", "a\n\nc\n", {"a", "", "c"}},
        {"spaces kept", "  a  \n", {"  a  "}},
        {"CR LF endings", "a\r\nb\r\n", {"a", "b"}},
        {"a lone CR stays in its line", "a\rb\n", {"a\rb"}},
        {"empty file", "", {}},
        {"only a break", "\n", {""}},
        {"Windows-1252", "caf\xE9\n", {"caf\xC3\xA9"}},
        {"UTF-16 LE", std::string("\xFF\xFEx\0\r\0\n\0y\0", 10), {"x", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = gs::ReadFileToStringFSOLine(dir.write("f.txt", c.bytes));
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.lines, c.expected);
    }
}

TEST(TextFile, UnreadableFilesGiveNoLinesAndAnError) {
    TempDir dir;
    // A missing file gives code 53 with "File not found" and no lines.
    const auto missing = gs::ReadFileToStringFSOLine(dir.path("missing.txt"));
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, 53);
    EXPECT_EQ(missing.error->description, "File not found");
    EXPECT_TRUE(missing.lines.empty());

    // The path built from an empty name is expected to fail too, with no lines. Only the failure
    // is checked here, not its code.
    const auto folder = gs::ReadFileToStringFSOLine(dir.path(""));
    ASSERT_TRUE(folder.error);
    EXPECT_TRUE(folder.lines.empty());

    // A FIFO exists but is no file to read: the report says so rather than "File not found".
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both readers are run on the FIFO and must agree on code 75 and its description.
    for (const auto& error : {gs::ReadFileToStringFSOLine(fifo).error, gs::readListFileEntries(fifo).error}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, 75);
        EXPECT_EQ(error->description, "Path/File access error: not a regular file");
    }
}

// Blank and blanks-only lines are dropped, the CR before a LF is removed, and kept lines keep
// their spaces. A missing file sets found to false with no entries rather than giving an error.
TEST(TextFile, LoadFileIntoListKeepsNonBlankLinesUntrimmed) {
    TempDir dir;
    const auto file = dir.write("terms.txt", "x\n\n   \n y \r\n");
    const auto loaded = gs::LoadFileIntoList(file);
    EXPECT_TRUE(loaded.found);
    EXPECT_EQ(loaded.entries, (Lines{"x", " y "}));

    const auto missing = gs::LoadFileIntoList(dir.path("none.txt"));
    EXPECT_FALSE(missing.found);
    EXPECT_TRUE(missing.entries.empty());
}

// Unlike the line reader, CR, LF and CR LF each end an entry, and empty entries are kept. So
// "a\r\r\nb" gives a, then an empty entry from the lone CR, then b.
TEST(TextFile, ListFileEntries) {
    struct Case {
        const char* name;
        std::string text;
        Lines expected;
    } cases[] = {
        {"CR LF", "C:\\a\r\nC:\\b\r\n", {"C:\\a", "C:\\b"}},
        {"LF", "C:\\a\nC:\\b\n", {"C:\\a", "C:\\b"}},
        {"lone CR", "a\rb", {"a", "b"}},
        {"empty lines are entries", "a\n\n b \n", {"a", "", " b "}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gs::splitListFileEntries(c.text), c.expected);
    }
    TempDir dir;
    // The reading version decodes before splitting, here UTF-16 LE with its byte order mark, so é
    // arrives as its two UTF-8 bytes.
    const auto utf16 = gs::readListFileEntries(dir.write("l.txt", std::string("\xFF\xFE"
                                                                              "a\0\n\0\xE9\0",
                                                                              8)));
    EXPECT_EQ(utf16.entries, (Lines{"a", "\xC3\xA9"}));
}

} // namespace
