/*
 * Checks the attribute and name rules of the file list against fixed tables and against real
 * entries in a temporary tree. Name patterns, unsafe characters, skipped folder values and drive
 * roots are tested as pure functions. A fixture then builds one entry of each kind, and the
 * attribute values and folder or file answers are checked for it. Some checks run as an
 * unprivileged user, so that ownership decides what counts as read-only.
 */
#include "filelist/FileAttributes.h"
#include "filelist/NamePattern.h"

#include "TempTree.h"

#include <gtest/gtest.h>

namespace {

using namespace gs;

// The table also shows that "?" takes exactly one character, that "*" may be empty (".csv"
// matches), and that any text after the extension makes the match fail.
TEST(NamePattern, WindowsStyleMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.csv", "a.csv", true},
        {"*.csv", "B.CSV", true},
        {"*.CSV", "c.Csv", true},
        {"*.csv", ".csv", true},
        {"*.csv", "a.csvx", false},
        {"*.csv", "csv", false},
        {"*.csv", "a.csv.bak", false},
        {"*.csv", "a.b.csv", true},
        {"*.*", "noext", true}, // every name, with or without a dot
        {"*.*", "a.b", true},
        {"*.c?v", "x.cav", true},
        {"*.c?v", "x.cv", false},
        {"*.txt", "\xC3\xA9t\xC3\xA9.TXT", true},   // été.TXT
        {"*.\xC3\x84pfel", "x.\xC3\xA4PFEL", true}, // *.Äpfel matches x.äPFEL
        {"*.csv", "caf\xE9.CSV", true},             // not UTF-8: read as Windows-1252
        {"*.csv", "bad\xFF.txt", false},
        {"*.x*", "a.xlsx", true},
    };
    for (const auto& c : cases) {
        // The trace names the pattern and the name, so a failing row in the loop can be found.
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(NamePattern(c.pattern).matches(c.name), c.matches);
    }
}

// Tab, DEL and the UTF-8 controls from U+0085 to U+009F are flagged. A control byte is still
// flagged in a name that is not UTF-8.
TEST(FolderRules, UnsafeNames) {
    struct Case {
        const char* name;
        bool unsafe;
    } cases[] = {
        {"data", false},
        {"what?", false},                    // a real character here, not a stand-in for a lost one
        {"\xE4\xB8\xAD\xE6\x96\x87", false}, // letters of no single-byte code page are fine
        {"tab\there", true},
        {"del\x7F", true},
        {"c1\xC2\x85", true},    // U+0085
        {"c1\xC2\x9F", true},    // U+009F
        {"nbsp\xC2\xA0", false}, // U+00A0, first code after the controls
        {"latin1\xE9", false},   // not UTF-8: entered, its files are searched by their own name
        {"latin1\x01\xE9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasUnsafeCharacter(c.name), c.unsafe);
    }
}

TEST(FolderRules, ProtectedFoldersAndDriveRoots) {
    // Off a drive root only 22 and 1046 are skipped. 23 and 54 are 22 with one more bit set and
    // are still scanned, so the whole value is compared, not the bits it contains.
    EXPECT_TRUE(isSkippedFolderAttributes(22, false));
    EXPECT_TRUE(isSkippedFolderAttributes(1046, false));
    EXPECT_FALSE(isSkippedFolderAttributes(22, true)); // a drive root is always scanned
    EXPECT_FALSE(isSkippedFolderAttributes(1046, true));
    for (const std::uint32_t other : {16u, 18u, 20u, 23u, 1040u, 1042u, 54u})
        EXPECT_FALSE(isSkippedFolderAttributes(other, false)) << other;

    EXPECT_TRUE(isDriveRoot("/"));
    EXPECT_TRUE(isDriveRoot("//"));
    EXPECT_FALSE(isDriveRoot("/tmp/"));
    EXPECT_FALSE(isDriveRoot(""));
}

// One entry of each kind the file system holds.
class FileKinds : public ::testing::Test {
protected:
    // The links use relative targets, except the one to /dev/null, and "dangling" points at a name
    // that is never made.
    FileKinds() {
        tree.file("plain.csv");
        tree.file(".hidden.csv");
        tree.folder("dir");
        tree.folder(".hiddendir");
        tree.link("tofile", "plain.csv");
        tree.link("todir", "dir");
        tree.link("dangling", "missing");
        tree.fifo("pipe");
        tree.link("device", "/dev/null");
    }
    TempTree tree;
};

TEST_F(FileKinds, AttributesMappedFromTheFileSystem) {
    // A leading dot adds 2 (32 to 34, 16 to 18), even with a trailing slash. A link adds 1024 to
    // its target's value. A pipe gives 0, and a dangling link gives no value at all.
    EXPECT_EQ(FileAttributes(tree.path("plain.csv")), 32u);
    EXPECT_EQ(FileAttributes(tree.path(".hidden.csv")), 34u);
    EXPECT_EQ(FileAttributes(tree.path("dir")), 16u);
    EXPECT_EQ(FileAttributes(tree.path(".hiddendir")), 18u);
    EXPECT_EQ(FileAttributes(tree.path(".hiddendir/")), 18u);
    EXPECT_EQ(FileAttributes(tree.path("tofile")), 32u | 1024u);
    EXPECT_EQ(FileAttributes(tree.path("todir")), 16u | 1024u);
    EXPECT_EQ(FileAttributes(tree.path("pipe")), 0u);
    EXPECT_EQ(FileAttributes(tree.path("dangling")), std::nullopt);

    tree.file("ro.csv");
    tree.chmod("ro.csv", 0444);
    tree.giveToUnprivileged("plain.csv");
    // Read-only means this user may not write it; the owner of plain.csv may.
    const std::string seen = runUnprivileged([&] {
        // value_or(99) lets a missing value show up in the string instead of ending the check
        // early.
        return std::to_string(FileAttributes(tree.path("ro.csv")).value_or(99)) + " " +
               std::to_string(FileAttributes(tree.path("plain.csv")).value_or(99));
    });
    EXPECT_EQ(seen, "33 32");
}

// Both tests follow links. A dangling link, a pipe, a device, a missing path, an empty path and an
// overlong path are neither a folder nor a file.
TEST_F(FileKinds, FolderAndFileTests) {
    struct Case {
        std::string path;
        bool folder;
        bool file;
    } cases[] = {
        {tree.path("plain.csv"), false, true},
        {tree.path("dir"), true, false},
        {tree.path("dir/"), true, false},
        {tree.path("tofile"), false, true},
        {tree.path("todir"), true, false},
        {tree.path("dangling"), false, false},
        {tree.path("pipe"), false, false},
        {tree.path("device"), false, false},
        {tree.path("missing"), false, false},
        {"", false, false},
        {std::string(kMaxPathLength, '/'), false, false}, // refused for its length
    };
    for (const auto& c : cases) {
        // The overlong path is cut to 80 bytes so the trace stays readable.
        SCOPED_TRACE(c.path.substr(0, 80));
        EXPECT_EQ(IsFolder(c.path), c.folder);
        EXPECT_EQ(IsExistingFile(c.path), c.file);
    }
}

} // namespace
