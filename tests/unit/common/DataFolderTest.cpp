/*
 * Checks where DataFolder finds the program's data, given the executable's folder. It uses the
 * executable's own folder if one of the data items placed there by the test is present. Otherwise
 * it uses the installed share/gridsleuth folder if that exists as a folder, and else falls back to
 * the executable's folder.
 */
#include "common/DataFolder.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// An install tree: prefix/bin holds the executable, prefix/share/gridsleuth the data.
struct InstallTree {
    // bin and shared are built from dir, so dir must stay declared first for its member
    // initialiser to run before theirs.
    TempDir dir;
    std::string bin = dir.path("prefix/bin");
    std::string shared = dir.path("prefix/share/gridsleuth");
    InstallTree() { fs::create_directories(bin); }
};

TEST(DataFolderTest, BesideTheExecutableWhenAnyDataIsThere) {
    // Each entry on its own keeps the data beside the executable, even when
    // share/gridsleuth/Samples is also present. An entry ending in "/" is made as a folder, the
    // others as files.
    for (const char* entry : {"Samples/", "x/o.cjs", "HAND-M.CUR", "drag.ico"}) {
        SCOPED_TRACE(entry);
        InstallTree tree;
        fs::create_directories(tree.shared + "/Samples");
        const fs::path item = fs::path(tree.bin) / entry;
        if (item.filename().empty()) {
            fs::create_directories(item);
        } else {
            fs::create_directories(item.parent_path());
            tree.dir.write("prefix/bin/" + std::string(entry), "x");
        }
        EXPECT_EQ(gs::DataFolder(tree.bin), tree.bin);
    }
}

TEST(DataFolderTest, InstalledCopyFindsShareGridsleuth) {
    InstallTree tree;
    fs::create_directories(tree.shared + "/Samples");
    // The expected paths are built directly, so the result must come back normalised whether or
    // not the input has a trailing separator.
    EXPECT_EQ(gs::DataFolder(tree.bin), tree.shared); // no "bin/.." left in the path
    EXPECT_EQ(gs::DataFolder(tree.bin + "/"), tree.shared);
}

TEST(DataFolderTest, NeitherFolderHoldsDataFallsBackBesideTheExecutable) {
    InstallTree tree;
    // With neither place holding data, the executable's folder is the answer.
    EXPECT_EQ(gs::DataFolder(tree.bin), tree.bin);
    // A file named like the data folder is not a data folder.
    fs::create_directories(tree.dir.path("prefix/share"));
    tree.dir.write("prefix/share/gridsleuth", "not a folder");
    EXPECT_EQ(gs::DataFolder(tree.bin), tree.bin);
}

} // namespace
