#include "common/TextFile.h"

#include "TempTree.h"

#include <gtest/gtest.h>

namespace {

// The rules a list of files is read by: one entry per line, lines ending at CR, CR LF or LF, empty
// lines and blanks kept, the encoding taken from the mark or the bytes.
TEST(ListFile, LineEndsEncodingsAndEmptyLines) {
    using Entries = std::vector<std::string>;
    const Entries three{"C:\\test\\1.txt", "", " C:\\test\\2.txt "};
    struct Case {
        const char* name;
        std::string bytes;
        Entries expected;
    } cases[] = {
        {"crlf", "C:\\test\\1.txt\r\n\r\n C:\\test\\2.txt \r\n", three},
        {"lf", "C:\\test\\1.txt\n\n C:\\test\\2.txt \n", three},
        {"cr", "C:\\test\\1.txt\r\r C:\\test\\2.txt ", three},
        {"mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"twice", "/x/a.csv\n/x/a.csv\n", {"/x/a.csv", "/x/a.csv"}},
        {"utf8 mark", "\xEF\xBB\xBF/d/\xC3\xA9.csv\r\n", {"/d/\xC3\xA9.csv"}},
        {"utf16le mark", std::string("\xFF\xFE/\0a\0\r\0\n\0/\0\xE9\0", 14), {"/a", "/\xC3\xA9"}},
        {"utf16be mark", std::string("\xFE\xFF\0/\0a\0\n\0b", 10), {"/a", "b"}},
        {"windows-1252", "/d/caf\xE9.csv\r\n", {"/d/caf\xC3\xA9.csv"}},
        {"empty", "", {}},
    };
    TempTree tree;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree.file(c.name, c.bytes);
        const gs::LoadResult result = gs::readListFileEntries(tree.path(c.name));
        EXPECT_TRUE(result.found);
        EXPECT_FALSE(result.error.has_value());
        EXPECT_EQ(result.entries, c.expected);
    }
}

TEST(ListFile, MissingAndUnreadable) {
    TempTree tree;
    EXPECT_FALSE(gs::readListFileEntries(tree.path("missing.txt")).found);
    tree.folder("afolder");
    const gs::LoadResult folder = gs::readListFileEntries(tree.path("afolder"));
    EXPECT_TRUE(folder.found); // it exists, but is no file: an error, not "File not found"
    EXPECT_TRUE(folder.error.has_value());
    EXPECT_TRUE(folder.entries.empty());
}

} // namespace
