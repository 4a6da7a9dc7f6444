#include "filelist/FileAttributes.h"
#include "filelist/FolderScan.h"
#include "filelist/FolderWalker.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace gs;

// Records a scan as text: one relative path per file, "! code folder" per failed folder, "|" between
// batches when asked.
class RecordingSink : public FolderScanSink {
public:
    RecordingSink(const TempTree& tree, bool markBatches = false) : m_tree(tree), m_markBatches(markBatches) {}

    void filesFound(std::vector<std::string>&& batch) override {
        if (m_markBatches && !transcript.empty())
            transcript += "|\n";
        for (const auto& path : batch)
            transcript += m_tree.relative(path) + "\n";
        ++batches;
        if (afterBatch)
            afterBatch();
    }
    void folderFailed(const FolderFailure& failure) override {
        transcript += "! " + std::to_string(failure.error.code) + " " + m_tree.relative(failure.folder) + "\n";
    }

    std::string transcript;
    int batches = 0;
    std::function<void()> afterBatch;

private:
    const TempTree& m_tree;
    bool m_markBatches;
};

std::string scan(const TempTree& tree, const std::string& folder, const std::string& extension) {
    RecordingSink sink(tree);
    EXPECT_TRUE(FolderScan(folder, FolderScan::patternForExtension(extension)).run(sink));
    return sink.transcript;
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The folder list and file order worked out the long way: every level listed in full before the
// next, then the files of each folder of the list in turn.
std::string expectedOrder(const TempTree& tree, const std::string& extension) {
    namespace fs = std::filesystem;
    std::vector<std::string> folders{""};
    for (std::size_t level = 0; level < folders.size();) {
        const std::size_t end = folders.size();
        for (; level < end; ++level) {
            for (const auto& name : tree.listing(folders[level])) {
                const std::string rel = folders[level].empty() ? name : folders[level] + "/" + name;
                if (fs::is_directory(tree.path(rel)))
                    folders.push_back(rel);
            }
        }
    }
    std::string out;
    for (const auto& folder : folders) {
        for (const auto& name : tree.listing(folder)) {
            const std::string rel = folder.empty() ? name : folder + "/" + name;
            if (fs::is_regular_file(tree.path(rel)) && (extension == "*" || rel.ends_with("." + extension)))
                out += rel + "\n";
        }
    }
    return out;
}

TEST(FolderScan, LevelByLevelOrderInBatches) {
    TempTree tree;
    // Three levels, several folders per level, a few files each: enough for the listing order of
    // the file system to differ from the order of creation.
    for (const char* top : {"m", "b", "x", "a"}) {
        tree.file(std::string(top) + "/f1.csv");
        for (const char* mid : {"q", "c", "k"}) {
            tree.file(std::string(top) + "/" + mid + "/g.csv");
            tree.file(std::string(top) + "/" + mid + "/h.csv");
            tree.file(std::string(top) + "/" + mid + "/deep/z.csv");
        }
    }
    tree.file("r1.csv");
    tree.file("r2.csv");
    tree.file("r3.csv");
    const std::string expected = expectedOrder(tree, "csv");
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 3 + 4 + 4 * 3 * 3);

    RecordingSink sink(tree);
    FolderScan scan(tree.root(), "*.csv");
    scan.setBatching({.maxFiles = 5, .maxDelay = std::chrono::hours(1)});
    ASSERT_TRUE(scan.run(sink));
    EXPECT_EQ(sink.transcript, expected);
    EXPECT_EQ(sink.batches, (3 + 4 + 36 + 4) / 5); // full batches, then the rest

    // The scan keeps nothing between runs: a second run finds the same files in the same order.
    RecordingSink again(tree);
    ASSERT_TRUE(scan.run(again));
    EXPECT_EQ(again.transcript, expected);

    // The bare folder list, as the walk builds it.
    std::vector<std::string> folders{tree.root() + "/"};
    EXPECT_TRUE(GetSubDirectories2016(folders, true).empty());
    ASSERT_EQ(folders.size(), 1u + 4 + 12 + 12);
    EXPECT_EQ(folders[0], tree.root() + "/");
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(std::count(folders[i].begin(), folders[i].end(), '/'),
                  std::count(folders[0].begin(), folders[0].end(), '/') + 1);
    std::vector<std::string> oneLevel{tree.root() + "/"};
    GetSubDirectories2016(oneLevel, false);
    EXPECT_EQ(std::vector<std::string>(folders.begin(), folders.begin() + 5), oneLevel);
}

