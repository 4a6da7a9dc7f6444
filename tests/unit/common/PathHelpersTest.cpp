/*
 * Checks the path string helpers: taking the file name, collapsing doubled separators, exact list
 * lookup and an existence check. Cases are written with backslashes and passed through sep, so
 * they hold with the platform's own separator.
 */
#include "common/PathHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using gs::kPathSeparator;

// Writes cases with "\" and turns them into this platform's separator.
std::string sep(std::string text) {
    // Every backslash is replaced, so on a platform whose separator is "/" a case cannot keep a
    // literal backslash.
    for (char& c : text) {
        if (c == '\\')
            c = kPathSeparator;
    }
    return text;
}

// The name is whatever follows the last separator, so a path ending in one, or a separator alone,
// gives an empty name.
TEST(PathHelpers, FileNameFromPath) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:\\data\\a.csv", "a.csv"}, {"a.csv", "a.csv"}, {"C:\\data\\", ""}, {"", ""}, {"\\", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(gs::FileNameFromPath(sep(c.path)), sep(c.expected));
    }
}

// Each doubled separator becomes one, pair by pair from the left, so two become one, three become
// two and four become two. A leading run is handled separately: on Windows it becomes exactly two
// separators, as in a network path, even when it starts as one; elsewhere it becomes one.
TEST(PathHelpers, NormalizePath) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:\\\\data\\\\x.csv", "C:\\data\\x.csv"},
        {"a\\\\\\b", "a\\\\b"},   // three become two
        {"a\\\\\\\\b", "a\\\\b"}, // four become two
        {"", ""},
        {"plain", "plain"},
#ifdef _WIN32
        {"\\\\\\server\\share\\\\x.csv", "\\\\server\\share\\x.csv"},
        {"\\data\\\\x.csv", "\\\\data\\x.csv"},
        {"\\", "\\\\"},
#else
        // A leading run means the root here: it becomes one separator.
        {"\\\\\\server\\share\\\\x.csv", "\\server\\share\\x.csv"},
        {"\\data\\\\x.csv", "\\data\\x.csv"},
        {"\\", "\\"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(gs::NormalizePath(sep(c.path)), sep(c.expected));
    }
}

// Matching compares whole strings with case. The duplicate "b" does not disturb a hit, and an
// empty list finds nothing.
TEST(PathHelpers, ListContainsIsExactAndCaseSensitive) {
    const std::vector<std::string> list = {sep("C:\\A.csv"), "b", "b"};
    EXPECT_FALSE(gs::ListContains(list, sep("c:\\a.csv")));
    EXPECT_TRUE(gs::ListContains(list, sep("C:\\A.csv")));
    EXPECT_TRUE(gs::ListContains(list, "b"));
    EXPECT_FALSE(gs::ListContains(std::vector<std::string>{}, "b"));
}

// The temporary directory is expected to count as existing, so a folder passes. An empty path does
// not.
TEST(PathHelpers, FileExists) {
    const auto dir = std::filesystem::temp_directory_path();
    EXPECT_TRUE(gs::FileExists(dir.string()));
    EXPECT_FALSE(gs::FileExists(""));
    EXPECT_FALSE(gs::FileExists((dir / "gridsleuth-no-such-file.csv").string()));
}

} // namespace