TEST(FolderScan, ExtensionsNamesAndHiddenFiles) {
    TempTree tree;
    tree.file("a.csv");
    tree.file("B.CSV");
    tree.file("c.Csv");
    tree.file("d.csvx");
    tree.file("e.txt");
    tree.file("noext");
    tree.file("~lock.csv");         // never added
    tree.file("~dir/in.csv");       // a "~" folder is still entered
    tree.file(".plain.csv");        // hidden + archive: left out
    tree.file(".hid/in.csv");       // a hidden folder is entered
    tree.file("caf\xE9.csv");       // names in another encoding are added as they stand,
    tree.file("d\xE9j\xE0/in.csv"); // and such folders are entered
    tree.file("\xFF\xFEx.csv");     // "ÿþ" in Windows-1252, not a byte-order mark
    struct Case {
        const char* extension;
        const char* expected;
    } cases[] = {
        {"csv", "B.CSV a.csv c.Csv caf\xE9.csv \xFF\xFEx.csv .hid/in.csv ~dir/in.csv d\xE9j\xE0/in.csv"},
        {"CSV", "B.CSV a.csv c.Csv caf\xE9.csv \xFF\xFEx.csv .hid/in.csv ~dir/in.csv d\xE9j\xE0/in.csv"},
        {"txt", "e.txt"},
        {"*",
         "B.CSV a.csv c.Csv caf\xE9.csv d.csvx e.txt noext \xFF\xFEx.csv .hid/in.csv ~dir/in.csv d\xE9j\xE0/in.csv"},
        {"c?v", "B.CSV a.csv c.Csv caf\xE9.csv \xFF\xFEx.csv .hid/in.csv ~dir/in.csv d\xE9j\xE0/in.csv"},
        {"xls", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        std::string expected(c.expected);
        std::replace(expected.begin(), expected.end(), ' ', '\n');
        EXPECT_EQ(sortedLines(scan(tree, tree.root(), c.extension)),
                  sortedLines(expected.empty() ? "" : expected + "\n"));
    }
}

TEST(FolderScan, ReadOnlyHiddenFileIsAdded) {
    TempTree tree;
    tree.file(".writable.csv");
    tree.file(".readonly.csv");
    tree.giveToUnprivileged(".writable.csv");
    tree.chmod(".readonly.csv", 0444);
    EXPECT_EQ(runUnprivileged([&] { return scan(tree, tree.root(), "csv"); }), ".readonly.csv\n");
}

TEST(FolderScan, OnlyRegularFilesAndLinkCyclesOnce) {
    TempTree outside;
    outside.file("o.csv");
    TempTree tree;
    tree.file("a/a.csv");
    tree.file("a/b/b.csv");
    tree.link("a/b/up", "..");          // back to a: a cycle
    tree.link("a/loop", tree.root());   // back to the top: a cycle
    tree.link("out", outside.root());   // a folder elsewhere, reached once through the link
    tree.link("tofile.csv", "a/a.csv"); // a link to a file is a file
    tree.link("dangling.csv", "missing.csv");
    tree.link("device.csv", "/dev/null");
    tree.fifo("pipe.csv");
    EXPECT_EQ(sortedLines(scan(tree, tree.root(), "csv")), sortedLines("a/a.csv\na/b/b.csv\nout/o.csv\ntofile.csv\n"));
}

TEST(FolderScan, UnreadableFolderIsReportedAndSkipped) {
    TempTree tree;
    tree.file("top.csv");
    tree.file("locked/hidden.csv");
    tree.file("locked/sub/deeper.csv");
    tree.file("open/seen.csv");
    tree.file("open/shut/x.csv"); // a later failure of the same walk is handled like the first
    tree.file("open/after/y.csv");
    tree.chmod("locked", 0);
    tree.chmod("open/shut", 0);
    const std::string transcript = runUnprivileged([&] { return scan(tree, tree.root(), "csv"); });
    EXPECT_EQ(sortedLines(transcript),
              sortedLines("top.csv\nopen/seen.csv\nopen/after/y.csv\n! 70 locked/\n! 70 open/shut/\n"));

    // The chosen folder itself unreadable: nothing is added, the failure is told.
    EXPECT_EQ(runUnprivileged([&] { return scan(tree, tree.path("locked"), "csv"); }), "! 70 locked/\n");
}

TEST(FolderScan, FolderDeletedDuringScan) {
    TempTree tree;
    tree.file("first.csv");
    tree.file("gone/g.csv");
    tree.file("gone/inner/i.csv");
    RecordingSink sink(tree);
    // The top folder's files are handed over before its subfolders are listed.
    sink.afterBatch = [&] { std::filesystem::remove_all(tree.path("gone")); };
    FolderScan scan(tree.root(), "*.csv");
    scan.setBatching({.maxFiles = 1, .maxDelay = std::chrono::hours(1)});
    EXPECT_TRUE(scan.run(sink));
    EXPECT_EQ(sink.transcript, "first.csv\n! 76 gone/\n");
}

TEST(FolderScan, StopsWhenAsked) {
    TempTree tree;
    for (int i = 0; i < 20; ++i)
        tree.file("d" + std::to_string(i) + "/f.csv");
    tree.file("top.csv");
    RecordingSink sink(tree);
    std::atomic<bool> stop{false};
    sink.afterBatch = [&] { stop = true; };
    FolderScan scan(tree.root(), "*.*");
    scan.setBatching({.maxFiles = 1, .maxDelay = std::chrono::hours(1)});
    EXPECT_FALSE(scan.run(sink, &stop));
    EXPECT_EQ(sink.transcript, "top.csv\n");
}

TEST(FolderScan, RootLikeFolderGivesSingleSeparators) {
    TempTree tree;
    tree.file("x.csv");
    tree.file("sub/y.csv");
    // A folder chosen with its trailing separator, as a drive root always is.
    RecordingSink sink(tree);
    ASSERT_TRUE(FolderScan(tree.root() + "/", "*.csv").run(sink));
    EXPECT_EQ(sortedLines(sink.transcript), sortedLines("x.csv\nsub/y.csv\n"));

    // The top of the file system: its folder list starts from "/" plus the separator, and its
    // folders are found one level down.
    std::vector<std::string> folders{"//"};
    GetSubDirectories2016(folders, false);
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders[0], "//");
    EXPECT_NE(std::find(folders.begin(), folders.end(), "//tmp/"), folders.end());
}

// Makes a chain of folders below base, each name 200 bytes, as deep as it goes while a name of
// minRoom bytes still fits below the deepest one; returns the deepest one's path.
std::string deepChain(const std::string& base, std::size_t minRoom) {
    std::string path = base;
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string name(200, 'n');
    while (path.size() + 1 + name.size() + 2 + minRoom <= kMaxPathLength) {
        EXPECT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += "/" + name;
    }
    ::close(fd);
    return path;
}

TEST(FolderScan, PathLengthLimit) {
    TempTree tree;
    const std::string parent = deepChain(tree.root(), 50);
    ASSERT_TRUE(std::filesystem::is_directory(parent));
    std::ofstream(parent + "/p.csv") << "x\n";
    // Two subfolders: one whose path with its separator just fits, one that reaches the limit.
    const std::size_t room = kMaxPathLength - parent.size() - 2; // parent + "/" + name + "/" < limit
    const std::string fits(room - 1, 'f');
    const std::string reaches(room, 'r');
    ASSERT_LE(reaches.size(), 255u);
    ASSERT_EQ(::mkdir((parent + "/" + fits).c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((parent + "/" + reaches).c_str(), 0755), 0);

    std::vector<std::string> folders{tree.root() + "/"};
    GetSubDirectories2016(folders, true);
    EXPECT_NE(std::find(folders.begin(), folders.end(), parent + "/" + fits + "/"), folders.end());
    EXPECT_EQ(std::find(folders.begin(), folders.end(), parent + "/" + reaches + "/"), folders.end());
    EXPECT_EQ((parent + "/" + reaches + "/").size(), kMaxPathLength);

    // The parent's own files are still found.
    EXPECT_EQ(scan(tree, tree.root(), "csv"), tree.relative(parent + "/p.csv") + "\n");
}

TEST(FolderScan, ListFolderFilesKeepsHiddenLeavesOutFolders) {
    TempTree tree;
    tree.file("a.csv");
    tree.file(".h.csv");
    tree.file("~t.csv");
    tree.folder("dir.csv");
    tree.fifo("p.csv");
    std::vector<std::string> names = ListFolderFiles(tree.root(), NamePattern("*.CSV"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".h.csv", "a.csv", "~t.csv"}));
    EXPECT_TRUE(ListFolderFiles(tree.path("missing"), NamePattern("*.*")).empty());
}

} // namespace
